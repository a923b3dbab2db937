#!/usr/bin/env bash
# Builds libopenmpt as a static WebAssembly library, from Debian's own source package of
# exactly the version the native build links (the installed libopenmpt-dev), with Debian's
# emscripten. Usage: build.sh PREFIX
#
# Result: PREFIX/lib/libopenmpt.a, PREFIX/include/libopenmpt/*.h *.hpp, PREFIX/VERSION
# (the Debian version). Does nothing when PREFIX/VERSION already names the wanted version
# and the same build settings, and the library is there.
#
# The source comes through `apt-get source` with a private apt configuration under
# PREFIX/apt: its deb-src entries are derived at run time from the system's own "deb"
# entries (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list and *.sources); the
# system's files are only read.
#
# Linking notes for the program that uses it:
#   - Compile and link with -fexceptions (emscripten's JS exception catching, the same as
#     -sDISABLE_EXCEPTION_CATCHING=0). The library is built so: libopenmpt throws C++
#     exceptions on a bad module and catches them inside; mixing in a no-exceptions
#     program would abort instead.
#   - Link: -IPREFIX/include PREFIX/lib/libopenmpt.a (or -LPREFIX/lib -lopenmpt). No other
#     library: built --without-zlib, mpg123, ogg, vorbis and the rest; MOD loading needs
#     none of them. No threads (-pthread not needed, nor wanted: no SharedArrayBuffer).
#   - Memory: a module_ext for a 4-channel MOD takes well under 1 MB beyond the module
#     itself; the default 16 MB heap is enough for the renderer check, but the program
#     holding the module, its own file and its picture should link with
#     -sALLOW_MEMORY_GROWTH=1 (or a fixed -sINITIAL_MEMORY large enough).
#   - No exported symbols are needed from the library itself: it is C++ called from C++.
#   - Compile the user with the same -O level or any: the samples are bit-for-bit the
#     native library's (platform/web/libopenmpt/check.sh shows it) as long as nothing is
#     built with -ffast-math.
set -euo pipefail

die() {
    echo "libopenmpt web build: $*" >&2
    exit 1
}

