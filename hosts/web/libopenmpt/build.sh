#!/usr/bin/env bash
# Builds libopenmpt as a static WebAssembly library, from Debian's own source package of
# exactly the version the native build links (the installed libopenmpt-dev), with Debian's
# emscripten, with only what a ProTracker module needs: of the module formats' loaders only
# the ProTracker family's (soundlib/Load_mod.cpp) is kept, every other one replaced by
# formats_left_out.cpp, where it refuses every file. Usage: build.sh PREFIX
#
# Result: PREFIX/lib/libopenmpt.a, PREFIX/include/libopenmpt/*.h *.hpp, PREFIX/VERSION
# (the Debian version): for any target of the web build that links libopenmpt. Does nothing
# when PREFIX/VERSION already names the wanted version and the same build settings, and the
# library is there.
#
# The source comes through `apt-get source` with a private apt configuration under
# PREFIX/apt: its deb-src entries are derived at run time from the system's own "deb"
# entries (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list and *.sources); the
# system's files are only read.
#
# Linking notes for the program that uses it (all tried with Debian's em++ 3.1.6):
#   - Headers and archive: -std=c++17 (libopenmpt.hpp needs std::byte; clang's default is
#     C++14) -IPREFIX/include, and PREFIX/lib/libopenmpt.a on the link line. No other
#     library: built --without-zlib, mpg123, ogg, vorbis and the rest (MOD needs none), no
#     threads (no -pthread: that would need SharedArrayBuffer).
#   - Exceptions: the library is built with -fexceptions (emscripten's JS exception
#     catching); libopenmpt throws on a bad module and its callers catch. Compile the code
#     that calls libopenmpt (machine/modplayer.cpp) with -fexceptions and LINK with
#     -fexceptions (that picks libc++abi-except; -sDISABLE_EXCEPTION_CATCHING=0 is the
#     same). Other sources may be compiled without it.
#   - ASYNCIFY: a program that waits with it has every function instrumented that may
#     reach a wait through an indirect call, which is all of libopenmpt (the renderer
#     check's wasm would grow by half). So only a module that never waits (the page's
#     mixer) links the library; the page's program asks that module for its verdict.
#   - Formats: a file of another format is refused as a file of no format is (the loaders'
#     order is kept, the other formats' entries in it claim nothing). A ProTracker module is
#     read and mixed exactly as by the whole library, unless another format tried before it
#     would claim the same bytes too: the whole library reads such a file as that format.
#   - Memory: libopenmpt needs little; the renderer check runs in a fixed 4 MB heap with a
#     64 KB stack. Size the heap for the program itself (or -sALLOW_MEMORY_GROWTH=1).
#   - Nothing to export: the library is C++ called from C++.
#   - Same samples: render_check.cpp built with this library and natively gives equal
#     bytes (check.sh). libopenmpt's output depends (by 1 LSB, a few samples in 10 s) on
#     the sizes of the read_interleaved_stereo calls, natively too: to equal the headless
#     WAV, the browser must ask for frames in the same pieces as the headless run does.
#     Never build anything of the mix with -ffast-math.
set -euo pipefail

die() {
    echo "libopenmpt web build: $*" >&2
    exit 1
}

