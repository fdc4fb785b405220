#!/usr/bin/env bash
# scripts/check-layers.sh on copies of src/ with one fault planted: each must fail and name the
# files at fault. (The real tree passing is the test Layers.IncludesRunDownward.)
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
failures=0

# Appends an include line to each file named, "file:header" pairs, in a fresh copy of src/, and
# checks that the script fails with every phrase wanted ("|" between them) in its output.
check() {
  local name="$1" plants="$2" want="$3"
  rm -rf "$tree/src"
  cp -r "$top/src" "$tree/src"
  local plant
  for plant in $plants; do
    echo "#include \"${plant#*:}\"" >>"$tree/src/${plant%%:*}"
  done
  local status=0
  "$top/scripts/check-layers.sh" "$tree/src" >"$tree/out" 2>&1 || status=$?
  local phrase phrases missing=""
  IFS='|' read -r -a phrases <<<"$want"
  for phrase in "${phrases[@]}"; do
    grep -qF -- "$phrase" "$tree/out" || missing="$missing [$phrase]"
  done
  if [ "$status" = 0 ] || [ -n "$missing" ]; then
    echo "FAILED $name: status $status, missing:$missing"
    sed 's/^/  /' "$tree/out"
    failures=$((failures + 1))
  fi
}

#     case                                  planted includes (file:header)                      named in the output
check "two headers of a core folder"        "block/judging.h:block/trial_setup.h block/trial_setup.h:block/judging.h" \
  "headers include each other in a loop|block/judging.h|block/trial_setup.h"
check "three headers across core folders"   "model/record.h:model/median.h model/median.h:model/number_text.h model/number_text.h:model/record.h" \
  "headers include each other in a loop|model/record.h|model/median.h|model/number_text.h"
check "two files of ui/ through their .cpp" "ui/frames/refresh_timeline.cpp:ui/frames/frame_log.h ui/frames/frame_log.cpp:ui/frames/refresh_timeline.h" \
  "files of ui/ include each other in a loop|ui/frames/refresh_timeline|ui/frames/frame_log"
check "an include upward"                   "model/median.h:block/judging.h" \
  "model/median.h:|: model/ may not include \"block/judging.h\"|1 include(s) out of place"

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
