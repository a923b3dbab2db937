#!/usr/bin/env bash
# Makes the README's pictures of the show from the capture tool: five stills and an animated
# preview of the title zoom. The moments are chosen from the run's trace (key reads, waits,
# mode sets, the zoom-path table the program reads), so they follow the content when it
# changes; the pictures are the capture tool's own PNGs, copied unchanged, and the animation
# is made of them.
#
#   tools/readme_pictures.sh [BUILD_DIR [OUT_DIR]]    (defaults: build, docs)
#
# The same build gives the same bytes: the run is deterministic, and ffmpeg encodes the
# animation on one thread without timestamps or metadata.
set -euo pipefail

fail() {
    echo "readme_pictures: $1" >&2
    exit "${2:-1}"
}
if [ $# -gt 2 ] || [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
    echo "usage: tools/readme_pictures.sh [BUILD_DIR [OUT_DIR]]  (defaults: build, docs)" >&2
    exit 64
fi
[ -d "${1:-build}" ] || fail "no build directory ${1:-build}" 66
build=$(cd "${1:-build}" && pwd)
capture=$build/tovrainv-capture
for f in "$capture" "$build/tovrainv.exe" "$build/tovra.mod"; do
    [ -e "$f" ] || fail "$f is missing: build first (make build)" 66
done
command -v ffmpeg >/dev/null || fail "ffmpeg is missing (tools/install-deps.sh installs it)" 69
mkdir -p "${2:-docs}"
out=$(cd "${2:-docs}" && pwd)

keys='y,5,space*5,esc' # the whole show with music, the pages turned with Space, Esc on the last
size=640x480           # stills and animation, 4:3
anim_fps=25            # the animation samples the picture on screen 25 times a second
title_sprite=2         # the still of the title zoom shows the second of the title sprites
# The title zoom draws on the 320x100 screen; the still shows its sprite at the largest step
# that still fits on it whole.
screen_w=320
screen_h=100

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_capture() {
    (cd "$build" && "$capture" --keys "$keys" "$@") >/dev/null ||
        fail "tovrainv-capture $* failed (status $?)"
}


# The trace names the moments. Each traced action is answered by the first refresh after the
# action that follows it: the first picture that shows what the program had drawn by then (a
# palette upload may itself wait for the refresh that still shows the palette before it).
run_capture --trace "$work/trace.txt"
awk -v fps="$anim_fps" '
    $2 == "vram" { next }
    $2 == "refresh" {
        shown[$3] = $1
        last = $3
        for (; answered < queued; ++answered) at[queue[answered + 1]] = $3
        next
    }
    {
        if (upload != "") queue[++queued] = upload
        upload = ""
    }
    $2 == "wait" {
        ++waits
        wait_time[waits] = $1
        queue[++queued] = "w" waits
        # A zoom is a run of waits of one length with nothing but refreshes between them, one
        # wait before each step.
        if (after_wait && $3 == wait_ms) {
            ++run_len[runs]
        } else {
            run_start[++runs] = waits
            run_len[runs] = 1
            run_mode[runs] = modes
        }
        wait_ms = $3
        after_wait = 1
        # The white fade of the reveal ends with the long look at the picture.
        if (modes == 2 && $3 >= 1000 && !fade_end) fade_end = uploads
        next
    }
    { after_wait = 0 }
    $2 == "mode" { ++modes }
    $2 == "key" && modes == 0 { dialogue = last } # the last key of the dialogue: the rate menu
    $2 == "key" && modes > 0 && !page1 { page1 = last } # the first page, waiting for its key
    $2 == "upload" {
        upload = "u" ++uploads
        if (modes == 2 && !fade_start) fade_start = uploads # the white palette of the reveal
    }
    # In the title scene (the first graphics mode): where each read lay in the file, by the
    # number of waits before it, and when the file was opened.
    $2 == "file" && $3 == "seek" { pos = $4 }
    $2 == "file" && $3 == "read" && modes == 1 {
        read_pos[waits + 0] = pos
        read_bytes[waits + 0] = $5
        pos += $5
    }
    $2 == "file" && $3 == "open" && modes == 1 {
        open_time[++opens] = $1
        open_wait[opens] = waits + 0
    }
    $2 == "exit" { closing = last }
    END {
        for (k = 1; k <= runs; ++k)
            if (run_mode[k] == 1 && run_len[k] >= 2) zoom[++zooms] = k
        if (!zooms || !dialogue || !page1 || !closing || !fade_start || !fade_end) exit 1
        steps = run_len[zoom[1]]
        first = run_start[zoom[1]]
        zoomed = run_start[zoom[zooms]] + steps - 1
        # The zoom-path table: the last read before the first step.
        for (w = first - 1; w >= 0 && !(w in read_pos); --w) {}
        # The title zoom ends where the reveal opens the file for its picture.
        for (o = 1; o <= opens && open_wait[o] < zoomed; ++o) {}
        if (w < 0 || o > opens) exit 1
        print "dialogue", dialogue
        print "page1", page1
        print "closing", closing
        # The picture reveal three quarters of the way out of the white flash.
        print "reveal", at["u" (fade_start + int(3 * (fade_end - fade_start) / 4))]
        print "table", read_pos[w], read_bytes[w], zooms, steps
        for (z = 1; z <= zooms; ++z) {
            if (run_len[zoom[z]] != steps) exit 1
            for (s = 1; s <= steps; ++s) print "step", z, s, at["w" (run_start[zoom[z]] + s)]
        }
        # The animation: the picture on screen at each of its instants, from the first step.
        r = 1
        for (j = 0; (t = wait_time[first] + int(j * 1000000 / fps)) < open_time[o]; ++j) {
            while (r < last && shown[r + 1] <= t) ++r
            print "anim", r
        }
    }' "$work/trace.txt" >"$work/moments.txt" ||
    fail "the trace does not show the moments of the show it should"

# The title still: the largest step of its sprite that fits the screen whole, from the table
# the program read (records of four 16-bit little-endian numbers, x1 y1 x2 y2).
read -r _ table_pos table_bytes sprites steps < <(grep '^table ' "$work/moments.txt")
[ "$title_sprite" -le "$sprites" ] || fail "the title zooms $sprites sprites, not $title_sprite"
[ "$table_bytes" -ge $((8 * sprites * steps)) ] ||
    fail "the title read a zoom-path table of $table_bytes bytes for $sprites zooms of $steps steps"
title=$(od -An -v -j "$table_pos" -N "$table_bytes" -t d2 -w8 --endian=little \
    "$build/tovrainv.exe" |
    awk -v sprite="$title_sprite" -v steps="$steps" -v w="$screen_w" -v h="$screen_h" '
        NR > (sprite - 1) * steps && NR <= sprite * steps && $3 - $1 <= w && $4 - $2 <= h {
            best = NR - (sprite - 1) * steps
        }
        END { if (best) print best }')
[ -n "$title" ] || fail "title sprite $title_sprite never fits the screen whole"
title_refresh=$(awk -v z="$title_sprite" -v s="$title" \
    '$1 == "step" && $2 == z && $3 == s { print $4 }' "$work/moments.txt")

# The pictures: every refresh at the chosen size, of which the moments are copied.
run_capture --frames "$work/frames" --size "$size"
frame() { printf '%s/frames/%06d.png' "$work" "$1"; }
mkdir "$work/out"
still() { cp "$(frame "$2")" "$work/out/$1.png"; }
moment() { awk -v name="$1" '$1 == name { print $2 }' "$work/moments.txt"; }
still dialogue "$(moment dialogue)"
still title-sprite "$title_refresh"
still reveal "$(moment reveal)"
still planar-page1 "$(moment page1)"
still closing-line "$(moment closing)"

# The animation: an APNG (a PNG that browsers and forges play), looping, from the sampled
# refreshes. One thread, no metadata, bit-exact muxing: the same frames give the same bytes.
mkdir "$work/anim"
n=0
while read -r r; do
    n=$((n + 1))
    ln -s "$(frame "$r")" "$work/anim/$(printf %05d "$n").png"
done < <(awk '$1 == "anim" { print $2 }' "$work/moments.txt")
ffmpeg -nostdin -v error -threads 1 -framerate "$anim_fps" -i "$work/anim/%05d.png" \
    -threads 1 -c:v apng -pred mixed -plays 0 -f apng \
    -map_metadata -1 -fflags +bitexact -flags +bitexact "$work/out/title-zoom.png" ||
    fail "ffmpeg could not encode the animation"

made=("$work"/out/*.png)
mv -f "${made[@]}" "$out/"
echo "readme_pictures: ${#made[@]} pictures in $out ($n frames of animation)" >&2