[ $# -eq 1 ] || die "usage: $0 PREFIX"
mkdir -p "$1" || die "cannot create $1"
PREFIX=$(cd "$1" && pwd)

# The build settings; a change of them rebuilds.
OPT_FLAGS="-O2 -fexceptions"
SETTINGS="flags=$OPT_FLAGS v1"

command -v dpkg-query >/dev/null || die "dpkg-query is missing (not a Debian system?)"
WANT=$(dpkg-query -W -f='${Version}' libopenmpt-dev 2>/dev/null) || true
[ -n "$WANT" ] || die "libopenmpt-dev is not installed: run tools/install-deps.sh"

if [ -f "$PREFIX/VERSION" ] && [ "$(cat "$PREFIX/VERSION")" = "$WANT" ] &&
    [ -f "$PREFIX/SETTINGS" ] && [ "$(cat "$PREFIX/SETTINGS")" = "$SETTINGS" ] &&
    [ -f "$PREFIX/lib/libopenmpt.a" ] && [ -f "$PREFIX/include/libopenmpt/libopenmpt.hpp" ]; then
    exit 0
fi

for tool in apt-get dpkg-source emconfigure emmake em++ emar node make; do
    command -v "$tool" >/dev/null ||
        die "$tool is missing: run tools/install-deps.sh (it installs dpkg-dev and emscripten)"
done

# Debian's emscripten 3.1.6 runs its JavaScript parts in node; these keep a newer node
# quiet and working with it.
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch

echo "libopenmpt web build: building libopenmpt $WANT for WebAssembly in $PREFIX"
START=$(date +%s)

# --- the source, through a private apt configuration --------------------------------------
APT="$PREFIX/apt"
rm -rf "$APT"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/sources.list.d"
: >"$APT/sources.list"

# One-line entries: "deb [options] uri suite components" becomes "deb-src ...".
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f" >>"$APT/sources.list"
done
# deb822 stanzas whose Types include "deb" (and are not disabled) become deb-src stanzas.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
        function flush() {
            if (n > 0 && isdeb && !disabled) {
                print "Types: deb-src"
                for (i = 1; i <= n; i++) print lines[i]
                print ""
            }
            n = 0; isdeb = 0; disabled = 0
        }
        /^[[:space:]]*#/ { next }
        /^[[:space:]]*$/ { flush(); next }
        /^Types:/ {
            for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1
            intypes = 1; next
        }
        /^[^[:space:]]/ { intypes = 0 }
        /^[[:space:]]/ && intypes { next }
        /^Enabled:[[:space:]]*[Nn][Oo]/ { disabled = 1 }
        { lines[++n] = $0 }
        END { flush() }
    ' "$f" >"$APT/sources.list.d/$(basename "$f")"
done
grep -qs . "$APT/sources.list" "$APT"/sources.list.d/*.sources ||
    die "no \"deb\" entry found in the system's apt sources to derive a deb-src entry from"

apt_private() {
    apt-get -q \
        -o Dir::Etc::SourceList="$APT/sources.list" \
        -o Dir::Etc::SourceParts="$APT/sources.list.d" \
        -o Dir::State::Lists="$APT/lists" \
        -o Dir::Cache="$APT/cache" \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= \
        -o APT::Sandbox::User=root \
        "$@" </dev/null
}

if ! apt_private update >"$APT/update.log" 2>&1; then
    # A third-party entry may fail; what counts is whether the source comes.
    echo "libopenmpt web build: apt-get update reported errors (see $APT/update.log)" >&2
fi

WORK="$PREFIX/work"
rm -rf "$WORK"
mkdir -p "$WORK"
(cd "$WORK" && apt_private source libopenmpt="$WANT") >"$PREFIX/source.log" 2>&1 || {
    tail -n 20 "$PREFIX/source.log" >&2
    die "apt-get source libopenmpt=$WANT failed (log: $PREFIX/source.log)"
}
SRC=$(find "$WORK" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n 1)
[ -n "$SRC" ] && [ -x "$SRC/configure" ] || die "no configured source tree in $WORK"

# --- configure and build --------------------------------------------------------------------
cd "$SRC"
without=()
for opt in $(./configure --help | grep -o -- '--without-[a-z0-9][a-z0-9_-]*' | sort -u); do
    without+=("$opt")
done
disable=()
for opt in openmpt123 examples tests doxygen-doc; do
    ./configure --help | grep -q -- "--disable-$opt\b" && disable+=("--disable-$opt")
done

BUILD_LOG="$PREFIX/build.log"
{
    echo "configure: --disable-shared --enable-static ${without[*]} ${disable[*]}"
    CFLAGS="$OPT_FLAGS" CXXFLAGS="$OPT_FLAGS" LDFLAGS="-fexceptions" \
        emconfigure ./configure --prefix="$PREFIX/stage" \
        --disable-shared --enable-static "${without[@]}" "${disable[@]}" &&
        emmake make -j"$(nproc)" &&
        emmake make install
} >"$BUILD_LOG" 2>&1 </dev/null || {
    tail -n 40 "$BUILD_LOG" >&2
    die "the build failed (log: $BUILD_LOG)"
}

# --- install --------------------------------------------------------------------------------
[ -f "$PREFIX/stage/lib/libopenmpt.a" ] || die "the build made no libopenmpt.a"
rm -rf "$PREFIX/lib" "$PREFIX/include"
mkdir -p "$PREFIX/lib" "$PREFIX/include/libopenmpt"
cp "$PREFIX/stage/lib/libopenmpt.a" "$PREFIX/lib/"
cp "$PREFIX/stage/include/libopenmpt/"*.h "$PREFIX/stage/include/libopenmpt/"*.hpp \
    "$PREFIX/include/libopenmpt/"
rm -rf "$PREFIX/stage" "$WORK" "$APT/cache" "$APT/lists"
echo "$SETTINGS" >"$PREFIX/SETTINGS"
echo "$WANT" >"$PREFIX/VERSION"
echo "libopenmpt web build: done in $(($(date +%s) - START)) s with $(nproc) jobs"
