#!/usr/bin/env bash
# scripts/tidy-changed.sh (make tidy) in a repository of the test's own, with a stand-in for
# clang-tidy-14 that notes each file it is given and reports a finding in a file that holds
# "FINDING": it analyses the .cpp files of src/ this branch changed since it left main, those
# changed but not committed (staged or not), new files not yet added, and the .cpp of a header
# changed, or for a header without one the nearest .cpp that includes it (directly, or through
# another header); not main's own later commits, files deleted, nor files outside src/. A
# finding fails it, naming the file, a header's too (the stand-in looks in the file and in what
# it includes, as clang-tidy reports a header's findings); with nothing changed nothing is
# analysed.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
repo="$(mktemp -d)"
trap 'rm -rf "$repo"' EXIT
[ -d "$repo" ] || exit 1
mkdir -p "$repo/scripts" "$repo/src/a" "$repo/docs" "$repo/build" "$repo/bin"
cp "$top/scripts/tidy-changed.sh" "$top/scripts/check-tidy.sh" "$repo/scripts/"
echo '[]' >"$repo/build/compile_commands.json"
printf '%s\n' '#!/usr/bin/env bash' 'file="${*: -1}"' \
  "echo \"\${file#$repo/}\" >>\"$repo/analysed\"" \
  'headers=(); for h in $(sed -n "s/^#include \"\(.*\)\"/\1/p" "$file"); do headers+=("src/$h"); done' \
  'if grep -q FINDING "$file" "${headers[@]}"; then' \
  '  echo "$file:1:1: error: a finding [fake-check]"; exit 1; fi' \
  >"$repo/bin/clang-tidy-14"
chmod +x "$repo/bin/clang-tidy-14"
export PATH="$repo/bin:$PATH"
failures=0
in_repo() { git -C "$repo" -c user.name=test -c user.email=test@example.org "$@" >/dev/null; }

for file in one.cpp two.cpp two.h three.cpp gone.cpp later_on_main.cpp; do
  echo "// $file" >"$repo/src/a/$file"
done
# Headers without a .cpp of their name: state.h is included by b/uses_state.cpp and, through
# mid.h, by three.cpp; inner.h only through mid.h.
printf '%s\n' '#include "a/state.h"' '#include "a/inner.h"' >"$repo/src/a/mid.h"
echo '// state.h' >"$repo/src/a/state.h"
echo '// inner.h' >"$repo/src/a/inner.h"
printf '%s\n' '#include "a/mid.h"' >>"$repo/src/a/three.cpp"
mkdir "$repo/src/b"
printf '%s\n' '#include "a/state.h"' >"$repo/src/b/uses_state.cpp"
echo "notes" >"$repo/docs/notes.md"
echo "build/" >"$repo/.gitignore"
in_repo init -q -b main
in_repo add -A
in_repo commit -q -m "the tree on main"
in_repo checkout -q -b change

# Runs the script; wants its status, the files the stand-in was given (sorted, ";" after each)
# and a phrase in its output.
check() {
  local name="$1" want_status="$2" want_analysed="$3" want_said="$4"
  rm -f "$repo/analysed"
  local status=0
  "$repo/scripts/tidy-changed.sh" "$repo/build" 1 >"$repo/out" 2>&1 || status=$?
  local analysed=""
  if [ -e "$repo/analysed" ]; then analysed="$(sort "$repo/analysed" | tr '\n' ';')"; fi
  if [ "$status" != "$want_status" ] || [ "$analysed" != "$want_analysed" ] ||
    ! grep -qF -- "$want_said" "$repo/out"; then
    echo "FAILED $name: status $status (want $want_status), analysed '$analysed' (want\
 '$want_analysed'), wanted in the output: $want_said"
    sed 's/^/  /' "$repo/out"
    failures=$((failures + 1))
  fi
}

check "nothing changed" 0 "" "no .cpp file of src/ changed against main"

echo "// changed on the branch" >>"$repo/src/a/one.cpp"
in_repo rm -q src/a/gone.cpp
echo "more notes" >>"$repo/docs/notes.md"
in_repo commit -q -am "a change on the branch"
in_repo checkout -q main
echo "// changed on main since" >>"$repo/src/a/later_on_main.cpp"
in_repo commit -q -am "main goes on"
in_repo checkout -q change
echo "// not committed" >>"$repo/src/a/two.h"
echo "// staged" >"$repo/src/a/four.cpp"
in_repo add src/a/four.cpp
echo "// FINDING, new and not added" >"$repo/src/a/five.cpp"

check "committed, uncommitted, new and a header's .cpp" 1 \
  "src/a/five.cpp;src/a/four.cpp;src/a/one.cpp;src/a/two.cpp;" "  src/a/five.cpp"
rm "$repo/src/a/five.cpp"
check "no finding" 0 "src/a/four.cpp;src/a/one.cpp;src/a/two.cpp;" \
  "clang-tidy: no findings in 3 files of src/"

# Headers without a .cpp of their own: the nearest .cpp that includes each is analysed, and a
# finding in the header fails it.
in_repo add -A
in_repo commit -q -m "the branch goes on"
echo "// changed" >>"$repo/src/a/state.h"
echo "// changed" >>"$repo/src/a/inner.h"
check "headers without a .cpp" 0 "src/a/four.cpp;src/a/one.cpp;src/a/three.cpp;src/a/two.cpp;\
src/b/uses_state.cpp;" "clang-tidy: no findings in 5 files of src/"
echo "// FINDING" >>"$repo/src/a/state.h"
check "a finding in a header without a .cpp" 1 "src/a/four.cpp;src/a/one.cpp;src/a/three.cpp;\
src/a/two.cpp;src/b/uses_state.cpp;" "  src/b/uses_state.cpp"

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
