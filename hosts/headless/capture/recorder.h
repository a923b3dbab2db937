// The recordings of a headless run: PNG frames and the pieces of a video, at one size and
// frame rate for the whole run. Output frame K shows the picture on screen K / RATE seconds
// after the first refresh; at the refresh rate that is refresh K + 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "hosts/common/frame_scale.h"
#include "hosts/headless/capture/video.h"
#include "machine/monitor.h"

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

// Refreshes the video holds the last picture for at its end: about a second.
constexpr uint64_t HoldRefreshes = 70;

// Called by the recorder and the tool; the output frames at RATE that show refreshes 1 .. N:
// frame K shows the refresh 1 + floor(K * RefreshRate / RATE), so this is
// ceil(N * RATE / RefreshRate).
uint64_t FramesUpTo(uint64_t refreshes, FrameRate rate);
// Called by the recorder and the tool; the frames a piece of the video holds under OPTIONS.
uint64_t SegmentLength(const RecordingOptions& options);
// Called by the recorder and the tool; DIR/seg-NNNNNN.nut, the file of piece J.
std::string SegmentPath(const std::string& dir, uint64_t j);

// Called by the headless host before a run; false (with a message) when nothing can be
// written.
bool RecorderStart(const RecordingOptions& options);
// Called by the host at refresh N, before it is marked shown; CHANGED is false when nothing
// changed since refresh N - 1.
void RecorderRefresh(uint64_t n, bool changed);
// Called by the host at the end of a run of REFRESHES refreshes: the video's last frames hold
// the picture the program drew last. Returns false when something could not be written.
bool RecorderFinish(uint64_t refreshes);
// Called by the host on a reset: stops everything and removes unfinished pieces.
void RecorderAbandon();
