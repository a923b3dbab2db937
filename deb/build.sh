#!/usr/bin/env bash
# Builds the Debian package from a built tree: OUT_DIR/tovrainv_VERSION_ARCH.deb, holding what
# `make install` lays out under /usr (the page included, so the web build must be there), the
# copyright, the changelog and the lintian overrides. The dependencies are dpkg-shlibdeps'
# for every ELF file in it. Reproducible: every time stamp is SOURCE_DATE_EPOCH, by default the
# time of the last commit, and the files' owners are root.
#   deb/build.sh BUILD_DIR [OUT_DIR]     (OUT_DIR defaults to BUILD_DIR; its deb/ is the work)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -f "$1/CMakeCache.txt" ]; then
    echo "usage: $0 BUILD_DIR [OUT_DIR] (BUILD_DIR a configured and built tree)" >&2
    exit 64
fi
build=$(cd "$1" && pwd)
mkdir -p "${2:-$1}"
out=$(cd "${2:-$1}" && pwd)

version=$(sed -n 's/.*TovraVersion = "\([^"]*\)".*/\1/p' "$root/hosts/common/version.h")
if [ -z "$version" ]; then
    echo "deb/build.sh: hosts/common/version.h says no TovraVersion" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    if ! SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || [ -z "$SOURCE_DATE_EPOCH" ]; then
        echo "deb/build.sh: $root is not a git checkout: set SOURCE_DATE_EPOCH to the release's time" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH
export LC_ALL=C.UTF-8 TZ=UTC
umask 022

work=$out/deb
stage=$work/debian/tovrainv
package=$out/tovrainv_${version}_${arch}.deb
rm -rf "$work"
mkdir -p "$work/debian"
trap 'rm -f "$package.part"' EXIT

echo "deb: installing into $stage"
if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "deb/build.sh: cmake --install failed" >&2
    exit 1
fi
if [ ! -f "$stage/usr/share/tovrainv/tovrainv.html" ]; then
    echo "deb/build.sh: the page is not built; the package holds it (make web, or make deb)" >&2
    exit 1
fi

doc=$stage/usr/share/doc/tovrainv
install -d "$doc" "$stage/usr/share/lintian/overrides"
install -m 644 "$here/copyright" "$doc/copyright"
install -m 644 "$here/lintian-overrides" "$stage/usr/share/lintian/overrides/tovrainv"
cp "$here/control" "$work/debian/control"
maintainer=$(sed -n 's/^Maintainer: //p' "$here/control")
sed -e "s/@VERSION@/$version/g" -e "s/@MAINTAINER@/$maintainer/" \
    -e "s/@DATE@/$(date -R -d "@$SOURCE_DATE_EPOCH")/" "$here/changelog.in" >"$work/debian/changelog"
# A native package (its version has no Debian revision) keeps its changelog as changelog.gz.
gzip -9n <"$work/debian/changelog" >"$doc/changelog.gz"

echo "deb: the dependencies of its programs (dpkg-shlibdeps)"
# dpkg-shlibdeps finds the package's root by its DEBIAN directory.
mkdir -p "$stage/DEBIAN"
elves=()
while IFS= read -r -d '' f; do
    [ "$(head -c 4 "$work/$f" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && elves+=("-e$f")
done < <(cd "$work" && find debian/tovrainv -type f -print0 | sort -z)
(cd "$work" && dpkg-shlibdeps -Tdebian/substvars "${elves[@]}")

find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod go-w,go+r {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$stage" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
(cd "$work" && dpkg-gencontrol -ptovrainv -Tdebian/substvars -fdebian/files -P"$stage")
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
touch -h -d "@$SOURCE_DATE_EPOCH" "$stage/DEBIAN" "$stage/DEBIAN/"*

echo "deb: packing $package"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$package.part" >/dev/null
mv "$package.part" "$package"
echo "deb: $package ($(stat -c %s "$package") bytes)"
