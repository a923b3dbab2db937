#!/usr/bin/env bash
# The program as a user meets it: tovrainv.exe in a virtual X server, keys typed with
# xdotool, the window read back with xwd. Each state the user waits at (the dialogue, the
# title zoom, a text page, the closing line) must show what the headless host recorded for
# the same keys, compared at 160x120 grey so scaling and filtering do not matter. The X server
# runs without a window manager, as at a kiosk or a party-place projector: Alt+Enter and back
# on the dialogue and on a text page must show the whole picture at each size. The window
# must carry its icon. A second run starts in fullscreen, answers yes, plays the module into
# SDL's disk audio driver and checks it is not silent; a third finds no sound device, and a
# fullscreen request there goes to a window manager that is no longer running. Two more run
# where the program's files are not: the stop's message must show on the window's text
# screen and stay there until a key, or the window's close, ends it with the stop's status.
#
#   window_e2e.sh BUILD_DIR SHOT_COMPARE
#
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb, xdotool, xwd, xwininfo or xprop). The window
# shots stay in BUILD_DIR/e2e/ as e2e-*.png.
set -u

build=$(cd "$1" && pwd)
compare=$2
work=$build/e2e
for tool in Xvfb xdotool xwd xwininfo xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
for f in tovrainv.exe tovrainv-capture tovra.mod; do
    [ -e "$build/$f" ] || { echo "FAIL: $build/$f is missing"; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- the X server: a free display chosen by Xvfb itself ---------------------------------
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
screen=1280x1024
Xvfb -displayfd 3 -screen 0 ${screen}x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$(head -n1 "$work/display")
echo "X server on $DISPLAY"

# --- the headless reference of a key script ------------------------------------------------
# reference NAME KEYS: frames and trace of the capture tool for KEYS in $work/NAME/.
reference() {
    local name=$1 keys=$2
    mkdir -p "$work/$name/frames"
    (cd "$build" && ./tovrainv-capture --keys "$keys" --frames "$work/$name/frames" \
        --trace "$work/$name/trace" >"$work/$name/capture.out" 2>&1)
    local status=$?
    [ $status -eq 0 ] || fail "$name: the capture tool ended with status $status"
}
# frame_at_key NAME K: number of the frame on screen when key read K (1-based) began.
frame_at_key() {
    awk -v k="$2" '$2 == "refresh" { last = $3 } $2 == "key" { if (++n == k) { print last; exit } }' \
        "$work/$1/trace"
}
# frame_at_wait NAME MS: the frame on screen when the first wait of MS began.
frame_at_wait() {
    awk -v ms="$2" '$2 == "refresh" { last = $3 } $2 == "wait" && $3 == ms { print last; exit }' \
        "$work/$1/trace"
}
last_frame() {
    awk '$2 == "refresh" { last = $3 } END { print last }' "$work/$1/trace"
}
# all_thumbs NAME: thumbnails of every frame of run NAME, in order, into $work/NAME.t.
all_thumbs() {
    local count
    count=$(last_frame "$1")
    local files=()
    for n in $(seq "$count"); do
        files+=("$(printf '%s/%s/frames/%06d.png' "$work" "$1" "$n")")
    done
    "$compare" thumbs "$work/$1.t" "${files[@]}" || fail "thumbnails of run $1"
}

# --- the window ----------------------------------------------------------------------------
window=
# start_program NAME [VAR=VALUE...] [-- OPTION...]
start_program() {
    local name=$1
    shift
    local vars=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        vars+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    (cd "${run_in:-$build}" && exec env "${vars[@]}" "$build/tovrainv.exe" "$@" \
        >"$work/$name.stdout" 2>"$work/$name.stderr") &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^tovrainv$' 2>/dev/null | head -n1)
    if [ -z "$window" ]; then
        fail "$name: no window appeared"
        cat "$work/$name.stderr"
        return 1
    fi
    xdotool windowfocus --sync "$window" 2>/dev/null
    return 0
}
press() {
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key --delay 30 "$@"
}
# await SHOTNAME SECONDS RUN FIRST [LAST] [MINCONTRAST] [MAXDIST]: polls the window until the
# recorded frame of RUN nearest to what it shows is one of FIRST..LAST, and close (see
# shot_compare); keeps that shot as e2e-SHOTNAME.png. The window scales exactly as the
# recordings do, so a shown picture is its frame to within rounding.
await() {
    local shot=$1 seconds=$2 run=$3 first=$4 last=${5:-$4} contrast=${6:-1} maxdist=${7:-0.5}
    local deadline=$((SECONDS + seconds)) result=""
    while [ $SECONDS -lt $deadline ]; do
        if xwd -silent -id "$window" -out "$work/$shot.xwd" 2>/dev/null; then
            result=$("$compare" match "$work/$shot.xwd" "$maxdist" "$contrast" "$work/$run.t" \
                "$first" "$last")
            if [ $? -eq 0 ]; then
                "$compare" topng "$work/$shot.xwd" "$work/e2e-$shot.png"
                rm -f "$work/$shot.xwd"
                echo "$shot: $result"
                return 0
            fi
        fi
        sleep 0.1
    done
    fail "$shot: the window never showed it within ${seconds}s (last: $result)"
    [ -e "$work/$shot.xwd" ] && "$compare" topng "$work/$shot.xwd" "$work/e2e-$shot-last.png"
    return 1
}
# finish NAME: the program must end by itself with status 0 (it holds the last picture up to
# three seconds, so a key ends it at once).
finish() {
    local name=$1
    press space
    for _ in $(seq 100); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "$name: the program did not end"
        kill "$program_pid"
    fi
    wait "$program_pid"
    local status=$?
    program_pid=
    [ $status -eq 0 ] || fail "$name: exit status $status"
}
# await_closing SHOTNAME RUN: the closing line in text mode, as the recording's last frame
# shows it. Where that frame is still the empty text screen (the closing line written but no
# refresh taken before the capture ended), there is no picture to hold the window to: then it
# must show text (grey contrast 3 or more) once the closing line is on standard output.
await_closing() {
    local shot=$1 run=$2 n
    n=$(last_frame "$run")
    local last_png
    last_png=$(printf '%s/%s/frames/%06d.png' "$work" "$run" "$n")
    if ! "$compare" match "$last_png" 255 3 "$work/$run.t" 1 "$n" >/dev/null; then
        echo "NOTE: the recording of $run ends without showing the closing line; the window's is checked for text only"
        for _ in $(seq 400); do
            grep -qF 'Really sorry' "$work/$run.stdout" && break
            sleep 0.1
        done
        await "$shot" 3 "$run" 1 "$n" 3 255
    else
        await "$shot" 40 "$run" "$n"
    fi
}
# geometry: the window's size and place as the X server has them, WxH+X+Y.
geometry() {
    xwininfo -id "$window" 2>/dev/null | awk '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } /Width:/ { w = $2 } /Height:/ { h = $2 }
        END { printf "%sx%s+%s+%s", w, h, x, y }'
}
# await_geometry WHAT WANT: the window must take the geometry WANT within five seconds.
await_geometry() {
    local what=$1 want=$2 got=""
    for _ in $(seq 50); do
        got=$(geometry)
        [ "$got" = "$want" ] && { echo "$what: window $got"; return 0; }
        sleep 0.1
    done
    fail "$what: the window is $got, not $want"
    return 1
}
# fullscreen_and_back SHOTNAME RUN FRAME: Alt+Enter must make the window cover the screen and
# show frame FRAME of RUN whole there; Alt+Enter again must give the window its old place and
# size back, with the whole picture in it.
fullscreen_and_back() {
    local shot=$1 run=$2 frame=$3 before
    before=$(geometry)
    press alt+Return
    await_geometry "$shot fullscreen" "$screen+0+0"
    await "$shot-fullscreen" 10 "$run" "$frame"
    press alt+Return
    await_geometry "$shot back" "$before"
    await "$shot-back" 10 "$run" "$frame"
}
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$program_pid/stat" 2>/dev/null || echo 0
}

