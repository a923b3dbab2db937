// The headless host: virtual time that moves only when the program waits, the VGA's own
// refresh ticks on it, keys from the script, and the recordings of each refresh.
#include "platform/headless/headless_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_video.h"
#include "platform/host.h"
#include "platform/monitor.h"
#include "platform/png_writer.h"
#include "platform/runtime.h"
#include "platform/trace.h"

namespace {

struct HeadlessState {
    HeadlessOptions Options;
    uint64_t Now = 0;       // microseconds
    uint64_t Refreshes = 0; // refresh ticks passed; the next is Refreshes + 1
    size_t NextKey = 0;
    // The last refreshed picture as the monitor gave it and as recorded: a refresh that shows
    // the same picture again (the common case) reuses the scaled frame and its digest.
    bool HaveFrame = false;
    int PictureWidth = 0, PictureHeight = 0;
    std::vector<uint8_t> PictureRgb;
    std::vector<uint8_t> Frame;
    std::string Digest;
    std::string LastPng;
    bool RecordingFailed = false;
    HeadlessVideo Video;
};

HeadlessState Host;

void RecordingError(const std::string& what) {
    if (!Host.RecordingFailed) {
        std::fprintf(stderr, "tovrainv-capture: %s\n", what.c_str());
    }
    Host.RecordingFailed = true;
}

// Scales and digests the picture the monitor shows now, unless it is the last one again.
void TakeFrame() {
    const Picture& picture = MonitorPicture();
    size_t bytes = static_cast<size_t>(picture.Width) * picture.Height * 3;
    bool same = Host.HaveFrame && picture.Width == Host.PictureWidth &&
                picture.Height == Host.PictureHeight &&
                std::memcmp(Host.PictureRgb.data(), picture.Rgb, bytes) == 0;
    if (same) {
        return;
    }
    Host.PictureWidth = picture.Width;
    Host.PictureHeight = picture.Height;
    Host.PictureRgb.assign(picture.Rgb, picture.Rgb + bytes);
    Host.Frame.resize(static_cast<size_t>(RecordingWidth) * RecordingHeight * 3);
    ScaleFrame(picture, RecordingWidth, RecordingHeight, Host.Frame.data());
    Host.Digest = Sha256Hex(Host.Frame.data(), Host.Frame.size());
    Host.HaveFrame = true;
    Host.LastPng.clear();
}

void WriteFramePng() {
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.png",
                  static_cast<unsigned long long>(Host.Refreshes));
    std::string path = Host.Options.FramesDir + name;
    bool ok;
    if (!Host.LastPng.empty()) {
        std::error_code error;
        ok = std::filesystem::copy_file(Host.LastPng, path,
                                        std::filesystem::copy_options::overwrite_existing, error);
    } else {
        ok = WritePng(path, RecordingWidth, RecordingHeight, Host.Frame.data(), true);
    }
    if (!ok) {
        RecordingError("cannot write " + path);
        return;
    }
    Host.LastPng = path;
}

// One refresh at the current tick: what the monitor holds becomes shown.
void Refresh() {
    ++Host.Refreshes;
    bool frames = !Host.Options.FramesDir.empty() && !Host.RecordingFailed;
    bool video = Host.Video.Running();
    if (TraceEnabled() || Host.Options.FrameDigests || frames || video) {
        TakeFrame();
        TraceEvent("refresh " + std::to_string(Host.Refreshes) + " " + Host.Digest);
        if (frames) {
            WriteFramePng();
        }
        if (video && !Host.Video.Write(Host.Frame.data(), Host.Frame.size())) {
            RecordingError("the video encoder stopped taking frames");
        }
    }
    MonitorShown();
}

// Moves the clock to T, the music rendered up to both ends of the step.
void AdvanceTo(uint64_t t) {
    HeadlessAudioCatchUp();
    Host.Now = t;
    HeadlessAudioCatchUp();
}

} // namespace

bool HeadlessReset(const HeadlessOptions& options) {
    Host.Video.Abandon();
    Host.Options = options;
    Host.Now = 0;
    Host.Refreshes = 0;
    Host.NextKey = 0;
    Host.HaveFrame = false;
    Host.PictureRgb.clear();
    Host.Digest.clear();
    Host.LastPng.clear();
    Host.RecordingFailed = false;
    if (!options.FramesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.FramesDir, error);
        if (!std::filesystem::is_directory(options.FramesDir, error)) {
            std::fprintf(stderr, "tovrainv-capture: cannot make the frames directory %s\n",
                         options.FramesDir.c_str());
            return false;
        }
    }
    if (!options.VideoPath.empty() &&
        !Host.Video.Start(options.VideoPath, RecordingWidth, RecordingHeight)) {
        return false;
    }
    return true;
}

bool HeadlessFinish() {
    bool ok = !Host.RecordingFailed;
    if (Host.Video.Running()) {
        // The run ends on what the program drew last (the closing line); hold it for a second
        // so that the recording shows it, as a monitor would.
        MonitorSettle();
        if (MonitorPending()) {
            TakeFrame();
            for (int i = 0; i < 70 && ok; ++i) {
                ok = Host.Video.Write(Host.Frame.data(), Host.Frame.size());
            }
        }
        ok = Host.Video.Finish(Host.Options.VideoAudio, HeadlessAudioWavStart()) && ok;
    }
    return ok;
}

void HeadlessSetKeys(const std::vector<uint16_t>& keys) {
    Host.Options.Keys = keys;
    Host.NextKey = 0;
}

size_t HeadlessKeysLeft() {
    return Host.Options.Keys.size() - Host.NextKey;
}

uint64_t HeadlessRefreshCount() {
    return Host.Refreshes;
}

std::string HeadlessFrameDigest() {
    return Host.Digest;
}

uint64_t HostMicros() {
    return Host.Now;
}

void HostAwaitRefresh() {
    AdvanceTo(RefreshTickMicros(Host.Refreshes + 1));
    Refresh();
}

void HostDelay(uint32_t ms) {
    uint64_t end = Host.Now + static_cast<uint64_t>(ms) * 1000;
    while (RefreshTickMicros(Host.Refreshes + 1) <= end) {
        AdvanceTo(RefreshTickMicros(Host.Refreshes + 1));
        Refresh();
    }
    AdvanceTo(end);
}

uint16_t HostNextKey() {
    if (Host.NextKey >= Host.Options.Keys.size()) {
        std::fprintf(stderr, "tovrainv-capture: the program reads a key after the last key of "
                             "the script\n");
        std::fflush(stderr);
        Halt(3);
    }
    return Host.Options.Keys[Host.NextKey++];
}

int HostConsoleEcho(const std::string& line) {
    if (Host.Options.EchoFd < 0) {
        return 0;
    }
    std::string out = line + "\n";
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::write(Host.Options.EchoFd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}
