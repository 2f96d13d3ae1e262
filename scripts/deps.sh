#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the tests need. Runs as root or via sudo.
set -euo pipefail
packages=(
  cmake ninja-build clang libclang-rt-14-dev g++ pkg-config ccache clang-tidy
  qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev
  libicu-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core clang-format locales
  dpkg-dev appstream  # making the Debian package and checking its metadata
  g++-mingw-w64-x86-64-posix googletest wine wine64  # the Windows build and its tests under Wine
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
