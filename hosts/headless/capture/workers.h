// The capture tool's recordings (--frames, --video): the show is deterministic, so several
// worker processes run it again beside the tool's own run, each one scaling and encoding
// its share of the frames, while the tool's run writes the trace and the music. At the end
// the tool joins the video's pieces with the music, under a temporary name beside the target
// that becomes the target's only when everything was written. Frames are written in place,
// each one whole; a recording that fails or is interrupted removes all of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "hosts/headless/capture/recorder.h"
#include "hosts/headless/headless_host.h"

struct CaptureRecordingRequest {
    std::string FramesDir, VideoPath;
    int Width = RecordingWidth, Height = RecordingHeight;
    bool Prescaled = false; // --prescale: PNG frames at the whole pre-scale for that area
    FrameRate Rate = RefreshRate;
};

class CaptureRecording {
  public:
    ~CaptureRecording();
    // Called by the tool before its run, before any file is opened: checks that the
    // recordings can be written, makes the work space and starts the workers. Returns 0, or
    // the exit status for a recording that cannot be made (with a message on stderr). In a
    // worker it returns 0 with IsWorker() true and OPTIONS set for the worker's run (its
    // recorder on the hooks, each console line's result the tool's); in the tool it sets
    // OPTIONS' console hook so that the workers follow the tool's run.
    int Start(const CaptureRecordingRequest& request, HeadlessOptions& options);
    // Called by the tool after Start; whether this process is one of the workers.
    bool IsWorker() const { return worker_ >= 0; }
    // Called by the tool after Start; the WAV the video takes its music from when the user asked
    // for none ("" when no video).
    std::string MusicPath() const;
    // Called by the tool's main in a worker after its run: its length and outcome told to
    // the tool, the worker ends; never returns.
    [[noreturn]] void EndWorker(bool recorded, uint64_t refreshes);
    // Called by the tool after its run of REFRESHES refreshes, with the finished WAV AUDIO
    // whose first sample sounds at AUDIO_START microseconds (MUSIC_OK false: the music could
    // not be written, so neither is the video): waits for the workers (with a progress line
    // on a terminal), writes the video under its temporary name. Returns false when a
    // recording could not be written (with a message) or the run was interrupted (without).
    bool Finish(uint64_t refreshes, const std::string& audio, uint64_t audioStart, bool musicOk);
    // Called by the tool once everything is finished and no interrupt came: renames the video
    // into place, and the frames are kept. False (with a message) when the rename failed.
    bool PutInPlace();
    // Called by the tool and on destruction: stops and waits for the workers, and removes
    // everything not put in place: the frames, the pieces, the directories it made.
    void Abandon();

  private:
    // The steps of Start, each returning 0 or Start's exit status.
    int CheckOutputs();
    int MakeWorkspace();
    int ForkWorkers(HeadlessOptions& options);
    // In worker I, after the fork: its share of RECORDING, each console line's result read
    // from RESULTS.
    void BecomeWorker(int i, RecordingOptions& recording, int results, HeadlessOptions& options);
    // Waits for the workers; false when one failed (telling why unless QUIET) or an interrupt
    // came.
    bool WaitForWorkers(uint64_t frames, bool quiet);

    CaptureRecordingRequest request_;
    VideoFormat format_{VideoCodec::H264, true};
    std::string tempDir_, finished_;
    std::vector<std::string> madeDirs_; // for the frames, deepest first
    bool framesStarted_ = false;        // frames may lie in the directory: they are this run's
    int worker_ = -1, workers_ = 0;
    std::vector<pid_t> pids_;
    std::vector<int> resultPipes_, messages_;
    struct Shared* board_ = nullptr;
    uint64_t segmentFrames_ = 0;
    std::chrono::steady_clock::time_point started_;
};
