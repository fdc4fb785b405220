#!/usr/bin/env bash
# Fails when a .cpp file under src/ (the first argument) is not listed in the file of listed
# sources (the second: one absolute path a line, as the build writes it), or is listed twice:
# the libraries of the layers list their sources by name, so a file added to a folder and
# forgotten would otherwise lie there unbuilt, and one listed twice would be linked twice.
set -euo pipefail
src="$(cd "$1" && pwd)"
listed="$2"
faults=0
while IFS= read -r -d '' file; do
    count="$(grep -cxF -- "$file" "$listed" || true)"
    if [ "$count" != 1 ]; then
        echo "$file: listed $count times in the libraries' sources (src/*/CMakeLists.txt)"
        faults=$((faults + 1))
    fi
done < <(find "$src" -name '*.cpp' -print0 | sort -z)
if ((faults > 0)); then
    echo "$faults source(s) not listed exactly once"
    exit 1
fi
echo "sources: every .cpp under src/ is listed once"
