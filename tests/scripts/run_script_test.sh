#!/usr/bin/env bash
# scripts/run.sh, as `make run` starts it, with a stand-in for the program: Ctrl+C (SIGINT to the
# whole process group, as a terminal sends it) ends with the line that says KOLT was ended and a
# success; a program that fails, or is ended otherwise, keeps its status.
set -euo pipefail
# Background jobs in their own process groups, with SIGINT as a terminal leaves it.
set -m
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/run.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/assets/settings"
cp "$script" "$tree/scripts/run.sh"
failures=0

# Writes the stand-in program: it sets its trap (a text that begins with "trap", up to its
# " INT; "), writes its process id, then runs the rest, so that no signal comes before its trap
# is set.
program() {
  local traps="" body="$1"
  if [[ "$body" == trap* ]]; then
    traps="${body%% INT; *} INT"
    body="${body#* INT; }"
  fi
  printf '#!/bin/sh\n%s\necho $$ >"%s/started.new"\nmv "%s/started.new" "%s/started"\n%s\n' \
    "$traps" "$tree" "$tree" "$tree" "$body" >"$tree/program"
  chmod +x "$tree/program"
  rm -f "$tree/started"
}

# Starts run.sh in a process group of its own, sends the signal when the program has started
# (to the group, or to the program alone), and checks the status and whether the line came.
check() {
  local name="$1" body="$2" signal="$3" to="$4" want_status="$5" want_line="$6"
  program "$body"
  DISPLAY=:0 "$tree/scripts/run.sh" program >"$tree/out" 2>&1 &
  local job=$!
  if [ "$signal" != none ]; then
    for _ in $(seq 100); do [ -e "$tree/started" ] && break; sleep 0.05; done
    if [ "$to" = group ]; then
      kill "-$signal" -- "-$job"
    else
      kill "-$signal" "$(cat "$tree/started")"
    fi
  fi
  local status=0
  wait "$job" || status=$?
  local line=no
  grep -q "^KOLT was ended with Ctrl+C" "$tree/out" && line=yes
  if [ "$status" != "$want_status" ] || [ "$line" != "$want_line" ]; then
    echo "FAILED $name: status $status (want $want_status), line $line (want $want_line):"
    sed 's/^/  /' "$tree/out"
    failures=$((failures + 1))
  fi
}

#     case                                   program              signal to       status line
check "Ctrl+C ends the program"              "exec sleep 30"      INT    group    0      yes
check "Ctrl+C, the program ends on its own"  "trap 'kill \$!; exit 0' INT; sleep 30 & wait" INT group 0 yes
check "the program fails"                    "exit 3"             none   -        3      no
check "the program is ended by another"      "exec sleep 30"      TERM   program  143    no
check "the program crashes"                  "kill -SEGV \$\$"    none   -        139    no
check "Ctrl+C, the program fails meanwhile"  "trap 'kill \$!; exit 4' INT; sleep 30 & wait" INT group 4 no

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