[ $# -eq 1 ] || die "usage: $0 PREFIX"
mkdir -p "$1" || die "cannot create $1"
PREFIX=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The build settings; a change of them rebuilds. LIBOPENMPT_WEB_OPT picks the optimisation
# level (default -O2; -Os makes the wasm about 250 KB smaller and the mixing about half as
# fast, still well under 1% of a core; the samples are the same either way).
OPT_FLAGS="${LIBOPENMPT_WEB_OPT:--O2} -fexceptions"
SETTINGS="flags=$OPT_FLAGS formats=mod v2"

command -v dpkg-query >/dev/null || die "dpkg-query is missing (not a Debian system?)"
WANT=$(dpkg-query -W -f='${Version}' libopenmpt-dev 2>/dev/null) || true
[ -n "$WANT" ] || die "libopenmpt-dev is not installed: run tools/install-deps.sh"

built() {
    [ -f "$PREFIX/VERSION" ] && [ "$(cat "$PREFIX/VERSION")" = "$WANT" ] &&
        [ -f "$PREFIX/SETTINGS" ] && [ "$(cat "$PREFIX/SETTINGS")" = "$SETTINGS" ] &&
        [ -f "$PREFIX/lib/libopenmpt.a" ] && [ -f "$PREFIX/include/libopenmpt/libopenmpt.hpp" ]
}
built && exit 0

# One build at a time in a PREFIX; a second caller waits and then finds it built.
command -v flock >/dev/null || die "flock is missing (util-linux)"
exec 9>"$PREFIX/.lock"
flock 9
built && exit 0
rm -f "$PREFIX/VERSION" "$PREFIX/SETTINGS"

for tool in apt-get dpkg-source emconfigure emmake em++ emar emranlib node make; do
    command -v "$tool" >/dev/null ||
        die "$tool is missing: run tools/install-deps.sh (it installs dpkg-dev and emscripten)"
done

# Debian's emscripten 3.1.6 runs its JavaScript parts in node; these keep a newer node
# quiet and working with it.
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch

# JOBS (the Makefile passes its own) bounds the parallel compilers, by default one a core.
JOBS=${JOBS:-$(nproc)}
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
            t = $0; sub(/^Types:/, "", t)
            k = split(t, w, /[[:space:]]+/)
            for (i = 1; i <= k; i++) if (w[i] == "deb") isdeb = 1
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
        emmake make -j"$JOBS" &&
        emmake make install
} >"$BUILD_LOG" 2>&1 </dev/null || {
    tail -n 40 "$BUILD_LOG" >&2
    die "the build failed (log: $BUILD_LOG)"
}

# --- only the ProTracker family's loader -----------------------------------------------------
# The archive holds one object a source file: every format loader's but Load_mod's goes, and
# the stand-in that refuses those formats comes in, compiled as the library's own sources are.
[ -f "$PREFIX/stage/lib/libopenmpt.a" ] || die "the build made no libopenmpt.a"
ARCHIVE="$WORK/libopenmpt-mod.a"
cp "$PREFIX/stage/lib/libopenmpt.a" "$ARCHIVE"
mapfile -t loaders < <(emar t "$ARCHIVE" | grep -E '^libopenmpt_la-[Ll]oad_[a-z0-9_]+\.o$' |
    grep -v '^libopenmpt_la-Load_mod\.o$')
[ "${#loaders[@]}" -gt 0 ] && emar t "$ARCHIVE" | grep -qx 'libopenmpt_la-Load_mod.o' ||
    die "the archive's members are not the loaders this build expects (one a format file)"
{
    echo "leaving out: ${loaders[*]}"
    em++ -std=c++17 $OPT_FLAGS -fvisibility=hidden -Wall -DLIBOPENMPT_BUILD -I. -Isrc -Icommon \
        -Ibuild/svn_version -Isoundlib -c "$HERE/formats_left_out.cpp" -o "$WORK/formats_left_out.o" &&
        emar d "$ARCHIVE" "${loaders[@]}" &&
        emar r "$ARCHIVE" "$WORK/formats_left_out.o" &&
        emranlib "$ARCHIVE" &&
        # Everything the player calls still links: nothing left out is needed elsewhere.
        em++ -std=c++17 $OPT_FLAGS "$HERE/render_check.cpp" -o "$WORK/link_check.js" \
            -I"$PREFIX/stage/include" "$ARCHIVE" -sALLOW_MEMORY_GROWTH=1
} >>"$BUILD_LOG" 2>&1 </dev/null || {
    tail -n 20 "$BUILD_LOG" >&2
    die "the ProTracker-only library does not build or link (log: $BUILD_LOG)"
}

# --- install --------------------------------------------------------------------------------
rm -rf "$PREFIX/lib" "$PREFIX/include"
mkdir -p "$PREFIX/lib" "$PREFIX/include/libopenmpt"
cp "$ARCHIVE" "$PREFIX/lib/libopenmpt.a"
cp "$PREFIX/stage/include/libopenmpt/"*.h "$PREFIX/stage/include/libopenmpt/"*.hpp \
    "$PREFIX/include/libopenmpt/"
rm -rf "$PREFIX/stage" "$WORK" "$APT/cache" "$APT/lists"
echo "$SETTINGS" >"$PREFIX/SETTINGS"
echo "$WANT" >"$PREFIX/VERSION"
echo "libopenmpt web build: done in $(($(date +%s) - START)) s with $JOBS jobs"
