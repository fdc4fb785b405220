#!/usr/bin/env bash
# scripts/install-deps.sh with stand-ins for id, dpkg-query, apt-get and sudo on a PATH of the
# test's own: a user without sudo is told, in one line, the command that updates the package
# lists and installs the missing packages as root, and nothing is tried; root installs them
# directly; with sudo, the password is asked once, a failed update is said and the installation
# still tried, and a failed installation keeps its status; a user sudo does not list is asked
# once, told that sudo refused and the command for root, and nothing is tried. The installation
# is announced only where it is tried.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
bash="$(command -v bash)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
bin="$tree/bin"
mkdir -p "$bin"
ln -s "$(command -v grep)" "$bin/grep"
# The stand-ins use the shell's own commands alone: the PATH has nothing else.
# The user id, as `id -u` gives it: $tree/uid.
printf '#!%s\necho "$(<"%s/uid")"\n' "$bash" "$tree" >"$bin/id"
# A package is installed when its name is a line of $tree/installed.
printf '#!%s\ngrep -qx -- "${@: -1}" "%s/installed" && printf "install ok installed"; exit 0\n' \
  "$bash" "$tree" >"$bin/dpkg-query"
# apt-get writes what it was asked to $tree/calls and ends with the status in $tree/<command>.
printf '#!%s\necho "apt-get $*" >>"%s/calls"\nexit "$(<"%s/$1")"\n' \
  "$bash" "$tree" "$tree" >"$bin/apt-get"
# sudo asks for the password where it has none kept ("sudo asks"): a user it lists ($tree/listed)
# is asked once and then runs what follows ("sudo"), `sudo -v` only keeping the password; a user
# it does not list is asked every time and refused.
cat >"$tree/sudo" <<EOF
#!$bash
if [ ! -e "$tree/listed" ]; then
  echo "sudo asks" >>"$tree/calls"
  echo "Sorry, user 1000 may not run sudo on this host." >&2
  exit 1
fi
if [ ! -e "$tree/password_kept" ]; then
  echo "sudo asks" >>"$tree/calls"
  : >"$tree/password_kept"
