#!/usr/bin/env bash
# scripts/tidy-changed.sh (make tidy) in a repository of the test's own, with a stand-in for
# clang-tidy-14 that notes each file it is given and reports a finding in each file that holds
# "FINDING", the file given or a header it includes, by that file's path as clang-tidy does: it
# analyses the .cpp files of src/ this branch changed since it left main, those changed but not
# committed (staged or not), new files not yet added, and the .cpp of a header changed, or for a
# header without one the nearest .cpp that includes it (directly, or through another header);
# not main's own later commits, files deleted, nor files outside src/. It names what changed, a
# header as itself with the .cpp it is analysed through, or as not analysed where no .cpp
# includes it. A finding fails it, listed under the file that holds it, a header's under the
# header and once, however many .cpp files include it; with nothing changed nothing is analysed.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
source "$top/tests/scripts/missing_lines.sh"
repo="$(mktemp -d)"
trap 'rm -rf "$repo"' EXIT
[ -d "$repo" ] || exit 1
mkdir -p "$repo/scripts" "$repo/src/a" "$repo/docs" "$repo/build" "$repo/bin"
cp "$top/scripts/tidy-changed.sh" "$top/scripts/check-tidy.sh" "$repo/scripts/"
echo '[]' >"$repo/build/compile_commands.json"
# The stand-in runs where the script does, at the top of the repository.
cat >"$repo/bin/clang-tidy-14" <<'EOF'
#!/usr/bin/env bash
file="${*: -1}"
echo "${file#$PWD/}" >>"$PWD/analysed"
found=0 todo=("$file") seen=" "
while [ ${#todo[@]} -gt 0 ]; do
  held="${todo[0]}" todo=("${todo[@]:1}")
  [[ "$seen" == *" $held "* ]] && continue
  seen="$seen$held "
  if grep -q FINDING "$held"; then
    echo "$held:1:1: error: a finding [fake-check]"
    echo "  // the line"
    found=1
  fi
  todo+=($(sed -n "s|^#include \"\(.*\)\"|$PWD/src/\1|p" "$held"))
done
exit "$found"
EOF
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

# Runs the script; wants its status, the files the stand-in was given (sorted, ";" after each),
# lines of its output ("|" between them; one that begins with "*" may stand inside a line) and no
# line that is `unwanted`.
check() {
  local name="$1" want_status="$2" want_analysed="$3" want_said="$4" unwanted="${5:-}"
  rm -f "$repo/analysed"
  local status=0
  "$repo/scripts/tidy-changed.sh" "$repo/build" 1 >"$repo/out" 2>&1 || status=$?
  local analysed=""
  if [ -e "$repo/analysed" ]; then analysed="$(sort "$repo/analysed" | tr '\n' ';')"; fi
  local missing
  missing="$(missing_lines "$want_said" "$repo/out")"
  if [ -n "$unwanted" ] && grep -qxF -- "$unwanted" "$repo/out"; then
    missing="$missing [no line '$unwanted']"
  fi
  if [ "$status" != "$want_status" ] || [ "$analysed" != "$want_analysed" ] || [ -n "$missing" ]
  then
    echo "FAILED $name: status $status (want $want_status), analysed '$analysed' (want\
 '$want_analysed'), missing in the output:$missing"
    sed 's/^/  /' "$repo/out"
    failures=$((failures + 1))
  fi
}

check "nothing changed" 0 "" "clang-tidy: no .cpp file of src/ changed against main"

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
  "src/a/five.cpp;src/a/four.cpp;src/a/one.cpp;src/a/two.cpp;" \
  "  src/a/two.h (analysed through src/a/two.cpp)|  src/a/one.cpp|  src/a/five.cpp"
rm "$repo/src/a/five.cpp"
check "no finding" 0 "src/a/four.cpp;src/a/one.cpp;src/a/two.cpp;" \
  "clang-tidy: no findings in 3 files of src/"

# Headers without a .cpp of their own: the nearest .cpp that includes each is analysed, the
# header named as the file changed, and a finding in the header fails it, listed under the
# header once, though two of the files analysed include it. A header that no .cpp includes
# (alone.h, included by none; only_by_header.h, by a header no .cpp includes) is named as not
# analysed: a change there is not passed over in silence as though it had been looked at.
printf '%s\n' '#include "a/only_by_header.h"' >"$repo/src/a/alone.h"
echo '// only_by_header.h' >"$repo/src/a/only_by_header.h"
in_repo add -A
in_repo commit -q -m "the branch goes on"
echo "// changed" >>"$repo/src/a/state.h"
echo "// changed" >>"$repo/src/a/inner.h"
echo "// changed" >>"$repo/src/a/alone.h"
echo "// changed" >>"$repo/src/a/only_by_header.h"
check "headers without a .cpp" 0 "src/a/four.cpp;src/a/one.cpp;src/a/three.cpp;src/a/two.cpp;\
src/b/uses_state.cpp;" "  src/a/state.h (analysed through src/b/uses_state.cpp)|\
  src/a/inner.h (analysed through src/a/three.cpp)|\
  src/a/alone.h (no .cpp includes it: not analysed)|\
  src/a/only_by_header.h (no .cpp includes it: not analysed)|\
clang-tidy: no findings in 5 files of src/"
listed="$("$repo/scripts/tidy-changed.sh" --list)"
want_listed="src/a/alone.h (no .cpp includes it: not analysed)
src/a/four.cpp
src/a/inner.h (analysed through src/a/three.cpp)
src/a/one.cpp
src/a/only_by_header.h (no .cpp includes it: not analysed)
src/a/state.h (analysed through src/b/uses_state.cpp)
src/a/two.h (analysed through src/a/two.cpp)"
if [ "$listed" != "$want_listed" ]; then
  echo "FAILED --list: it printed"
  printf '%s\n' "$listed" | sed 's/^/  /'
  echo "wanted"
  printf '%s\n' "$want_listed" | sed 's/^/  /'
  failures=$((failures + 1))
fi
echo "// FINDING" >>"$repo/src/a/state.h"
check "a finding in a header without a .cpp" 1 "src/a/four.cpp;src/a/one.cpp;src/a/three.cpp;\
src/a/two.cpp;src/b/uses_state.cpp;" "clang-tidy: findings in 1 file(s):|  src/a/state.h|\
=$repo/src/a/state.h:1:1: error: a finding [fake-check]|=    1:1: error: a finding [fake-check]" \
  "  src/b/uses_state.cpp"

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
