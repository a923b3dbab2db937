#!/usr/bin/env bash
# The README's pictures under docs/ are the ones tools/readme_pictures.sh makes from this build,
# byte for byte, and the README shows each of them. Screenshots that the browser tests take
# (docs/browser/) are not made here.
#   tests/readme_pictures_check.sh BUILD_DIR SOURCE_DIR
set -eu
build=$1
source=$2
made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT

bash "$source/tools/readme_pictures.sh" "$build" "$made"

stale=0
for picture in "$made"/*; do
    name=docs/$(basename "$picture")
    if [ ! -e "$source/$name" ]; then
        echo "FAIL: $name is missing"
        stale=1
    elif ! cmp -s "$picture" "$source/$name"; then
        echo "FAIL: $name is not the picture this build makes" \
            "($(wc -c <"$source/$name") bytes there, $(wc -c <"$picture") made)"
        stale=1
    fi
    if ! grep -q "$name" "$source/README.md"; then
        echo "FAIL: README.md does not show $name"
        stale=1
    fi
done
for picture in "$source"/docs/*.png; do
    [ -e "$made/$(basename "$picture")" ] || {
        echo "FAIL: docs/$(basename "$picture") is no longer made by tools/readme_pictures.sh"
        stale=1
    }
done
if [ "$stale" -ne 0 ]; then
    echo "The README's pictures are out of date. Remake them from the source directory with"
    echo "    tools/readme_pictures.sh $build docs"
    echo "look at them, and commit docs/ (and README.md if a picture was added or removed)."
    exit 1
fi
echo "docs/: the pictures are the ones this build makes"
