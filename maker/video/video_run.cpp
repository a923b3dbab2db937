// The video's run: the headless host as the capture tool drives it, without the tool's
// outputs (no trace, no files but the WAV of the music, no workers).
#include "maker/video/video_run.h"

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "hosts/headless/capture/exit_status.h"
#include "hosts/headless/headless_audio.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "maker/video/video_recorder.h"

namespace {

double MusicStart = 0, Frames = 0;

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int video_run(int width, int height, int fpsNum, int fpsDen, double holdMicros,
                                   int record) {
    MusicStart = Frames = 0;
    HeadlessOptions options;
    std::string error;
    ParseKeyScript(ShowKeyScript, options.Keys, error);
    options.HoldMicros = static_cast<uint64_t>(holdMicros);
    options.EchoFd = -1; // the dialogue's lines are in the pictures
    const FrameRate rate{static_cast<uint64_t>(fpsNum), static_cast<uint64_t>(fpsDen)};
    if (record && !HeadlessAudioSetWav(VideoMusicPath)) {
        return OutputFailed;
    }
    if (record) {
        VideoRecorderStart(width, height, rate, options.Hooks);
    }
    HeadlessPowerOn(options);
    int status = RunProgram();
    bool music = HeadlessAudioFinish() || !record;
    uint64_t refreshes = HeadlessRefreshCount();
    bool pictures = HeadlessFinish();
    if (status == 0 && !pictures) {
        status = VideoStopped;
    }
    if (status == 0 && !music) {
        status = OutputFailed;
    }
    // As the capture tool places the music: from the first refresh, the video's first frame.
    MusicStart = static_cast<double>(static_cast<int64_t>(HeadlessAudioWavStart()) -
                                     static_cast<int64_t>(RefreshTickMicros(1)));
    Frames = static_cast<double>(FramesUpTo(refreshes + HoldRefreshes, rate));
    return status;
}

EMSCRIPTEN_KEEPALIVE double video_music_start() {
    return MusicStart;
}

EMSCRIPTEN_KEEPALIVE double video_frame_count() {
    return Frames;
}
}
