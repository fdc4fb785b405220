#!/usr/bin/env bash
# `make run` and scripts/run.sh with a stand-in for the program: Ctrl+C ends with the line that
# says KOLT was ended and a success, of make too, so that a command after it runs; a program that
# fails, or is ended otherwise, keeps its status. Through make, the keys are typed into a terminal
# of their own (script(1)), whose Ctrl+C reaches its whole foreground process group, as a
# researcher's does; run.sh alone is tried without a terminal, with SIGINT sent to its group.
# Without a display, run.sh names the desktops running here and the one to start KOLT on.
set -euo pipefail
# Background jobs in their own process groups, with SIGINT as a terminal leaves it.
set -m
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/run.sh"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
top="$(dirname "$(dirname "$script")")"
mkdir -p "$tree/scripts" "$tree/assets/settings" "$tree/build/release" "$tree/bin"
cp "$script" "$tree/scripts/run.sh"
# The real Makefile, with the installation and the build made to do nothing.
cp "$top/Makefile" "$tree/Makefile"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' >"$tree/bin/cmake"
chmod +x "$tree/scripts/install-deps.sh" "$tree/bin/cmake"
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
    "$traps" "$tree" "$tree" "$tree" "$body" >"$tree/build/release/kolt"
  chmod +x "$tree/build/release/kolt"
  rm -f "$tree/started"
}

# Waits until the stand-in program says it started (20 s at most, for a busy machine).
await_start() {
  for _ in $(seq 400); do [ -e "$tree/started" ] && break; sleep 0.05; done
}

# Starts run.sh in a process group of its own, sends the signal when the program has started
# (to the group, or to the program alone), and checks the status and whether the line came.
check() {
  local name="$1" body="$2" signal="$3" to="$4" want_status="$5" want_line="$6"
  program "$body"
  DISPLAY=:0 "$tree/scripts/run.sh" build/release/kolt >"$tree/out" 2>&1 &
  local job=$!
  if [ "$signal" != none ]; then
    await_start
    if [ "$to" = group ]; then
      kill "-$signal" -- "-$job"
    else
      kill "-$signal" "$(cat "$tree/started")"
    fi
  fi
  local status=0
  wait "$job" || status=$?
  judge "$name" "$status" "$want_status" "$want_line"
}

judge() {
  local name="$1" status="$2" want_status="$3" want_line="$4" line=no
  grep -q "KOLT was ended with Ctrl+C" "$tree/out" && line=yes
  if [ "$status" != "$want_status" ] || [ "$line" != "$want_line" ]; then
    echo "FAILED $name: status $status (want $want_status), line $line (want $want_line):"
    sed 's/^/  /' "$tree/out"
    failures=$((failures + 1))
  fi
}

# Runs `make run; echo $? >status` in a terminal of its own and types the key (Ctrl+C, Ctrl+Z or
# none) into it once the program has started. The status is make's, as the shell after it sees
# it: none when the shell was interrupted too, and the command after make never ran.
check_make() {
  local name="$1" body="$2" key="$3" want_status="$4" want_line="$5"
  program "$body"
  rm -f "$tree/keys" "$tree/status"
  mkfifo "$tree/keys"
  (cd "$tree" && PATH="$tree/bin:$PATH" DISPLAY=:0 SHELL=/bin/sh \
    script -qec 'make run; echo $? >status' /dev/null <keys >out 2>&1) &
  local job=$!
  exec 3<>"$tree/keys"
  await_start
  case "$key" in
    Ctrl+C) printf '\003' >&3 ;;
    Ctrl+Z) printf '\032' >&3 ;;
  esac
  wait "$job" || true
  exec 3>&-
  judge "make run: $name" "$(cat "$tree/status" 2>/dev/null || echo none)" "$want_status" "$want_line"
}