# --- run 1: no music; the dialogue, the title, two pages, the closing line ------------------
reference quiet "n,space,esc"
dialogue=$(frame_at_key quiet 1)
page1=$(frame_at_key quiet 2)
page2=$(frame_at_key quiet 3)
reveal=$(frame_at_wait quiet 2500)
closing=$(last_frame quiet)
# The title zoom: every frame between the key and the picture reveal's still.
title_first=$((dialogue + 1))
title_last=$(awk '$2 == "refresh" { last = $3 } $2 == "mode" { if (++n == 2) { print last; exit } }' \
    "$work/quiet/trace")
echo "reference frames: dialogue $dialogue, title $title_first..$title_last, reveal $reveal," \
    "page 1 $page1, page 2 $page2, closing $closing"
all_thumbs quiet

if start_program quiet SDL_AUDIODRIVER=dummy; then
    await dialogue 15 quiet "$dialogue"
    # The icon, drawn from the title's "97", for task bars and window switchers.
    icon=$(xprop -id "$window" _NET_WM_ICON 2>/dev/null | head -n2)
    case $icon in
    *"Icon (64 x 64)"*) echo "icon: _NET_WM_ICON holds a 64x64 icon" ;;
    *) fail "the window has no 64x64 _NET_WM_ICON (xprop: ${icon:-nothing})" ;;
    esac
    fullscreen_and_back dialogue quiet "$dialogue"
    press n
    # A zoom step is up for a refresh or two: any title frame with a sprite on it counts.
    await title 30 quiet "$title_first" "$title_last" 6
    await reveal 40 quiet "$reveal"
    await page1 60 quiet "$page1"
    # Waiting on a page costs next to nothing: the process's CPU over five seconds.
    before=$(cpu_ticks)
    sleep 5
    after=$(cpu_ticks)
    echo "cpu while waiting on a page: $(( (after - before) * 100 / $(getconf CLK_TCK) / 5 ))% of one core"
    # A static graphics page: nothing refreshes it, so only the window redraws it at a new size.
    fullscreen_and_back page1 quiet "$page1"
    press space
    await page2 30 quiet "$page2"
    press Escape
    await_closing closing quiet
    finish quiet
    grep -qxF "Party Invitation by Brastel." "$work/quiet.stdout" || fail "quiet: no title line on stdout"
    tail -n1 "$work/quiet.stdout" | grep -qxF 'Really sorry about the GUS player.I couldn`t finish it. <:-(' ||
        fail "quiet: the closing line is not the last line on stdout"
