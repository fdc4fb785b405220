#!/usr/bin/env bash
# The link of a layer's link check, `<library>_links` (the top CMakeLists.txt sets it as the
# program's link launcher): runs the link command given after "--", and where it fails on a name
# it cannot find, says beside the linker's lines which layer called outside the layers below it
# and what that layer may call, so the rule broken is named, not only the symbol.
#   link-layer-check.sh LIBRARY FOLDER MAY_CALL -- LINK_COMMAND…
# MAY_CALL lists the layers below (and other libraries linked), separated by commas, or "-".
set -uo pipefail
library="$1" folder="$2" may_call="$3"
shift 3
[ "${1:-}" = "--" ] && shift
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
"$@" >"$out" 2>&1 || status=$?
cat "$out" >&2
if [ "$status" != 0 ] && grep -q 'undefined reference' "$out"; then
  if [ "$may_call" = - ]; then
    rule="$folder may call no other layer"
  else
    rule="$folder may only call ${may_call//,/, }"
  fi
  echo "layer link check: $library calls a layer above or beside it: $rule" >&2
fi
exit "$status"
