#!/usr/bin/env bash
# `make install` into a staging directory (DESTDIR) under a prefix of its own: every file in
# its place, the launcher working from any directory and after the tree is moved, the
# installed programs stripped but whole (the capture tool reading the installed program's
# block), the desktop entry and the AppStream description passing their validators, the
# manual pages readable, and each page installed exactly when the web build made it.
#   tests/install_check.sh BUILD_DIR WEB_PAGE
set -u
build=$(cd "$1" && pwd)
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
files=$root/lib/tovrainv
pages=$root/share/tovrainv

for f in bin/tovrainv bin/tovrainv-capture lib/tovrainv/tovrainv.exe lib/tovrainv/tovra.mod \
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/64x64/apps/$id.png \
    share/man/man6/tovrainv.6.gz share/man/man1/tovrainv-capture.1.gz; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
for f in bin/tovrainv bin/tovrainv-capture; do
    [ -x "$root/$f" ] || fail "$f is not executable"
done
cmp -s "$build/tovra.mod" "$files/tovra.mod" || fail "the installed tovra.mod is not the built one"
grep -q "<release version=\"$("$build/tovrainv-capture" --version | cut -d' ' -f2)\"" \
    "$root/share/metainfo/$id.metainfo.xml" || fail "the AppStream description names another version"

# The maker's command and its manual page come together, once the project builds it.
if [ -x "$build/tovrainv-make" ]; then
    [ -x "$root/bin/tovrainv-make" ] || fail "bin/tovrainv-make is not installed"
    [ -f "$root/share/man/man1/tovrainv-make.1.gz" ] || fail "the manual page of tovrainv-make is not installed"
else
    [ ! -e "$root/share/man/man1/tovrainv-make.1.gz" ] ||
        fail "the manual page of tovrainv-make is installed without its command"
fi

# The manual pages: man reads them without a warning.
for f in "$root"/share/man/man*/*.gz; do
    if ! out=$(man --warnings -l "$f" 2>&1 >/dev/null) || [ -n "$out" ]; then
        fail "man $f: $out"
    fi
done

# The pages: each installed as built, or left out; without the invitation's page the install
# says how to add it.
for name in tovrainv.html tovrainv-maker.html; do
    built=$(dirname "$page")/$name
    if [ -f "$built" ]; then
        cmp -s "$built" "$pages/$name" || fail "the installed $name is not $built"
    else
        [ ! -e "$pages/$name" ] || fail "a $name is installed though none is built"
    fi
done
if [ ! -f "$page" ]; then
    grep -q "make web" "$work/install.log" || fail "the install does not say how to add the page"
fi

# Icons: PNGs of 32 and 64 pixels square (the width and height in the IHDR chunk).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'; }
for size in 32 64; do
    got=$(png_size "$root/share/icons/hicolor/${size}x${size}/apps/$id.png")
    [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done

# The programs: stripped of debug info, the program with the resource block whole at its end.
for f in "$files/tovrainv.exe" "$root/bin/tovrainv-capture"; do
    if readelf -S "$f" | grep -q '\.debug_'; then
        fail "the installed $f carries debug info"
    fi
done
block=$build/data/block.bin
if ! cmp -s <(tail -c "$(stat -c %s "$block")" "$files/tovrainv.exe") "$block"; then
    fail "the installed tovrainv.exe does not end with the resource block"
fi

# The installed capture tool, run where the installed program lies, reads its block where it
# is: the show's trace is the build's own but for the seek positions into the file.
show() { (cd "$1" && "$2" --keys n,space*5,esc --trace "$3" >/dev/null 2>&1); }
if show "$build" "$build/tovrainv-capture" "$work/built.trace" &&
    show "$files" "$root/bin/tovrainv-capture" "$work/installed.trace"; then
    cmp -s <(grep -v ' file seek ' "$work/built.trace") <(grep -v ' file seek ' "$work/installed.trace") ||
        fail "the installed tovrainv-capture's show differs from the build's"
else
    fail "the installed tovrainv-capture did not run the show"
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
files=$root/lib/tovrainv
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
