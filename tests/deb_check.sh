#!/usr/bin/env bash
# The Debian package that `make deb` built into BUILD_DIR:
#   - its contents: every file `make install` lays out under /usr, and the copyright, the
#     changelog and the lintian overrides, no more, owned by root, its version version.h's;
#   - lintian passes it with no error and no warning;
#   - a second build of it gives the same bytes;
#   - it installs with apt-get into a throw-away Debian root made once by mmdebstrap, its three
#     commands answer there (--version, man -w), and apt-get remove leaves none of its files.
#     Where no such root can be made (no mirror, no mmdebstrap), it says so and installs with
#     dpkg --root into a scratch directory instead. TOVRA_DEB_ROOT=scratch asks for that.
#   tests/deb_check.sh BUILD_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

version=$(sed -n 's/.*TovraVersion = "\([^"]*\)".*/\1/p' "$source/hosts/common/version.h")
deb=$build/tovrainv_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
    echo "FAIL: $deb is not built (make deb)"
    exit 1
fi

# Contents: the files of `make install` under /usr, and the package's own.
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null 2>&1 ||
    fail "cmake --install into a staging directory failed"
expected=$( (cd "$work/stage" && find . -type f -printf '/%P\n'
    printf '%s\n' /usr/share/doc/tovrainv/copyright /usr/share/doc/tovrainv/changelog.gz \
        /usr/share/lintian/overrides/tovrainv) | LC_ALL=C sort)
TZ=UTC dpkg-deb --contents "$deb" >"$work/contents" || fail "dpkg-deb --contents failed"
listed=$(awk '$1 !~ /^d/ { print substr($6, 2) }' "$work/contents" | LC_ALL=C sort)
for f in $(comm -23 <(echo "$expected") <(echo "$listed")); do fail "the package lacks $f"; done
for f in $(comm -13 <(echo "$expected") <(echo "$listed")); do fail "the package holds $f, which is not installed"; done
must=(/usr/bin/tovrainv /usr/bin/tovrainv-capture /usr/lib/tovrainv/tovrainv.exe
    /usr/lib/tovrainv/tovra.mod /usr/share/tovrainv/tovrainv.html
    /usr/share/applications/org.brastel.tovrainv.desktop
    /usr/share/metainfo/org.brastel.tovrainv.metainfo.xml
    /usr/share/man/man6/tovrainv.6.gz /usr/share/man/man1/tovrainv-capture.1.gz)
[ -x "$build/tovrainv-make" ] && must+=(/usr/bin/tovrainv-make /usr/share/man/man1/tovrainv-make.1.gz)
web=$(sed -n 's/^TOVRA_WEB_BUILD:PATH=//p' "$build/CMakeCache.txt")
[ -f "$web/tovrainv-maker.html" ] && must+=(/usr/share/tovrainv/tovrainv-maker.html)
for f in "${must[@]}"; do
    echo "$listed" | grep -qx "$f" || fail "the package does not hold $f"
done
for f in $(awk '$2 != "root/root" { print $6 }' "$work/contents"); do fail "$f is not owned by root"; done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2' || fail "the dependencies lack SDL2: $(dpkg-deb -f "$deb" Depends)"

# lintian: no error, no warning (the remaining ones are overridden in deb/lintian-overrides).
if lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports the tags above"
else
    cat "$work/lintian.log"
    fail "lintian fails the package"
fi

# Every time stamp is the last commit's; a second build gives the same bytes.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct)}
stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M')
stamps=$(awk '{ print $4 " " $5 }' "$work/contents" | sort -u)
[ "$stamps" = "$stamp" ] || fail "the package's time stamps are $(echo $stamps), not the last commit's $stamp (make deb again?)"
if bash "$source/deb/build.sh" "$build" "$work/again" >"$work/again.log" 2>&1; then
    cmp -s "$deb" "$work/again/$(basename "$deb")" || fail "a second build of the package gives other bytes"
else
    cat "$work/again.log"
    fail "a second build of the package failed"
fi
rm -rf "$work/again" "$work/stage"

# The package's files, for the check after the removal.
awk '$1 !~ /^d/ { print substr($6, 2) }' "$work/contents" >"$work/files"
cp "$deb" "$work/tovrainv.deb"

# In a throw-away root: mmdebstrap makes it from the host's own apt sources and runs the checks
# in its last hook, tests/deb_root_checks.sh; a root that cannot be made leaves no mark.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
sources=
for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [ -s "$f" ] && sources=$f && break
done
rooted=0
if [ "${TOVRA_DEB_ROOT:-}" != scratch ] && command -v mmdebstrap >/dev/null && [ -n "$suite" ]; then
    # The package's dependencies come with the root, so that everything is fetched while the
    # root is made: a mirror that fails then means no root, not a failed install.
    needs=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*//; s/ //g' | grep . | paste -sd,)
    echo "deb: making a throw-away $suite root with mmdebstrap (a minute or two)"
    mmdebstrap --quiet --variant=apt --include="man-db,$needs" \
        --customize-hook="bash '$here/deb_root_checks.sh' \"\$1\" '$work'" \
        "$suite" /dev/null ${sources:+"$sources"} </dev/null >"$work/mmdebstrap.log" 2>&1
    status=$?
    if [ -f "$work/root-checks-ran" ]; then
        rooted=1
        cat "$work/root.log"
        [ $status -eq 0 ] || fail "the package in a throw-away root: $(tail -5 "$work/mmdebstrap.log")"
    else
        why=$(grep -m1 '^E: ' "$work/mmdebstrap.log" || tail -1 "$work/mmdebstrap.log")
        echo "deb: no throw-away root could be made here ($why);" \
            "installing with dpkg --root into a scratch directory instead"
    fi
else
    echo "deb: no throw-away root is made (${TOVRA_DEB_ROOT:+TOVRA_DEB_ROOT=scratch}$(command -v mmdebstrap >/dev/null || echo 'no mmdebstrap'));" \
        "installing with dpkg --root into a scratch directory instead"
fi
if [ $rooted -eq 0 ]; then
    bash "$here/deb_scratch_checks.sh" "$work" || failed=1
fi

[ $failed -eq 0 ] && echo "PASS: the package $(basename "$deb")"
exit $failed
