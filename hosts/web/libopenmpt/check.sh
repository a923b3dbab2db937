#!/usr/bin/env bash
# Shows that the WebAssembly libopenmpt in PREFIX (from build.sh) mixes the same samples as
# the native one: render_check.cpp built both ways renders 10 s of MODULE with the native
# player's settings, and the two outputs must be equal byte for byte.
# Usage: check.sh PREFIX MODULE   (not part of ctest: the browser tests check end to end)
set -euo pipefail

die() {
    echo "libopenmpt web check: $*" >&2
    exit 1
}

[ $# -eq 2 ] || die "usage: $0 PREFIX MODULE"
PREFIX=$(cd "$1" && pwd) || die "no $1"
MODULE=$(realpath "$2") || die "no $2"
[ -f "$PREFIX/lib/libopenmpt.a" ] || die "no $PREFIX/lib/libopenmpt.a: run build.sh $1 first"
HERE=$(cd "$(dirname "$0")" && pwd)
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS=--no-experimental-fetch

OUT="$PREFIX/check"
mkdir -p "$OUT"
# shellcheck disable=SC2046
g++ -std=c++17 -O2 "$HERE/render_check.cpp" -o "$OUT/render_native" \
    $(pkg-config --cflags --libs libopenmpt) || die "the native build failed"
em++ -std=c++17 -O2 -fexceptions "$HERE/render_check.cpp" -o "$OUT/render_wasm.js" \
    -I"$PREFIX/include" "$PREFIX/lib/libopenmpt.a" \
    -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 || die "the WebAssembly build failed"

"$OUT/render_native" "$MODULE" "$OUT/native.raw" || die "the native render failed"
node "$OUT/render_wasm.js" "$MODULE" "$OUT/wasm.raw" || die "the WebAssembly render failed"

echo "native: $(stat -c %s "$OUT/native.raw") bytes, wasm: $(stat -c %s "$OUT/wasm.raw") bytes," \
    "renderer's wasm: $(stat -c %s "$OUT/render_wasm.wasm") bytes"
if cmp -s "$OUT/native.raw" "$OUT/wasm.raw"; then
    echo "libopenmpt web check: the samples are equal"
else
    cmp "$OUT/native.raw" "$OUT/wasm.raw" | head -n 1 >&2 || true
    die "the samples differ"
fi
