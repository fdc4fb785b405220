#!/usr/bin/env bash
# clang-tidy (Debian's clang-tidy-14) over every .cpp file under src/, or over the files named
# after the second argument, with the checks that .clang-tidy names, as the build (the first
# argument, a build folder with compile_commands.json) compiles them; the second argument is how
# many run at once. Findings in the files of src/ and in the headers they include from src/ are
# errors; Qt's generated files (in the build) and the system's headers are not looked at. Fails
# when a file has a finding, naming each file that holds one, a header as well as a .cpp, with
# its findings under it, each once. scripts/tidy-changed.sh (make tidy) names the files a change
# touched.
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

# The build compiles with GCC: options clang does not know are passed over, not reported. Each
# file's log begins with a line "\001 FILE", for the report to tell whose it is.
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -P "$jobs" -I{} sh -c '
    { printf "\001 %s\n" "$4"
      "$1" -p "$2" --quiet --header-filter="^$3/src/" --extra-arg=-Wno-unknown-warning-option \
        "$4" 2>&1; } >"$5/$(echo "$4" | tr / _).log" || echo "$4" >>"$5/failed"' \
    sh "$tidy" "$build" "$top" {} "$out" || status=$?
if [ -s "$out/failed" ] || [ "$status" != 0 ]; then
  # Each finding once, under the file that holds it: a header's finding is reported from every
  # .cpp that includes it, none of which is where it is mended. A file whose analysis failed
  # without a finding of a file (a command clang-tidy could not run) is named itself, its output
  # shown.
  sort -u "$out/failed" 2>/dev/null | while IFS= read -r file; do
    cat "$out/$(echo "$file" | tr / _).log"
  done | { grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed ' -e '^Use -header-filter' \
    -e 'treated as errors' -e '^Error while processing ' || true; } |
    awk -v top="$top/" '
      function rel(path) { return index(path, top) == 1 ? substr(path, length(top) + 1) : path }
      function end_block() {
        if (block != "" && !(block in seen)) {
          seen[block] = 1
          if (!(holder in found)) holders[++n_holders] = holder
          found[holder] = found[holder] block "\n"
          listed[holder] = listed[holder] "    " line_of_block "\n"
        }
        block = ""
      }
      /^\001 / { end_block(); unit = rel(substr($0, 3)); units[++n_units] = unit; next }
      /^[^ ][^:]*:[0-9]+:[0-9]+: (warning|error|fatal error): / {
        end_block()
        match($0, /:[0-9]+:[0-9]+: /)
        holder = rel(substr($0, 1, RSTART - 1))
        line_of_block = substr($0, RSTART + 1)
        block = $0
        reported[unit] = 1
        next
      }
      { if (block != "") block = block "\n" $0; else alone[unit] = alone[unit] $0 "\n" }
      END {
        end_block()
        for (i = 1; i <= n_holders; i++) printf "%s", found[holders[i]]
        for (i = 1; i <= n_units; i++) {
          if (units[i] in reported) continue
          printf "%s", alone[units[i]]
          holders[++n_holders] = units[i]
        }
        printf "clang-tidy: findings in %d file(s):\n", n_holders
        for (i = 1; i <= n_holders; i++) printf "  %s\n%s", holders[i], listed[holders[i]]
      }'
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files of src/"
