#!/usr/bin/env bash
# Fails when a file under src/ includes upward: the layers run ui -> app -> features -> model ->
# platform, and a feature builds only on the features listed for it below. The core (all but
# ui/) never includes Qt.
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"

declare -A allowed=(
    [platform]="platform"
    [model]="model platform"
    [block]="block model platform"
    [data]="data block model platform"
    [scoring]="scoring data block model platform"
    [setup]="setup data model platform"
    [sequence]="sequence block model platform"
    [app]="app setup sequence block data scoring model platform"
    [ui]="ui app setup sequence block data scoring model platform"
)

faults=0
while IFS= read -r file; do
    folder="${file#"$src"/}"
    folder="${folder%%/*}"
    if [[ -z "${allowed[$folder]+set}" ]]; then
        echo "$file: folder '$folder' has no place in the layers"
        faults=$((faults + 1))
        continue
    fi
    while IFS= read -r line; do
        number="${line%%:*}"
        included="${line#*\"}"
        included="${included%%\"*}"
        target="${included%%/*}"
        if [[ "$included" != */* || " ${allowed[$folder]} " != *" $target "* ]]; then
            echo "$file:$number: $folder/ may not include \"$included\""
            faults=$((faults + 1))
        fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    if [[ "$folder" != ui ]]; then
        while IFS= read -r line; do
            echo "$file:${line%%:*}: the core may not include Qt"
            faults=$((faults + 1))
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q|qt)' "$file" || true)
    fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((faults > 0)); then
    echo "$faults upward include(s)"
    exit 1
fi
echo "layers: every include runs downward"
