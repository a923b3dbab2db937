#!/usr/bin/env bash
# Installs the Debian packages the build, the web build, the tests and the benchmark need,
# when missing, and the browser tests' npm packages from their lock. Called by the Makefile
# before every build; does nothing when all are present.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
packages=(
    build-essential cmake pkg-config clang-format clang-16 libclang-rt-16-dev
    libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev libssl-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev libpixman-1-dev
    kbd console-data fonts-dejavu-core
    xvfb xdotool x11-apps ffmpeg sox
    x11-utils
    emscripten dpkg-dev chromium
    firefox-esr webkit2gtk-driver pulseaudio
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come with a nodejs package of its own that provides it; Debian's is a package apart.
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        SUDO=sudo
    else
        SUDO=
    fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

# The browser tests' npm packages, pinned by their lock: installed again when node_modules
# is missing or older than the lock (a stamp in it tells when npm ci last ran).
web_tests="$ROOT/tests/web"
stamp="$web_tests/node_modules/.installed-from-lock"
if [ -f "$web_tests/package-lock.json" ] && [ "$web_tests/package-lock.json" -nt "$stamp" ]; then
    echo "installing the browser tests' npm packages"
    npm ci --prefix "$web_tests" --no-audit --no-fund </dev/null
    touch "$stamp"
fi