fi

# --- run 2: music through the disk audio driver ----------------------------------------------
reference music "y,5,esc"
menu=$(frame_at_key music 2)
mpage1=$(frame_at_key music 3)
mclosing=$(last_frame music)
mdialogue=$(frame_at_key music 1)
mtitle_first=$((menu + 1))
mtitle_last=$(awk '$2 == "refresh" { last = $3 } $2 == "mode" { if (++n == 2) { print last; exit } }' \
    "$work/music/trace")
all_thumbs music

if start_program music SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/music.raw" -- --fullscreen; then
    await_geometry "--fullscreen" "$screen+0+0"
    start_ticks=$(cpu_ticks)
    start_time=$(date +%s.%N)
    await music-dialogue 15 music "$mdialogue"
    press y
    await menu 15 music "$menu"
    press 5
    await music-page1 60 music "$mpage1"
    press Escape
    await_closing music-closing music
    end_ticks=$(cpu_ticks)
    end_time=$(date +%s.%N)
    echo "cpu over the show with music: $(awk -v t="$((end_ticks - start_ticks))" -v hz="$(getconf CLK_TCK)" \
        -v a="$start_time" -v b="$end_time" 'BEGIN { printf "%.1f", 100 * t / hz / (b - a) }')% of one core"
    finish music
    # 22 kHz 16-bit stereo as the player opened it; a module that plays has peaks far above this.
    "$compare" pcm "$work/music.raw" 2000 || fail "music: the disk audio file is silent"
fi

