#!/usr/bin/env bash
# The browser tests: build-web/tovrainv.html in headless Chromium, and in Firefox ESR and
# WebKitGTK, held to the headless recordings of the native build.
#
#   tests/web/run.sh NATIVE_BUILD WEB_BUILD
#
# NATIVE_BUILD holds tovrainv-capture, tovrainv.exe and tovra.mod; WEB_BUILD holds
# tovrainv.html. Pictures of failed comparisons land in WEB_BUILD/web-tests/.
# Exits non-zero when any test fails.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 NATIVE_BUILD WEB_BUILD" >&2
    exit 64
fi
here=$(cd "$(dirname "$0")" && pwd)
native=$(cd "$1" && pwd)
web=$(cd "$2" && pwd)
for f in "$native/tovrainv-capture" "$native/tovrainv.exe" "$native/tovra.mod" "$native/tovrainv-make" \
    "$web/tovrainv.html" "$web/tovrainv-maker.html" "$web/tovrainv-video.js"; do
    [ -e "$f" ] || { echo "$0: $f is missing" >&2; exit 1; }
done
if [ ! -d "$here/node_modules/playwright-core" ]; then
    echo "$0: playwright-core is not installed (run: npm ci --prefix tests/web)" >&2
    exit 1
fi
export TOVRA_NATIVE_BUILD=$native TOVRA_WEB_BUILD=$web
cd "$here"
# Files run side by side, a third of the cores' worth at once (one on a small machine): each
# drives browsers that play the show in real time, and the sound tests measure gaps and leads
# of a few milliseconds, which a machine crowded with browsers would put there itself.
# The longest file, the sound tests, starts first.
concurrency=$(( $(nproc) / 3 ))
[ "$concurrency" -ge 1 ] || concurrency=1
status=0
node --test --test-concurrency="$concurrency" --test-reporter=spec audio.test.js engines.test.js lifecycle.test.js \
    firefox_close.test.js phone.test.js show.test.js events.test.js viewports.test.js picture_check.test.js \
    served.test.js paths.test.js worklet.test.js audio_lifecycle.test.js page_parts.test.js weight.test.js \
    verdict.test.js stops.test.js maker.test.js maker_show.test.js \
    </dev/null || status=$?
# The videos made in a page keep every core busy encoding as fast as they can: they run
# after the others, never beside the sound tests, and one file at a time.
node --test --test-concurrency=1 --test-reporter=spec video.test.js maker_video.test.js </dev/null || status=$?
exit $status
