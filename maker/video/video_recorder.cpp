// The recorder of the video made in a page: every output frame the headless host's
// refreshes show is scaled as the capture tool scales it, turned into the same YUV, and
// handed to the page's encoder. The picture is made once and handed on again for as long as
// the screen does not change; the encoder's queue is let drain whenever it has grown.
#include <cstdint>
#include <vector>

#include <emscripten.h>

#include "hosts/common/frame_scale.h"
#include "hosts/headless/capture/recorder.h"
#include "hosts/headless/capture/video_yuv.h"
#include "machine/monitor.h"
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
    bool Active = false;
    RecordingOptions Options;
    std::vector<uint8_t> Rgb, Yuv;
    bool Have = false, Dirty = true, Text = false;
    bool Handed = false; // the frame in Yuv has been handed on since it was made
};

VideoRecorder Rec;

void TakePicture() {
    if (Rec.Have && !Rec.Dirty && !Rec.Text) {
        return;
    }
    const Picture& picture = MonitorPicture();
    // The text mode's cursor and blinking characters change the picture without a write.
    Rec.Text = picture.Width == 720;
    ScaleFrame(picture, Rec.Options.Width, Rec.Options.Height, PixelFormat::Rgb24, Rec.Rgb.data());
    RgbToYuv420(Rec.Rgb.data(), Rec.Options.Width, Rec.Options.Height, Rec.Yuv.data());
    Rec.Have = true;
    Rec.Dirty = false;
    Rec.Handed = false;
}

void Emit(uint64_t k) {
    bool same = Rec.Have && !Rec.Dirty && !Rec.Text && Rec.Handed;
    TakePicture();
    int answer = video_frame(static_cast<double>(k), Rec.Yuv.data(), Rec.Options.Width,
                             Rec.Options.Height, same ? 1 : 0);
    Rec.Handed = true;
    if (answer == 1) {
        answer = video_drain();
    }
    if (answer == 2) {
        // The program goes no further; the run's caller tells why.
        throw ProgramEnd{VideoStopped};
    }
}

} // namespace

bool RecorderStart(const RecordingOptions& options) {
    RecorderAbandon();
    if (options.Width <= 0 || options.Height <= 0) {
        return true; // a run that only counts its frames
    }
    Rec.Options = options;
    Rec.Rgb.assign(static_cast<size_t>(options.Width) * options.Height * 3, 0);
    Rec.Yuv.assign(Yuv420Bytes(options.Width, options.Height), 0);
    Rec.Active = true;
    return true;
}

void RecorderRefresh(uint64_t n, bool changed) {
    if (!Rec.Active) {
        return;
    }
    Rec.Dirty = Rec.Dirty || changed;
    uint64_t last = FramesUpTo(n, Rec.Options.Rate);
    for (uint64_t k = FramesUpTo(n - 1, Rec.Options.Rate); k < last; ++k) {
        Emit(k);
    }
}

bool RecorderFinish(uint64_t refreshes) {
    if (!Rec.Active) {
        return true;
    }
    // What the program drew last shows at the next refresh and stays on the screen, as the
    // capture tool's video holds it.
    Rec.Dirty = Rec.Dirty || MonitorPending();
    bool ok = true;
    try {
        uint64_t last = FramesUpTo(refreshes + HoldRefreshes, Rec.Options.Rate);
        for (uint64_t k = FramesUpTo(refreshes, Rec.Options.Rate); k < last; ++k) {
            Emit(k);
        }
    } catch (const ProgramEnd&) {
        ok = false;
    }
    Rec = VideoRecorder{};
    return ok;
}

void RecorderAbandon() {
    Rec = VideoRecorder{};
}
