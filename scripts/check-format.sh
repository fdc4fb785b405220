#!/usr/bin/env bash
# Fails when a C++ file of the repository is not formatted as the repository's .clang-format
# says, by clang-format 14 (another version lays some lines out differently): the tracked files
# and the new ones git does not ignore, or the files named. With --fix (`make format`) it
# formats them in place instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

tool=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null &&
        "$candidate" --version | grep -q 'clang-format version 14\.'; then
        tool="$candidate"
        break
    fi
done
if [[ -z "$tool" ]]; then
    echo "format: clang-format 14 is missing (scripts/install-deps.sh installs it)"
    exit 1
fi

fix=false
if [[ "${1:-}" == --fix ]]; then
    fix=true
    shift
fi

if (($# > 0)); then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
    mapfile -t files < <(find src tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi

# Files deleted but not yet committed are gone from the tree.
existing=()
for file in "${files[@]}"; do [[ -f "$file" ]] && existing+=("$file"); done
files=("${existing[@]}")

if $fix; then
    "$tool" --style=file -i "${files[@]}"
    exit 0
fi

# One run over every file: clang-format names each file that differs.
status=0
report="$("$tool" --style=file --dry-run --Werror "${files[@]}" 2>&1)" || status=$?
mapfile -t unformatted < <(printf '%s\n' "$report" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((status != 0 && ${#unformatted[@]} == 0)); then
    printf '%s\n' "$report"
    echo "format: $tool failed"
    exit 1
fi
for file in "${unformatted[@]}"; do
    echo "$file: not formatted as .clang-format says; the first difference:"
    "$tool" --style=file "$file" | diff "$file" - | head -n 8 || true
done
if ((${#unformatted[@]} > 0)); then
    echo "${#unformatted[@]} file(s) not formatted; \`make format\` formats every file" \
        "(or: $tool -i ${unformatted[*]})"
    exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format says"
