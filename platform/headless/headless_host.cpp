// The headless host: virtual time that moves only when the program waits, the VGA's own
// refresh ticks on it, keys from the script, and the recordings of each refresh.
#include "platform/headless/headless_host.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_video.h"
#include "platform/host.h"
#include "platform/monitor.h"
#include "platform/png_writer.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "platform/vga.h"

namespace {

// One distinct picture on its way into the recordings: a worker scales it to the recording
// size, digests it and writes its PNG while the program runs on. Refreshes that show the
// same picture again share it.
struct FrameWork {
    Picture Source;
    std::vector<uint8_t> Frame;
    std::string PngPath; // "" = no PNG
    bool PngWritten = false;
    std::promise<std::string> Digest;
};

struct FrameJob {
    std::shared_ptr<FrameWork> Work;
    std::shared_future<void> Done;
    std::shared_future<std::string> Digest;
};

struct HeadlessState {
    HeadlessOptions Options;
    uint64_t Now = 0;       // microseconds
    uint64_t Refreshes = 0; // refresh ticks passed; the next is Refreshes + 1
    size_t NextKey = 0;
    // The last refreshed picture as the monitor gave it, to see whether the next differs.
    bool HaveFrame = false;
    int PictureWidth = 0, PictureHeight = 0;
    std::vector<uint8_t> PictureRgb;
    FrameJob Current;
    std::deque<std::shared_future<void>> Workers; // jobs in flight (frames, PNG copies)
    std::deque<FrameJob> VideoQueue;              // one entry per refresh, in order
    std::atomic<bool> PngFailed{false};
    bool RecordingFailed = false;
    HeadlessVideo Video;
};

HeadlessState Host;

size_t MaxWorkers() {
    static const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 6);
    return workers;
}

void RecordingError(const std::string& what) {
    if (!Host.RecordingFailed) {
        std::fprintf(stderr, "tovrainv-capture: %s\n", what.c_str());
    }
    Host.RecordingFailed = true;
}

// Starts TASK on a worker once fewer than MaxWorkers are busy.
std::shared_future<void> Launch(std::function<void()> task) {
    while (!Host.Workers.empty() &&
           (Host.Workers.size() >= MaxWorkers() ||
            Host.Workers.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        Host.Workers.front().wait();
        Host.Workers.pop_front();
    }
    std::shared_future<void> done = std::async(std::launch::async, std::move(task)).share();
    Host.Workers.push_back(done);
    return done;
}

// Hands the frames that are ready to the video encoder, in order; with ALL, every one.
void FeedVideo(bool all) {
    while (!Host.VideoQueue.empty()) {
        FrameJob& job = Host.VideoQueue.front();
        if (!all && Host.VideoQueue.size() < 4 * MaxWorkers() &&
            job.Done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            return;
        }
        job.Done.wait();
        if (Host.Video.Running() && !Host.RecordingFailed &&
            !Host.Video.Write(job.Work->Frame.data(), job.Work->Frame.size())) {
            RecordingError("the video encoder stopped taking frames");
        }
        Host.VideoQueue.pop_front();
    }
}

// Waits for every job and drops them.
void SettleWorkers() {
    FeedVideo(true);
    for (auto& done : Host.Workers) {
        done.wait();
    }
    Host.Workers.clear();
}

std::string FramePath(uint64_t refresh) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(refresh));
    return Host.Options.FramesDir + name;
}

// Starts the job for the picture the monitor shows now, unless it is the last one again;
// PNG names the file of this refresh ("" = none). Returns whether the picture changed.
bool TakeFrame(const std::string& png) {
    const Picture& picture = MonitorPicture();
    size_t bytes = static_cast<size_t>(picture.Width) * picture.Height * 3;
    if (Host.HaveFrame && picture.Width == Host.PictureWidth &&
        picture.Height == Host.PictureHeight &&
        std::memcmp(Host.PictureRgb.data(), picture.Rgb, bytes) == 0) {
        return false;
    }
    Host.PictureWidth = picture.Width;
    Host.PictureHeight = picture.Height;
    Host.PictureRgb.assign(picture.Rgb, picture.Rgb + bytes);
    Host.HaveFrame = true;

    auto work = std::make_shared<FrameWork>();
    work->Source.Width = picture.Width;
    work->Source.Height = picture.Height;
    std::memcpy(work->Source.Rgb, picture.Rgb, bytes);
    work->PngPath = png;
    FrameJob job;
    job.Work = work;
    job.Digest = work->Digest.get_future().share();
    job.Done = Launch([work] {
        work->Frame.resize(static_cast<size_t>(RecordingWidth) * RecordingHeight * 3);
        ScaleFrame(work->Source, RecordingWidth, RecordingHeight, work->Frame.data());
        work->Digest.set_value(Sha256Hex(work->Frame.data(), work->Frame.size()));
        if (!work->PngPath.empty()) {
            work->PngWritten =
                WritePng(work->PngPath, RecordingWidth, RecordingHeight, work->Frame.data(), true);
            if (!work->PngWritten) {
                Host.PngFailed = true;
            }
        }
    });
    Host.Current = job;
    return true;
}

// The PNG of a refresh that shows the picture of the last one again: a copy of its file.
void CopyFramePng(const std::string& path) {
    FrameJob current = Host.Current;
    Launch([current, path] {
        current.Done.wait();
        std::error_code error;
        if (!current.Work->PngWritten ||
            !std::filesystem::copy_file(current.Work->PngPath, path,
                                        std::filesystem::copy_options::overwrite_existing, error)) {
            Host.PngFailed = true;
        }
    });
}

// One refresh at the current tick: what the monitor holds becomes shown.
void Refresh() {
    ++Host.Refreshes;
    bool frames = !Host.Options.FramesDir.empty() && !Host.PngFailed;
    bool video = Host.Video.Running();
    if (TraceEnabled() || Host.Options.FrameDigests || frames || video) {
        std::string png = frames ? FramePath(Host.Refreshes) : "";
        if (!TakeFrame(png) && frames) {
            CopyFramePng(png);
        }
        TraceEventLater("refresh " + std::to_string(Host.Refreshes) + " ", Host.Current.Digest);
        if (video) {
            Host.VideoQueue.push_back(Host.Current);
            FeedVideo(false);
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
    SettleWorkers();
    Host.Video.Abandon();
    Host.Options = options;
    Host.Now = 0;
    Host.Refreshes = 0;
    Host.NextKey = 0;
    Host.HaveFrame = false;
    Host.PictureRgb.clear();
    Host.Current = FrameJob{};
    Host.PngFailed = false;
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
    if (Host.Video.Running()) {
        // The run ends on what the program drew last (the closing line); hold it for a second
        // so that the recording shows it, as a monitor would. No settle here: after the run
        // nothing may wait for a refresh that the trace would not hold.
        if (MonitorPending()) {
            TakeFrame("");
        }
        for (int i = 0; i < 70 && Host.Current.Work; ++i) {
            Host.VideoQueue.push_back(Host.Current);
        }
    }
    SettleWorkers();
    if (Host.PngFailed) {
        RecordingError("cannot write the frames into " + Host.Options.FramesDir);
    }
    bool ok = !Host.RecordingFailed;
    if (Host.Video.Running()) {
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
    return Host.Current.Work ? Host.Current.Digest.get() : std::string();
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

bool HeadlessPowerOn(const HeadlessOptions& options) {
    VgaReset();
    MonitorReset();
    RunTimeReset();
    return HeadlessReset(options);
}
