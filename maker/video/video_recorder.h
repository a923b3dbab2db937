// The recorder of the video made in a page: every output frame the headless host's
// refreshes show, made as the capture tool makes its video's frames, handed to the page's
// encoder.
#pragma once

#include "hosts/headless/capture/frame_times.h"
#include "hosts/headless/headless_host.h"

// Called by the video's run before it powers on: sets HOOKS' Refresh and End to hand the run's
// frames, WIDTH x HEIGHT (even) at RATE, to the encoder, the last picture held for
// HoldRefreshes at the end. A refresh throws ProgramEnd{VideoStopped} when the page stops the
// run; the End hook returns false then.
void VideoRecorderStart(int width, int height, FrameRate rate, HeadlessHooks& hooks);
