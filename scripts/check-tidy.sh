#!/usr/bin/env bash
# clang-tidy (Debian's clang-tidy-14) over every .cpp file under src/, or over the files named
# after the second argument, with the checks that .clang-tidy names, as the build (the first
# argument, a build folder with compile_commands.json) compiles them; the second argument is how
# many run at once. Findings in the files of src/ and in the headers they include from src/ are
# errors; Qt's generated files (in the build) and the system's headers are not looked at. Fails
# when a file has a finding, naming each. scripts/tidy-changed.sh (make tidy) names the files a
# change touched.
#   check-tidy.sh BUILD_DIR [JOBS [FILE…]]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [JOBS [FILE…]]}" && pwd)"
jobs="${2:-$(nproc)}"
shift $(($# < 2 ? $# : 2))
files=()
if [ $# -gt 0 ]; then
  for file in "$@"; do files+=("$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"); done
else
  while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$top/src" -name '*.cpp' -print0 | sort -z)
fi
tidy="$(command -v clang-tidy-14 || command -v clang-tidy)"
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# The build compiles with GCC: options clang does not know are passed over, not reported.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -I{} sh -c '
    "$1" -p "$2" --quiet --header-filter="^$3/src/" --extra-arg=-Wno-unknown-warning-option \
      "$4" >"$5/$(echo "$4" | tr / _).log" 2>&1 || echo "$4" >>"$5/failed"' \
    sh "$tidy" "$build" "$top" {} "$out" || status=$?
if [ -s "$out/failed" ] || [ "$status" != 0 ]; then
  cat "$out"/*.log | grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed ' \
    -e '^Use -header-filter' -e 'treated as errors' || true
  echo "clang-tidy: findings in $(sort -u "$out/failed" 2>/dev/null | wc -l) file(s):"
  sort -u "$out/failed" 2>/dev/null | sed "s|^$top/|  |"
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files of src/"
