#!/usr/bin/env bash
# clang-tidy with the checks of scripts/check-tidy.sh (.clang-tidy) on the .cpp files of src/
# that a change touched against main: those this branch changed since it left main
# (`git diff main...HEAD`, so main's own later commits are not counted), those changed and not
# yet committed, staged or not, and new files not yet added. A header changed brings the .cpp
# file of its name, where its findings show. Files deleted are passed over. `make tidy` runs it
# with the dev build's compile commands: a second or so a file, where the whole of src/ takes
# minutes (Static_Analysis.Clang_Tidy).
#   tidy-changed.sh [BUILD_DIR [JOBS]]      BUILD_DIR build/dev; KOLT_TIDY_BASE for main
#   tidy-changed.sh --list                  prints the files, runs nothing
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
list=0
if [ "${1:-}" = --list ]; then
  list=1
  shift
fi
build="${1:-$top/build/dev}"
jobs="${2:-$(nproc)}"
base="${KOLT_TIDY_BASE:-main}"
cd "$top"
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  # A clone made from another branch may know main only as the remote's.
  if git rev-parse -q --verify "origin/$base^{commit}" >/dev/null; then
    base="origin/$base"
  else
    echo "tidy-changed: no branch '$base' to compare with (set KOLT_TIDY_BASE)" >&2
    exit 2
  fi
fi

files=()
while IFS= read -r path; do
  case "$path" in
    src/*.h) path="${path%.h}.cpp" ;;
    src/*.cpp) ;;
    *) continue ;;
  esac
  [ -f "$path" ] && files+=("$path")
done < <({
  git diff --name-only "$base...HEAD"
  git diff --name-only HEAD
  git ls-files --others --exclude-standard
} | sort -u)
if [ ${#files[@]} -gt 0 ]; then
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
fi

if [ "$list" = 1 ]; then
  [ ${#files[@]} -eq 0 ] || printf '%s\n' "${files[@]}"
  exit 0
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no .cpp file of src/ changed against $base"
  exit 0
fi
echo "clang-tidy on the ${#files[@]} file(s) of src/ changed against $base: ${files[*]}"
exec "$top/scripts/check-tidy.sh" "$build" "$jobs" "${files[@]}"
