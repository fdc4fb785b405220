#!/usr/bin/env bash
# The link of a layer's link check, `<library>_links` (the top CMakeLists.txt sets it as the
# program's link launcher): runs the link command given after "--". Where it fails on names it
# cannot find, each name is looked up in the libraries of the layers LOOKUP names, which the
# check links after (LAYERS lists every layer, a line "FOLDER ARCHIVE" each), then in the
# sources of src/ that those libraries do not hold: the other layers' and those no library
# builds, each compiled on its own. A name defined in a layer the library may not call is a
# layer fault: a line names the rule broken and where the name lies. A name defined in a source
# of src/ that no library builds, left out of its folder's CMakeLists.txt: that file is named,
# and the CMakeLists.txt. A name defined in no source (a function renamed or removed, its
# callers left) is only undefined, and is said so, without a word of the layers: blaming them
# would send the reader after a rule that was not broken.
#   link-layer-check.sh LIBRARY FOLDER MAY_CALL LOOKUP LAYERS LISTED COMMANDS -- LINK_COMMAND…
# MAY_CALL lists the layers below (and other libraries linked), separated by commas, or "-";
# LOOKUP the folders of the layers whose libraries are built before the check links, the
# library's own and those below among them. LISTED is the build's list of the sources the
# libraries list (listed_sources.txt), COMMANDS its compile_commands.json.
set -uo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
library="$1" folder="$2" may_call="$3" lookup="$4" layers="$5" listed="$6" commands="$7"
shift 7
[ "${1:-}" = "--" ] && shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
"$@" >"$out" 2>&1 || status=$?
cat "$out" >&2
[ "$status" = 0 ] && exit 0