# --- run 3: no sound device; the show goes on silent and says so in one line -----------------
# The sound library finds no device (an empty configuration) and says so on its way; only the
# program's own line may reach stderr. Before it, a window manager that has gone away but
# left its marks on the root window: a fullscreen request nobody answers must end with the
# window covering the screen itself.
: >"$work/no-sound.conf"
if start_program silent SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH="$work/no-sound.conf"; then
    await silent-dialogue 15 music "$mdialogue"
    xprop -root -f _NET_SUPPORTING_WM_CHECK 32c -set _NET_SUPPORTING_WM_CHECK 1
    xprop -root -f _NET_SUPPORTED 32a -set _NET_SUPPORTED _NET_WM_STATE_FULLSCREEN
    fullscreen_and_back stale-manager music "$mdialogue"
    xprop -root -remove _NET_SUPPORTING_WM_CHECK
    xprop -root -remove _NET_SUPPORTED
    press y
    await silent-menu 15 music "$menu"
    press 5
    # The title zoom follows at the pace of the yes answer; the program must not have ended.
    await silent-title 30 music "$mtitle_first" "$mtitle_last" 6
    said=$(grep -c 'no sound device' "$work/silent.stderr")
    [ "$said" -eq 1 ] || fail "silent: 'no sound device' said $said times on stderr, not once"
    lines=$(wc -l <"$work/silent.stderr")
    [ "$lines" -eq 1 ] || { fail "silent: stderr holds $lines lines, not one"; cat "$work/silent.stderr"; }
    grep -m1 'no sound device' "$work/silent.stderr"
    # SDL takes a termination signal as a request to quit: the program ends cleanly.
    kill -TERM "$program_pid"
    wait "$program_pid"
    status=$?
    program_pid=
    [ $status -eq 0 ] || fail "silent: exit status $status after SIGTERM"
fi

# --- runs 4 and 5: started where its files are not; the stop stays on the screen --------------
# await_stop NAME: the stop's message on stderr, then on the window's text screen (text, not
# the picture the stop came in), and the window still open two seconds later.
await_stop() {
    local name=$1
    local looked="tovrainv.exe was looked for in $work/elsewhere .*cd build && ./tovrainv.exe"
    for _ in $(seq 150); do
        grep -q "$looked" "$work/$name.stderr" && break
        sleep 0.1
    done
    grep -q '^Runtime error 002 at ' "$work/$name.stderr" || fail "$name: no stop message on stderr"
    grep -q "$looked" "$work/$name.stderr" || fail "$name: no line says which file was looked for where"
    # Without the message the screen would stay black: any picture with text will do.
    await "$name-message" 10 music 1 "$(last_frame music)" 3 255
    sleep 2
    kill -0 "$program_pid" 2>/dev/null || fail "$name: the window did not wait after the stop"
}
# ended_with NAME STATUS: the program must end within five seconds with STATUS.
ended_with() {
    local name=$1 want=$2
    for _ in $(seq 50); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$program_pid" 2>/dev/null && { fail "$name: the program did not end"; kill -9 "$program_pid"; }
    wait "$program_pid"
    local status=$?
    program_pid=
    [ $status -eq "$want" ] || fail "$name: exit status $status, not $want"
}
mkdir -p "$work/elsewhere"
run_in=$work/elsewhere
if start_program stop-key SDL_AUDIODRIVER=dummy; then
    press n
    await_stop stop-key
    # Ctrl+F5 is a screenshot, as PrtScr is, and no key for the program: the wait goes on.
    press ctrl+F5
    for _ in $(seq 50); do
        [ -e "$work/elsewhere/tovrainv-0001.png" ] && break
        sleep 0.1
    done
    [ -e "$work/elsewhere/tovrainv-0001.png" ] || fail "stop-key: Ctrl+F5 saved no screenshot"
    kill -0 "$program_pid" 2>/dev/null || fail "stop-key: Ctrl+F5 ended the wait"
    press space
    ended_with stop-key 2
fi
# SDL takes a termination signal as the window's close: the stop's status stands.
if start_program stop-close SDL_AUDIODRIVER=dummy; then
    press n
    await_stop stop-close
    kill -TERM "$program_pid"
    ended_with stop-close 2
fi
run_in=

if [ $failures -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "window end-to-end: all states matched"
exit 0