fi
[ "\$1" = -v ] && exit 0
echo sudo >>"$tree/calls"
exec "\$@"
EOF
chmod +x "$bin"/* "$tree/sudo"
failures=0

program_packages="cmake ninja-build g++ make qt6-base-dev libpng-dev zlib1g-dev libxcb1-dev \
libxcb-present-dev libxcb-randr0-dev fonts-liberation2 xvfb xauth qt6-wayland"
as_root="su -c 'apt-get update; apt-get install -y --no-install-recommends"

# Runs the script for `program` as user `uid`, with sudo (a user it lists), sudo refusing
# ("unlisted") or without, the packages `installed` there and apt-get's `update` and `install`
# ending with the statuses given; then checks its status, what it wrote to the error stream
# (every line, or "" for none) and the calls of sudo and apt-get, that the output says the
# lists could not be updated only where the update failed, and that it says it installs the
# missing packages only where their installation is tried.
check() {
  local name="$1" uid="$2" sudo="$3" installed="$4" update="$5" install="$6"
  local want_status="$7" want_errors="$8" want_calls="$9"
  echo "$uid" >"$tree/uid"
  printf '%s\n' $installed >"$tree/installed"
  echo "$update" >"$tree/update"
  echo "$install" >"$tree/install"
  rm -f "$bin/sudo" "$tree/calls" "$tree/listed" "$tree/password_kept"
  [ "$sudo" = none ] || ln -s "$tree/sudo" "$bin/sudo"
  [ "$sudo" = sudo ] && : >"$tree/listed"
  local status=0
  PATH="$bin" "$bash" "$script" program >"$tree/out" 2>"$tree/errors" || status=$?
  local calls
  calls=""
  if [ -e "$tree/calls" ]; then calls="$(tr '\n' ';' <"$tree/calls")"; fi
  local update_said=no
  grep -q "could not be updated" "$tree/out" && update_said=yes
  local installing_said=no installing_tried=no
  grep -q "^Installing the missing packages: " "$tree/out" && installing_said=yes
  [[ "$want_calls" == *"apt-get install"* ]] && installing_tried=yes
  if [ "$status" != "$want_status" ] || [ "$(cat "$tree/errors")" != "$want_errors" ] ||
    [ "$calls" != "$want_calls" ] || [ "$update_said" != "$([ "$update" = 0 ] && echo no || echo yes)" ] ||
    [ "$installing_said" != "$installing_tried" ]; then
    echo "FAILED $name: status $status (want $want_status), calls '$calls' (want '$want_calls'),\
 the update's failure said: $update_said, the installation said: $installing_said (tried:\
 $installing_tried)"
    echo "  errors:"
    sed 's/^/    /' "$tree/errors"
    echo "  wanted:"
    printf '%s\n' "$want_errors" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

update="apt-get update"
install_all="apt-get install -y --no-install-recommends $program_packages"
no_sudo="sudo is not installed, so the missing packages cannot be installed from here; install\
 them as root:"

check "without sudo: the line, and nothing tried" 1000 none "" 0 0 \
  1 "$no_sudo $as_root $program_packages'" ""
check "without sudo: only the missing packages named" 1000 none "cmake g++ xauth" 0 0 \
  1 "$no_sudo $as_root ninja-build make qt6-base-dev libpng-dev zlib1g-dev libxcb1-dev\
 libxcb-present-dev libxcb-randr0-dev fonts-liberation2 xvfb qt6-wayland'" ""
check "without sudo, nothing missing" 1000 none "$program_packages" 0 0 0 "" ""
check "root installs without sudo" 0 none "" 0 0 0 "" "$update;$install_all;"
check "root with sudo does not use it" 0 sudo "" 0 0 0 "" "$update;$install_all;"
check "with sudo: asked once" 1000 sudo "" 0 0 0 "" "sudo asks;sudo;$update;sudo;$install_all;"
check "with sudo, the update fails" 1000 sudo "" 100 0 0 "" \
  "sudo asks;sudo;$update;sudo;$install_all;"
check "with sudo, the installation fails" 1000 sudo "" 0 100 \
  100 "The missing packages could not be installed (status 100)." \
  "sudo asks;sudo;$update;sudo;$install_all;"
check "with sudo, nothing missing: nothing asked" 1000 sudo "$program_packages" 0 0 0 "" ""
# A user sudo does not list: asked once, the refusal said with the line for root, nothing tried.
refused="Sorry, user 1000 may not run sudo on this host.
sudo refused (status 1): this user may not use it, or the password was not given. Nothing was\
 installed; install the missing packages as root:"
check "sudo does not list the user: asked once, the refusal said" 1000 unlisted "" 0 0 \
  1 "$refused $as_root $program_packages'" "sudo asks;"
check "sudo does not list the user: only the missing packages named" 1000 unlisted \
  "cmake g++ xauth" 0 0 1 "$refused $as_root ninja-build make qt6-base-dev libpng-dev\
 zlib1g-dev libxcb1-dev libxcb-present-dev libxcb-randr0-dev fonts-liberation2 xvfb qt6-wayland'" "sudo asks;"
check "sudo does not list the user, nothing missing: nothing asked" 1000 unlisted \
  "$program_packages" 0 0 0 "" ""
check "root, the installation fails" 0 none "" 0 100 \
  100 "The missing packages could not be installed (status 100)." "$update;$install_all;"

# A failed update is said on the output, and the installation goes on from the lists at hand.
check "the update's failure said" 0 none "" 100 0 0 "" "$update;$install_all;"
grep -qx "The package lists could not be updated (status 100); installing from the lists at hand." \
  "$tree/out" || {
  echo "FAILED the update's failure said:"
  sed 's/^/  /' "$tree/out"
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ] && echo "every case passed"
exit "$((failures > 0))"
