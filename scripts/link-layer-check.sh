#!/usr/bin/env bash
# The link of a layer's link check, `<library>_links` (the top CMakeLists.txt sets it as the
# program's link launcher): runs the link command given after "--". Where it fails on names it
# cannot find, each name is looked up in the layers' libraries (LAYERS lists them, a line
# "FOLDER ARCHIVE" each; every layer is built before any link check links). A name defined in a
# layer the library may not call is a layer fault: a line names the rule broken and where the
# name lies. A name defined in no layer (a function renamed or removed, its callers left) is
# only undefined, and is said so, without a word of the layers: blaming them would send the
# reader after a rule that was not broken.
#   link-layer-check.sh LIBRARY FOLDER MAY_CALL LAYERS -- LINK_COMMAND…
# MAY_CALL lists the layers below (and other libraries linked), separated by commas, or "-".
set -uo pipefail
library="$1" folder="$2" may_call="$3" layers="$4"
shift 4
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

# Every name each layer defines, as "FOLDER<tab>NAME", nm demangling as the linker does.
defined="$(mktemp)"
trap 'rm -f "$out" "$defined"' EXIT
while read -r layer archive; do
  [ -f "$archive" ] || continue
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
for name in "${undefined[@]}"; do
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