# The names the linker could not find, as it writes them (demangled), each once.
mapfile -t missing < <(sed -n "s/.*undefined reference to \`\(.*\)'\$/\1/p" "$out" | sort -u)
[ ${#missing[@]} -eq 0 ] && exit "$status"

# Every name each layer of LOOKUP defines, as "FOLDER<tab>NAME", nm demangling as the linker
# does. The other layers' libraries are not read, built or not: what the check waits for alone
# is the same at every build width.
defined="$(mktemp)"
objects="$(mktemp -d)"
trap 'rm -rf "$out" "$defined" "$objects"' EXIT
while read -r layer archive; do
  [[ ",$lookup," == *",$layer,"* ]] || continue
  nm -C --defined-only "$archive" 2>/dev/null |
    sed -n "s|^[0-9a-fA-F]* [A-Za-z] \(.*\)\$|$layer\t\1|p"
done <"$layers" >"$defined"

faults=()
undefined=()
for name in "${missing[@]}"; do
  where="$(awk -F '\t' -v name="$name" '$2 == name { print $1; exit }' "$defined")"
  if [ -z "$where" ]; then
    undefined+=("$name")
  elif [[ ",$may_call," != *",$where,"* ]]; then
    faults+=("$name (in $where)")
  fi
done

# For the names no layer of LOOKUP defines, the sources of src/ that no library lists, and those
# of the other layers, each as "FOLDER<tab>FILE": the folder of the layer that lists it (the
# longest layer folder its path begins with), or "-" where no library lists it; these first.
elsewhere=()
if [ ${#undefined[@]} -gt 0 ] && [ -f "$listed" ]; then
  mapfile -t elsewhere < <(find "$top/src" -name '*.cpp' | sort | awk -v src="$top/src/" \
    -v lookup=",$lookup," -v layers="$layers" -v listed="$listed" '
      BEGIN {
        while ((getline line < layers) > 0) { split(line, parts, " "); folders[parts[1]] = 1 }
        while ((getline line < listed) > 0) is_listed[line] = 1
      }
      {
        if (!($0 in is_listed)) { print "-\t" $0; next }
        where = ""
        for (f in folders)
          if (index($0, src f) == 1 && length(f) > length(where)) where = f
        if (where != "" && index(lookup, "," where ",") == 0) other[++others] = where "\t" $0
      }
      END { for (i = 1; i <= others; i++) print other[i] }')
fi

# The name's own part, without its scope, arguments or template arguments ("Median" of
# "kolt::Median(std::vector<double> const&)", "Trial" of "vtable for kolt::Trial"): a source
# that defines the name holds it as a word.
own_name() {
  printf '%s\n' "$1" | awk '{
    s = $0
    sub(/^((construction )?vtable|typeinfo( name)?|VTT|guard variable) for /, "", s)
    sub(/^(non-)?virtual thunk to /, "", s)
    while (sub(/ (const|volatile|&|&&)$/, "", s)) {}
    while (s ~ /[)>]$/) {
      close_char = substr(s, length(s), 1)
      open_char = close_char == ")" ? "(" : "<"
      depth = 0
      for (i = length(s); i > 0; i--) {
        c = substr(s, i, 1)
        if (c == close_char) depth++
        else if (c == open_char && --depth == 0) break
      }
      if (i == 0) break
      s = substr(s, 1, i - 1)
    }
    n = split(s, parts, "::")
    s = parts[n]
    sub(/^.* /, "", s)
    sub(/^~/, "", s)
    print s
  }'
}

# The names a source defines, compiled on its own as the build compiles the first file of its
# folder that it compiles (itself or another; for a file no library builds, the nearest folder
# above it in src/ that the build compiles): none where no such command is found (a folder this
# build does not configure) or the file does not compile.
names_compiled_alone() {
  local file="$1" dir entry directory original command object
  dir="$(dirname "$file")"
  while [[ "$dir" == "$top/src/"* ]]; do
    entry="$(awk -v dir="$dir" '
      function value(line) {
        sub(/^[^:]*: *"/, "", line)
        sub(/",? *$/, "", line)
        gsub(/\\\\/, "\001", line)
        gsub(/\\"/, "\"", line)
        gsub(/\001/, "\\", line)
        return line
      }
      /^ *"directory":/ { directory = value($0) }
      /^ *"command":/ { command = value($0) }
      /^ *"file":/ {
        file = value($0)
        sub(/\/[^\/]*$/, "", file)
        if (file == dir) { print directory "\t" value($0) "\t" command; exit }
      }' "$commands" 2>/dev/null)"
    [ -n "$entry" ] && break
    dir="$(dirname "$dir")"
  done
  [ -n "$entry" ] || return 0
  IFS=$'\t' read -r directory original command <<<"$entry"
  object="$objects/$(echo "${file#"$top/"}" | tr / _).o"
  command="${command//"$original"/"$file"}"
  [[ "$command" =~ ^(.*\ -o\ )[^\ ]+(.*)$ ]] || return 0
  command="${BASH_REMATCH[1]}$object${BASH_REMATCH[2]} -w"
  (cd "$directory" && sh -c "$command") >/dev/null 2>&1 || return 0
  nm -C --defined-only "$object" 2>/dev/null | sed -n 's/^[0-9a-fA-F]* [A-Za-z] //p'
}

# Where each name is defined in a source no library builds, or else in another layer's; each
# source is compiled once, and only where it holds the name's own part as a word.
declare -A names_in=()
nowhere=()
for name in "${undefined[@]}"; do
  own="$(own_name "$name")"
  found=0
  for entry in "${elsewhere[@]}"; do
    IFS=$'\t' read -r where file <<<"$entry"
    # The sources no library builds come first, each that defines the name named; past them,
    # the first other layer's source that defines it says where it lies, and no more compile.
    [ "$where" = - ] || [ "$found" = 0 ] || break
    if [[ "$own" =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] && ! grep -qw -- "$own" "$file"; then
      continue
    fi
    [ -n "${names_in[$file]+set}" ] || names_in[$file]="$(names_compiled_alone "$file")"
    grep -qxF -- "$name" <<<"${names_in[$file]}" || continue
    found=1
    if [ "$where" != - ]; then
      [[ ",$may_call," == *",$where,"* ]] || faults+=("$name (in $where)")
      break
    fi
    cmake_lists="$(dirname "$file")"
    while [ ! -f "$cmake_lists/CMakeLists.txt" ] && [[ "$cmake_lists" == "$top/src/"* ]]; do
      cmake_lists="$(dirname "$cmake_lists")"
    done
    echo "link check of $library: \`$name' is defined in ${file#"$top/"}, which no library" \
      "builds: ${cmake_lists#"$top/"}/CMakeLists.txt does not list it" >&2
  done
  [ "$found" = 1 ] || nowhere+=("$name")
done
for name in "${nowhere[@]}"; do
  echo "link check of $library: \`$name' is defined nowhere in src/ (renamed or removed, its callers left?)" >&2
done
if [ ${#faults[@]} -gt 0 ]; then
  if [ "$may_call" = - ]; then
    rule="$folder may call no other layer"
  else
    rule="$folder may only call ${may_call//,/, }"
  fi
  echo "layer link check: $library calls a layer above or beside it: $rule" >&2
  for fault in "${faults[@]}"; do
    echo "layer link check: $library calls $fault" >&2
  done
fi
exit "$status"
