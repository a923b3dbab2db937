#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmark need, when missing.
# Called by the Makefile before every build; does nothing when all are present.
set -eu
packages=(
    build-essential cmake pkg-config clang-format clang-16 libclang-rt-16-dev
    libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev libssl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libpixman-1-dev
    kbd console-data fonts-dejavu-core
    xvfb xdotool x11-apps ffmpeg sox
    x11-utils
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
