#!/usr/bin/env bash
# `make install` into a staging directory (DESTDIR) under a prefix of its own: every file in
# its place, the launcher working from any directory and after the tree is moved, the
# installed program stripped but whole, the desktop entry and the AppStream description
# passing their validators, and the page installed exactly when the web build made it.
#   tests/install_check.sh BUILD_DIR WEB_PAGE
set -u
build=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

id=org.brastel.tovrainv
prefix=/opt/tovra-test
if ! DESTDIR="$work/stage" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install failed"
    exit 1
fi
root=$work/stage$prefix
files=$root/share/tovrainv

for f in bin/tovrainv bin/tovrainv-make share/tovrainv/tovrainv.exe share/tovrainv/tovra.mod \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/64x64/apps/$id.png; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
[ -x "$root/bin/tovrainv" ] || fail "bin/tovrainv is not executable"
[ -x "$root/bin/tovrainv-make" ] || fail "bin/tovrainv-make is not executable"
cmp -s "$build/tovra.mod" "$files/tovra.mod" || fail "the installed tovra.mod is not the built one"

# The page: installed as built, or left out with a word on how to add it.
if [ -f "$page" ]; then
    cmp -s "$page" "$files/tovrainv.html" || fail "the installed page is not $page"
else
    [ ! -e "$files/tovrainv.html" ] || fail "a page is installed though none is built"
    grep -q "make web" "$work/install.log" || fail "the install does not say how to add the page"
fi

# Icons: PNGs of 32 and 64 pixels square (the width and height in the IHDR chunk).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for size in 32 64; do
    got=$(png_size "$root/share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done

# The program: stripped of debug info, with the resource block whole at its end.
if readelf -S "$files/tovrainv.exe" | grep -q '\.debug_'; then
    fail "the installed tovrainv.exe carries debug info"
fi
block=$build/data/block.bin
if ! cmp -s <(tail -c "$(stat -c %s "$block")" "$files/tovrainv.exe") "$block"; then
    fail "the installed tovrainv.exe does not end with the resource block"
fi

# Validators of the desktop's own tools (desktop-file-utils, appstream).
for tool in desktop-file-validate appstreamcli; do
    command -v $tool >/dev/null || fail "$tool is missing (tools/install-deps.sh test installs it)"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/$id.desktop" >"$work/desktop.log" 2>&1 ||
        fail "desktop-file-validate: $(cat "$work/desktop.log")"
    grep -q "^Icon=$id$" "$root/share/applications/$id.desktop" || fail "the desktop entry names another icon"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml" >"$work/as.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$work/as.log")"
fi

# The launcher answers from any directory, and refuses what the program refuses.
launch() { (cd / && "$1" "${@:2}" >"$work/out" 2>"$work/err"); }
check_launcher() {
    local launcher=$1
    launch "$launcher" --version
    [ $? -eq 0 ] && grep -q '^tovrainv [0-9]' "$work/out" || fail "$launcher --version: $(cat "$work/out" "$work/err")"
    launch "$launcher" --help
    [ $? -eq 0 ] && grep -q '^usage: ' "$work/out" && grep -q -- '--dir DIR' "$work/out" ||
        fail "$launcher --help: $(cat "$work/out" "$work/err")"
    launch "$launcher" --bogus
    [ $? -eq 64 ] && grep -q 'unknown option --bogus' "$work/err" || fail "$launcher --bogus: $(cat "$work/err")"
}
check_launcher "$root/bin/tovrainv"

# The tree moved as a whole still works: the launcher finds the files from its own place.
mv "$work/stage" "$work/moved"
root=$work/moved$prefix
files=$root/share/tovrainv
check_launcher "$root/bin/tovrainv"

# An invitation made by the installed tovrainv-make from the installed program.
mkdir "$work/maker"
printf 'page 1\nOUR OWN PARTY\n' >"$work/maker/party.txt"
(cd "$work/maker" && "$root/bin/tovrainv-make" party.txt -o made) >"$work/out" 2>&1 ||
    fail "the installed tovrainv-make: $(cat "$work/out")"
for f in tovrainv.exe tovra.mod; do
    [ -f "$work/maker/made/$f" ] || fail "the installed tovrainv-make wrote no $f"
done
cmp -s <(head -c -133854 "$work/maker/made/tovrainv.exe") <(head -c -133854 "$files/tovrainv.exe") ||
    fail "the made tovrainv.exe is not the installed program with another block"

# What the launcher hands the program: its files' directory as the current one, the
# arguments, and the directory it was started from for screenshots. A stand-in reports them.
cat >"$files/tovrainv.exe" <<'STANDIN'
#!/bin/sh
printf '%s\n' "cwd=$(pwd)" "args=$*" "shots=$TOVRAINV_SCREENSHOT_DIR" "class=$SDL_VIDEO_X11_WMCLASS"
STANDIN
mkdir "$work/caller"
(cd "$work/caller" && "$root/bin/tovrainv" --fullscreen) >"$work/out" 2>&1
expected=$(printf '%s\n' "cwd=$(cd "$files" && pwd)" "args=--fullscreen" \
    "shots=$(cd "$work/caller" && pwd)" "class=$id")
[ "$(cat "$work/out")" = "$expected" ] || fail "the launcher ran the program as: $(cat "$work/out")"
(cd "$work/caller" && TOVRAINV_SCREENSHOT_DIR=/elsewhere "$root/bin/tovrainv") >"$work/out" 2>&1
grep -qx "shots=/elsewhere" "$work/out" || fail "the launcher overrode TOVRAINV_SCREENSHOT_DIR"

# The launcher pointed at the made invitation runs its program there.
cp "$files/tovrainv.exe" "$work/maker/made/tovrainv.exe" # the stand-in, to see how it runs
(cd "$work/caller" && "$root/bin/tovrainv" --dir ../maker/made --fullscreen) >"$work/out" 2>&1
expected=$(printf '%s\n' "cwd=$(cd "$work/maker/made" && pwd)" "args=--fullscreen" \
    "shots=$(cd "$work/caller" && pwd)" "class=$id")
[ "$(cat "$work/out")" = "$expected" ] || fail "tovrainv --dir ran the program as: $(cat "$work/out")"
launch "$root/bin/tovrainv" --dir "$work/nowhere"
[ $? -eq 1 ] && grep -q 'nowhere/tovrainv.exe is missing' "$work/err" ||
    fail "tovrainv --dir without a made invitation: $(cat "$work/err")"

# Without the program it says so and fails.
rm "$files/tovrainv.exe"
launch "$root/bin/tovrainv" --version
[ $? -eq 1 ] && grep -q 'tovrainv.exe is missing' "$work/err" || fail "the launcher without its program: $(cat "$work/err")"

[ $failed -eq 0 ] && echo "PASS: the install under $prefix"
exit $failed
