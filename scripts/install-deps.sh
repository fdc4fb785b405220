#!/usr/bin/env bash
# Installs the Debian packages that are missing, for what is asked:
#   install-deps.sh program   what building and running the program needs (make run)
#   install-deps.sh           that, and what the tests and the benchmarks need (make test)
set -euo pipefail

# Building the program, and running it (Xvfb for a virtual screen when asked for one); the
# program presents its timed frames through the X server's Present extension (and tells an
# Xwayland by its RandR outputs), and runs on Qt's Wayland platform on a Wayland desktop without
# XWayland. Transparent PNGs are read a row at a time through libpng; 8-bit PNGs have their
# rows inflated through zlib by the program itself.
program_packages=(cmake ninja-build g++ make qt6-base-dev libpng-dev zlib1g-dev libxcb1-dev
  libxcb-present-dev libxcb-randr0-dev fonts-liberation2 xvfb xauth qt6-wayland)
# The tests; the participant's screens are tried under a real window manager (openbox); the
# format check needs clang-format 14, the static analysis clang-tidy 14, the fuzz targets clang 14
# and its libFuzzer (in its runtime libraries).
test_packages=(libgtest-dev libgmock-dev openbox wmctrl xdotool clang-format-14 clang-tidy-14
  clang-14 libclang-rt-14-dev)
# The benchmarks; the timing benchmark drives the program under its own Xvfb through XTest and
# watches its frames through XDamage and Present; it can run under a second Present server too
# (weston's headless backend with Xwayland).
bench_packages=(libbenchmark-dev libx11-dev libxtst-dev libxdamage-dev libxpresent-dev weston
  xwayland)

case "${1:-all}" in
  program) packages=("${program_packages[@]}") ;;
  all) packages=("${program_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
# The command that installs them, for a researcher to run as root where this script cannot: the
# package lists are updated first, as a computer installed from a disc has none that are current
# (an update that fails in part, one source out of reach, still lets the installation try).
as_root="su -c 'apt-get update; apt-get install -y --no-install-recommends ${missing[*]}'"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  # A Debian installed with a root password has no sudo: nothing can be installed from here.
  if ! command -v sudo >/dev/null; then
    echo "sudo is not installed, so the missing packages cannot be installed from here; install them as root: $as_root" >&2
    exit 1
  fi
  SUDO="sudo"
fi
if [ -n "$SUDO" ]; then
  # sudo is asked once, before anything is tried: `sudo -v` asks for the password and keeps it
  # for the two commands below, and a user sudo does not list (or a password not given) is
  # refused here, where each command would have asked again and failed.
  status=0
  sudo -v || status=$?
  if [ "$status" -ne 0 ]; then
    echo "sudo refused (status $status): this user may not use it, or the password was not given. Nothing was installed; install the missing packages as root: $as_root" >&2
    exit "$status"
  fi
fi
# Said once the installation can go ahead: before sudo answered, it could be untrue.
echo "Installing the missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
status=0
$SUDO apt-get update || status=$?
if [ "$status" -ne 0 ]; then
  echo "The package lists could not be updated (status $status); installing from the lists at hand."
fi
status=0
$SUDO apt-get install -y --no-install-recommends "${missing[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  echo "The missing packages could not be installed (status $status)." >&2
  exit "$status"
fi
