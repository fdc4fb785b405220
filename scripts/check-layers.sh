#!/usr/bin/env bash
# Fails when a file under src/ includes upward: the layers run ui -> app -> features -> model ->
# platform, and a feature builds only on the features listed for it below. Inside ui/ the
# program's own files include its folders, checks and frames include widgets, widgets include
# pictures, never the other way. The core (all but ui/) never includes Qt. Headers that include
# each other in a loop of any length, in any folder (judging.h includes trial_setup.h, which
# includes judging.h), fail, and so do files of ui/ that include each other's headers in a loop
# (a.cpp includes b.h and b.cpp includes a.h, or a.cpp b.h, b.cpp c.h and c.cpp a.h). Every file
# under src/ is read, whatever its kind, and an include of a folder of src/ counts in either
# spelling, "model/record.h" or <model/record.h>: the build's include path makes both compile.
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
src="${src%/}"

declare -A allowed=(
    [platform]="platform"
    [model]="model platform"
    [block]="block model platform"
    [data]="data block model platform"
    [scoring]="scoring data block model platform"
    [setup]="setup data model platform"
    [sequence]="sequence block model platform"
    [screens]="screens sequence block model platform"
    [app]="app screens setup sequence block data scoring model platform"
    [ui]="ui ui/checks ui/frames ui/widgets ui/pictures app screens setup sequence block data scoring model platform"
    [ui/checks]="ui/checks ui/widgets ui/pictures app screens setup sequence block data scoring model platform"
    [ui/frames]="ui/frames ui/widgets ui/pictures app screens setup sequence block data scoring model platform"
    [ui/widgets]="ui/widgets ui/pictures app screens setup sequence block data scoring model platform"
    [ui/pictures]="ui/pictures app screens setup sequence block data scoring model platform"
)

# A file's place in the table: its folder of src/, or its folder of ui/.
place_of() {
    local path="$1" place="${1%%/*}"
    if [[ "$place" == ui ]]; then
        local rest="${path#ui/}"
        [[ "$rest" == */* ]] && place="ui/${rest%%/*}"
    fi
    echo "$place"
}

# The folders of src/ as they are, listed or not: an include that names one of them in angle
# brackets is one of ours.
declare -A ours=()
while IFS= read -r folder; do
    ours[$folder]=1
done < <(find "$src" -mindepth 1 -maxdepth 1 -type d -printf '%f\n')
for folder in "${!allowed[@]}"; do ours[$folder]=1; done

faults=0
# Which module (a path under src/ without its extension) includes which, and which file which.
declare -A includes=()
declare -A file_includes=()
fault() {
    echo "$1"
    faults=$((faults + 1))
}

while IFS= read -r -d '' file; do
    relative="${file#"$src"/}"
    folder="$(place_of "$relative")"
    if [[ -z "${allowed[$folder]+set}" ]]; then
        fault "$file: folder '$folder' has no place in the layers"
        continue
    fi
    while IFS= read -r line; do
        number="${line%%:*}"
        directive="${line#*:}"
        directive="${directive#*include}"
        directive="${directive#"${directive%%[![:space:]]*}"}"
        included="${directive:1}"
        if [[ "${directive:0:1}" == '"' ]]; then
            included="${included%%\"*}"
            spelt="\"$included\""
        else
            included="${included%%>*}"
            spelt="<$included>"
            if [[ "$folder" != ui* && "$included" =~ ^(Q|qt) ]]; then
                fault "$file:$number: the core may not include Qt"
                continue
            fi
            # A system or library header: not ours.
            [[ "$included" == */* && -n "${ours[${included%%/*}]+set}" ]] || continue
        fi
        target="$(place_of "$included")"
        if [[ "$included" != */* || " ${allowed[$folder]} " != *" $target "* ]]; then
            fault "$file:$number: $folder/ may not include $spelt"
        fi
        file_includes["$relative>$included"]=1
        includer="${relative%.*}"
        module="${included%.*}"
        [[ "$module" == "$includer" ]] || includes["$includer>$module"]="$file:$number"
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
done < <(find "$src" -type f -print0 | sort -z)

# Fails with the files of each loop in the edges ("from to" lines) it reads: tsort names them.
report_loops() {
    local loops
    loops="$(tsort 2>&1 >/dev/null || true)"
    [[ -n "$loops" ]] || return 0
    fault "$1 (tsort lists each loop's files):"
    echo "$loops" | sed -n 's/^tsort: //p' | grep -v 'input contains a loop' | sed 's/^/    /'
}

# A header that includes itself through others: whichever of the loop is read first cannot see
# what the others declare, and the build breaks by the order of a file's includes.
report_loops "headers include each other in a loop" < <(for edge in "${!file_includes[@]}"; do
    echo "${edge%%>*} ${edge#*>}"
done)

# Include cycles among the modules of ui/, of any length (a.cpp includes b.h, b.cpp c.h, c.cpp
# a.h): a module of ui/ is built on the ones it includes, never on itself.
report_loops "files of ui/ include each other in a loop" < <(for edge in "${!includes[@]}"; do
    from="${edge%%>*}"
    to="${edge#*>}"
    if [[ "$from" == ui/* && "$to" == ui/* ]]; then echo "$from $to"; fi
done)

if ((faults > 0)); then
    echo "$faults include(s) out of place"
    exit 1
fi
echo "layers: every include runs downward"
