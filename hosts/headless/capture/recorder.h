// The capture tool's recordings of a headless run: PNG frames and the pieces of a video, at
// one size and frame rate for the whole run, made on the host's hooks (frame_times.h says
// which refresh each frame shows).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hosts/common/frame_scale.h"
#include "hosts/headless/capture/frame_times.h"
#include "hosts/headless/capture/video.h"
#include "hosts/headless/headless_host.h"

struct RecordingOptions {
    int Width = RecordingWidth, Height = RecordingHeight; // letterboxed when not 4:3
    // Frames hold each picture at the whole pre-scale for a Width x Height area (what a
    // surface holds that the browser's compositor stretches onto the 4:3 rectangle), each at
    // its own size, not scaled to Width x Height. PNG frames only.
    bool Prescaled = false;
    FrameRate Rate = RefreshRate;
    std::string FramesDir;  // PNG of frame K as DIR/(K+1, six digits).png ("" = none)
    std::string SegmentDir; // video pieces as DIR/seg-NNNNNN.nut ("" = none)
    VideoFormat Format{VideoCodec::H264, true};
    uint64_t SegmentFrames = 0; // frames a piece (0: a default of about two seconds)
    // This recorder writes the frames of the pieces J with J % SHARES == SHARE, so that
    // several runs of the same show share the work.
    int Share = 0, Shares = 1;
    std::string VideoName;                    // the video as the user named it, for messages
    int ErrorFd = 2;                          // where messages go
    std::atomic<uint64_t>* Written = nullptr; // counts the frames written, when set
};

// Called by the recorder and the workers; the frames a piece of the video holds under OPTIONS.
uint64_t SegmentLength(const RecordingOptions& options);
// Called by the recorder and the workers; DIR/seg-NNNNNN.nut, the file of piece J.
std::string SegmentPath(const std::string& dir, uint64_t j);

// Called by the workers and the tests before a run: sets HOOKS' Refresh and End to record
// the run as OPTIONS say (nothing when it names neither frames nor pieces). False (with a
// message) when the frames' directory cannot be written.
bool RecorderStart(const RecordingOptions& options, HeadlessHooks& hooks);
