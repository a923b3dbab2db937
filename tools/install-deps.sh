#!/usr/bin/env bash
# Installs the Debian packages one set of commands needs, when missing, and for the tests the
# browser tests' npm packages from their lock. Called by the Makefile before each command
# with the set that command needs; does nothing when all are present.
#
#   tools/install-deps.sh [--dry-run] [SET]
#
# SET is one of (default: test):
#   run    the window's build: `make build`, `make run`, `make install`
#   web    the page's build: `make web` (it builds the window's first, for its tools)
#   bench  the benchmarks: `make bench`
#   fuzz   the fuzz targets' clang build: `make fuzz`
#   test   everything: `make test`, `make test-web` (all of the above, the test tools and
#          the browser tests' npm packages)
# --dry-run prints the packages the set needs and those of them that would be installed,
# and installs nothing.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)

# The packages of each set. A set lists only what it adds; the sets it builds on are named in
# `includes` below. To add a package the tests need (a browser engine, a sound server, ...),
# append it to test_packages; a package only one other command needs goes into that set.
run_packages=(
    build-essential cmake pkg-config
    libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev libssl-dev libstb-dev
    kbd console-data
)
web_packages=(emscripten nodejs dpkg-dev)
bench_packages=(libbenchmark-dev libpixman-1-dev libjpeg-dev)
# The unit tests' framework; the fuzz build needs it too, as it configures the tests'
# directory, where its targets live.
unit_packages=(libgtest-dev libgmock-dev googletest libjpeg-dev)
fuzz_packages=(clang-16 libclang-rt-16-dev)
test_packages=(
    clang-format
    xvfb xdotool x11-apps x11-utils ffmpeg sox
    chromium fonts-dejavu-core
    desktop-file-utils appstream
    firefox-esr webkit2gtk-driver pulseaudio
)
declare -A includes=(
    [run]="run"
    [web]="run web"
    [bench]="run bench"
    [fuzz]="run unit fuzz"
    [test]="run web bench unit fuzz test"
)

dry_run=0
if [ "${1:-}" = "--dry-run" ]; then
    dry_run=1
    shift
fi
set_name=${1:-test}
if [ $# -gt 1 ] || [ -z "${includes[$set_name]+set}" ]; then
    echo "usage: $0 [--dry-run] [run|web|bench|fuzz|test]" >&2
    exit 64
fi

packages=()
for part in ${includes[$set_name]}; do
    list="${part}_packages[@]"
    packages+=("${!list}")
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The browser tests run npm. It may come with a nodejs package of its own that provides it;
# Debian's is a package apart.
if [ "$set_name" = test ] && ! command -v npm >/dev/null; then
    missing+=(npm)
fi

if [ $dry_run -eq 1 ]; then
    echo "set $set_name needs: ${packages[*]}$([ "$set_name" = test ] && echo ' npm')"
    echo "would install: ${missing[*]:-nothing}"
    if [ "$set_name" = test ]; then
        lock="$ROOT/tests/web/package-lock.json"
        if [ "$lock" -nt "$ROOT/tests/web/node_modules/.installed-from-lock" ]; then
            echo "would run npm ci in tests/web"
        else
            echo "tests/web/node_modules is up to date with its lock"
        fi
    fi
    exit 0
fi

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
[ "$set_name" = test ] || exit 0
web_tests="$ROOT/tests/web"
stamp="$web_tests/node_modules/.installed-from-lock"
if [ -f "$web_tests/package-lock.json" ] && [ "$web_tests/package-lock.json" -nt "$stamp" ]; then
    echo "installing the browser tests' npm packages"
    npm ci --prefix "$web_tests" --no-audit --no-fund </dev/null
    touch "$stamp"
fi