#     case                                   program              signal to       status line
check "Ctrl+C ends the program"              "exec sleep 30"      INT    group    0      yes
check "Ctrl+C, the program ends on its own"  "trap 'kill \$!; exit 0' INT; sleep 30 & wait" INT group 0 yes
check "the program fails"                    "exit 3"             none   -        3      no
check "the program is ended by another"      "exec sleep 30"      TERM   program  143    no
check "the program crashes"                  "kill -SEGV \$\$"    none   -        139    no
check "Ctrl+C, the program fails meanwhile"  "trap 'kill \$!; exit 4' INT; sleep 30 & wait" INT group 4 no

#          case                                   program              key     status line
check_make "Ctrl+C ends the program"              "exec sleep 30"      Ctrl+C  0      yes
check_make "Ctrl+C, the program ends on its own"  "trap 'kill \$!; exit 0' INT; sleep 30 & wait" Ctrl+C 0 yes
check_make "Ctrl+C, the program fails meanwhile"  "trap 'kill \$!; exit 4' INT; sleep 30 & wait" Ctrl+C 2 no
check_make "the program fails"                    "exit 3"             none    2      no
check_make "Ctrl+Z does not pause the program"    "sleep 1; exit 0"    Ctrl+Z  0      no

# Without a display: the desktops running here in numeric order, and the example of the one whose
# X socket is this user's where there is one. The script is given a socket folder of the test's
# own; a socket of another user is one given to nobody's uid, which only root can do.
sed "s|^x11_sockets=/tmp/.X11-unix\$|x11_sockets=$tree/x11|" "$script" >"$tree/scripts/run.sh"
grep -q "^x11_sockets=$tree/x11\$" "$tree/scripts/run.sh" || {
  echo "FAILED: run.sh names its socket folder otherwise than the test knows"
  failures=$((failures + 1))
}
check_displays() {
  local name="$1" sockets="$2" want="$3" entry file
  rm -rf "$tree/x11"
  mkdir "$tree/x11"
  for entry in $sockets; do
    file="$tree/x11/${entry%%:*}"
    case "${entry#*:}" in
      file) : >"$file" ;;
      *) perl -MSocket -e 'socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "$!";
          bind($s, pack_sockaddr_un($ARGV[0])) or die "$ARGV[0]: $!"' "$file" ;;
    esac
    if [ "${entry#*:}" = other ]; then
      if [ "$(id -u)" -ne 0 ]; then
        echo "skipped $name: only root can give a socket to another user"
        return
      fi
      chown 65534 "$file"
    fi
  done
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u VIRTUAL_SCREEN "$tree/scripts/run.sh" build/release/kolt \
    >"$tree/out" 2>&1 || status=$?
  local got
  got="$(sed -n '3,4p' "$tree/out" | paste -sd ' ')"
  if [ "$status" != 1 ] || [ "$got" != "$want" ]; then
    echo "FAILED no display, $name: status $status (want 1):"
    sed 's/^/  /' "$tree/out"
    echo "  wanted lines 3 and 4: $want"
    failures=$((failures + 1))
  fi
}
yours="you can start KOLT on"
logged_in="If you are logged in at one of them as this same user, you can start KOLT on it from here:"
check_displays "another user's first, this user's named" "X147:other X160:own X170:other X83:other" \
  "Desktops are running here on displays :83 :147 :160 :170; the X socket of :160 is this user's: $yours :160 from here: DISPLAY=:160 make run"
check_displays "this user's, in numeric order" "X147:own X83:own X9:own" \
  "Desktops are running here on displays :9 :83 :147; the X sockets of :9 :83 :147 are this user's: $yours :9 from here: DISPLAY=:9 make run"
check_displays "none this user's" "X147:other X83:other X1000:other" \
  "Desktops are running here on displays :83 :147 :1000. $logged_in DISPLAY=:83 make run"
check_displays "one, this user's, among what are not sockets" "X0:own X5:file Xa:own" \
  "A desktop is running here on display :0, and its X socket is this user's: you can start KOLT on it from here: DISPLAY=:0 make run"
check_displays "one of another user" "X12:other" \
  "A desktop is running here on display :12. If you are logged in at it as this same user, you can start KOLT on it from here: DISPLAY=:12 make run"

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
