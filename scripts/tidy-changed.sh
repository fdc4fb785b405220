#!/usr/bin/env bash
# clang-tidy with the checks of scripts/check-tidy.sh (.clang-tidy) on the .cpp files of src/
# that a change touched against main: those this branch changed since it left main
# (`git diff main...HEAD`, so main's own later commits are not counted), those changed and not
# yet committed, staged or not, and new files not yet added. A header changed is analysed
# through the .cpp file of its name or, for a header without one, the nearest .cpp that includes
# it, directly or through other headers; it is named as the file changed, with the .cpp it is
# analysed through, and its findings are listed under it (scripts/check-tidy.sh names the file
# that holds each). Files deleted are passed over. `make tidy` runs it with the dev build's
# compile commands: a second or so a file, where the whole of src/ takes minutes
# (Static_Analysis.Clang_Tidy).
#   tidy-changed.sh [BUILD_DIR [JOBS]]      BUILD_DIR build/dev; KOLT_TIDY_BASE for main
#   tidy-changed.sh --list                  prints what changed, a file a line, runs nothing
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

# Who includes what in src/, as lines "INCLUDED INCLUDER" (paths from the top; an include names
# its file from src/), read once a header without a .cpp of its name is met.
includes=""
read_includes() {
  [ -n "$includes" ] && return
  includes="$(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' src \
    --include='*.h' --include='*.cpp' |
    sed -E 's|^([^:]*):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*$|src/\2 \1|')"
}

# The .cpp that includes a header at the fewest steps; of those, one of the header's own folder,
# else the one with the fewest includes (the quickest to analyse): clang-tidy reports a
# header's findings from a .cpp that includes it, and one is enough.
nearest_includer() {
  local header="$1" level=("$1") seen=" $1 " next includers file
  read_includes
  while [ ${#level[@]} -gt 0 ]; do
    mapfile -t includers < <(printf '%s\n' "$includes" |
      awk -v level=" ${level[*]} " 'index(level, " " $1 " ") { print $2 }' | sort -u)
    file="$(printf '%s\n' "${includers[@]}" | grep '\.cpp$' |
      while IFS= read -r file; do
        printf '%d %06d %s\n' "$([[ "$file" == "$(dirname "$header")/"* ]] && echo 0 || echo 1)" \
          "$(printf '%s\n' "$includes" | grep -c " $file\$")" "$file"
      done | sort | sed -n '1s/^[0-9]* [0-9]* //p')"
    if [ -n "$file" ]; then
      echo "$file"
      return
    fi
    next=()
    for file in "${includers[@]}"; do
      [[ "$seen" == *" $file "* ]] && continue
      seen="$seen$file "
      next+=("$file")
    done
    level=("${next[@]}")
  done
}

# What changed, a line each as it is said: a .cpp file, or a header with the .cpp it is analysed
# through; and the .cpp files to analyse, each once.
changed=()
files=()
while IFS= read -r path; do
  [ -f "$path" ] || continue
  case "$path" in
    src/*.h)
      if [ -f "${path%.h}.cpp" ]; then
        through="${path%.h}.cpp"
      else
        through="$(nearest_includer "$path")"
      fi
      if [ -n "$through" ]; then
        changed+=("$path (analysed through $through)")
        files+=("$through")
      else
        changed+=("$path (no .cpp includes it: not analysed)")
      fi
      ;;
    src/*.cpp)
      changed+=("$path")
      files+=("$path")
      ;;
  esac
done < <({
  git diff --name-only "$base...HEAD"
  git diff --name-only HEAD
  git ls-files --others --exclude-standard
} | sort -u)
if [ ${#files[@]} -gt 0 ]; then
  mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u)
fi

if [ "$list" = 1 ]; then
  [ ${#changed[@]} -eq 0 ] || printf '%s\n' "${changed[@]}"
  exit 0
fi
if [ ${#changed[@]} -gt 0 ]; then
  echo "clang-tidy on what changed in src/ against $base:"
  printf '  %s\n' "${changed[@]}"
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "clang-tidy: no .cpp file of src/ changed against $base"
  exit 0
fi
exec "$top/scripts/check-tidy.sh" "$build" "$jobs" "${files[@]}"
