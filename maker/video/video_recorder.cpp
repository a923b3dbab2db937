// The page's recorder on the headless host's hooks: the capture tool's picture (the same
// scaling, the same YUV), made once and handed on again for as long as the screen does not
// change; the encoder's queue is let drain whenever it has grown.
#include "maker/video/video_recorder.h"

#include <cstdint>

#include <emscripten.h>

#include "hosts/headless/capture/frame_picture.h"
#include "machine/runtime.h"
#include "maker/video/video_run.h"

// Hands frame K (WIDTH x HEIGHT YUV 4:2:0 at YUV; SAME when it is the frame handed last
// again) to the encoder. Returns 0 to go on, 1 when the encoder's queue should drain first,
// 2 when the run is to stop (cancelled, or the encoder failed).
EM_JS(int, video_frame, (double k, const uint8_t* yuv, int width, int height, int same),
      { return TovraVideoWorker.frame(k, yuv, width, height, same); });
// Waits until the encoder's queue has drained; returns 2 when the run is to stop, 0 else.
EM_ASYNC_JS(int, video_drain, (), { return await TovraVideoWorker.drain(); });

namespace {

struct VideoRecorder {
    bool Active = false; // the hooks outlive the run they were set for
    int Width = 0, Height = 0;
    FrameRate Rate = RefreshRate;
    FramePicture Frame;
    uint64_t Handed = 0; // the version of the picture handed on last (0: none yet)
};

VideoRecorder Rec;

void Emit(const HeadlessRefresh& refresh, uint64_t k) {
    Rec.Frame.Take(refresh);
    bool same = Rec.Frame.Version() == Rec.Handed;
    int answer = video_frame(static_cast<double>(k), Rec.Frame.Yuv().data(), Rec.Width, Rec.Height,
                             same ? 1 : 0);
    Rec.Handed = Rec.Frame.Version();
    if (answer == 1) {
        answer = video_drain();
    }
    if (answer == 2) {
        // The program goes no further; the run's caller tells why.
        throw ProgramEnd{VideoStopped};
    }
}

void Refresh(const HeadlessRefresh& refresh) {
    if (!Rec.Active) {
        return;
    }
    Rec.Frame.Note(refresh);
    uint64_t last = FramesUpTo(refresh.N, Rec.Rate);
    for (uint64_t k = FramesUpTo(refresh.N - 1, Rec.Rate); k < last; ++k) {
        Emit(refresh, k);
    }
}

bool End(const HeadlessRefresh& last) {
    if (!Rec.Active) {
        return true;
    }
    // What the program drew last shows at the next refresh and stays on the screen, as the
    // capture tool's video holds it.
    Rec.Frame.Note(last);
    bool ok = true;
    try {
        uint64_t end = FramesUpTo(last.N + HoldRefreshes, Rec.Rate);
        for (uint64_t k = FramesUpTo(last.N, Rec.Rate); k < end; ++k) {
            Emit(last, k);
        }
    } catch (const ProgramEnd&) {
        ok = false;
    }
    Rec = VideoRecorder{};
    return ok;
}

} // namespace

void VideoRecorderStart(int width, int height, FrameRate rate, HeadlessHooks& hooks) {
    Rec = VideoRecorder{};
    Rec.Width = width;
    Rec.Height = height;
    Rec.Rate = rate;
    Rec.Frame.Reset(width, height, false, true);
    Rec.Active = true;
    hooks.Refresh = Refresh;
    hooks.End = End;
}
