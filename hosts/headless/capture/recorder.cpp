// Every output frame is made when a refresh shows it, from the one picture (frame_picture.h)
// used again for as long as the screen does not change.
#include "hosts/headless/capture/recorder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "hosts/common/png_writer.h"
#include "hosts/headless/capture/frame_picture.h"
#include "hosts/headless/interrupts.h"

namespace {

struct RecorderState {
    bool Active = false; // the hooks outlive the run they were set for
    RecordingOptions Options;
    uint64_t SegmentFrames = 0;
    FramePicture Frame;
    // The last PNG written and the frame version it holds.
    std::string LastPng;
    uint64_t LastPngVersion = 0;
    // The piece being fed and the one before it, which ffmpeg may still be finishing.
    std::unique_ptr<SegmentEncoder> Current, Closing;
    uint64_t CurrentSegment = 0;
    bool Failed = false;
};

RecorderState Rec;

// Says what could not be written and why, once: the first failure is the one that counts. An
// interrupted run says nothing here; the tool tells of the interrupt.
void Error(const std::string& what) {
    if (!Rec.Failed && !CaptureInterrupted()) {
        std::string line = "tovrainv-capture: " + what + "\n";
        if (::write(Rec.Options.ErrorFd, line.data(), line.size()) < 0) {
            // Nowhere left to say it; the exit status still does.
        }
    }
    Rec.Failed = true;
}

// A PNG appears under its name only when it is complete.
void WriteFramePng(uint64_t k) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(k + 1));
    std::string path = Rec.Options.FramesDir + "/" + name;
    std::string part = Rec.Options.FramesDir + "/." + name + ".part";
    bool ok;
    int error = 0;
    if (Rec.LastPngVersion == Rec.Frame.Version() && !Rec.LastPng.empty()) {
        std::error_code code;
        ok = std::filesystem::copy_file(Rec.LastPng, part,
                                        std::filesystem::copy_options::overwrite_existing, code);
        error = code.value();
    } else {
        errno = 0;
        ok = WritePng(part, Rec.Frame.Width(), Rec.Frame.Height(), Rec.Frame.Rgb(), true);
        error = errno;
    }
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(part.c_str());
        Error("cannot write the frames into " + Rec.Options.FramesDir + ": " +
              std::strerror(error ? error : EIO));
        return;
    }
    Rec.LastPng = path;
    Rec.LastPngVersion = Rec.Frame.Version();
}

void VideoError(const SegmentEncoder& encoder) {
    Error("cannot write the video " + Rec.Options.VideoName + ": " + encoder.Reason());
}

bool FinishClosing() {
    if (Rec.Closing && !Rec.Closing->Finish()) {
        VideoError(*Rec.Closing);
        Rec.Closing.reset();
        return false;
    }
    Rec.Closing.reset();
    return true;
}

void WriteVideoFrame(uint64_t j) {
    if (!Rec.Current || Rec.CurrentSegment != j) {
        if (!FinishClosing()) {
            return;
        }
        // The piece before goes on encoding its last frames while this one is fed.
        Rec.Closing = std::move(Rec.Current);
        if (Rec.Closing) {
            Rec.Closing->EndInput();
        }
        Rec.Current = std::make_unique<SegmentEncoder>();
        Rec.CurrentSegment = j;
        if (!Rec.Current->Start(SegmentPath(Rec.Options.SegmentDir, j), Rec.Options.Format,
                                Rec.Options.Width, Rec.Options.Height, Rec.Options.Rate)) {
            Error("cannot write the video " + Rec.Options.VideoName + ": ffmpeg cannot be started");
            return;
        }
    }
    if (!Rec.Current->Write(Rec.Frame.Yuv().data(), Rec.Frame.Yuv().size())) {
        // ffmpeg stopped taking frames: it ended, and its messages say why.
        Rec.Current->EndInput();
        Rec.Current->Finish();
        VideoError(*Rec.Current);
    }
}

void Emit(const HeadlessRefresh& refresh, uint64_t k, bool png) {
    uint64_t j = k / Rec.SegmentFrames;
    if (CaptureInterrupted()) {
        Rec.Failed = true; // stopped: nothing more is written, and what was is removed
    }
    if (Rec.Failed ||
        j % static_cast<uint64_t>(Rec.Options.Shares) != static_cast<uint64_t>(Rec.Options.Share)) {
        return;
    }
    Rec.Frame.Take(refresh);
    if (png && !Rec.Options.FramesDir.empty()) {
        WriteFramePng(k);
    }
    if (!Rec.Options.SegmentDir.empty()) {
        WriteVideoFrame(j);
    }
    if (Rec.Options.Written) {
        Rec.Options.Written->fetch_add(1, std::memory_order_relaxed);
    }
}

void Abandon() {
    Rec.Current.reset();
    Rec.Closing.reset();
    Rec = RecorderState{};
}

void Refresh(const HeadlessRefresh& refresh) {
    if (!Rec.Active) {
        return;
    }
    Rec.Frame.Note(refresh);
    uint64_t last = FramesUpTo(refresh.N, Rec.Options.Rate);
    for (uint64_t k = FramesUpTo(refresh.N - 1, Rec.Options.Rate); k < last; ++k) {
        Emit(refresh, k, true);
    }
}

bool End(const HeadlessRefresh& last) {
    if (!Rec.Active) {
        return true;
    }
    if (!Rec.Options.SegmentDir.empty()) {
        // What the program drew last shows at the next refresh and stays on the screen.
        Rec.Frame.Note(last);
        uint64_t end = FramesUpTo(last.N + HoldRefreshes, Rec.Options.Rate);
        for (uint64_t k = FramesUpTo(last.N, Rec.Options.Rate); k < end; ++k) {
            Emit(last, k, false);
        }
        if (CaptureInterrupted()) {
            Rec.Failed = true;
        }
        // A failed or stopped recording's encoders are stopped, not waited for.
        if (!Rec.Failed) {
            FinishClosing();
        }
        if (Rec.Current && !Rec.Failed && !Rec.Current->Finish()) {
            VideoError(*Rec.Current);
        }
        Rec.Current.reset();
        Rec.Closing.reset();
    }
    bool ok = !Rec.Failed && !CaptureInterrupted();
    Rec = RecorderState{};
    return ok;
}

} // namespace

uint64_t SegmentLength(const RecordingOptions& options) {
    if (options.SegmentFrames) {
        return options.SegmentFrames;
    }
    return std::max<uint64_t>(1, (2 * options.Rate.Num + options.Rate.Den - 1) / options.Rate.Den);
}

std::string SegmentPath(const std::string& dir, uint64_t j) {
    char name[32];
    std::snprintf(name, sizeof name, "/seg-%06llu.nut", static_cast<unsigned long long>(j));
    return dir + name;
}

bool RecorderStart(const RecordingOptions& options, HeadlessHooks& hooks) {
    Abandon();
    if (options.FramesDir.empty() && options.SegmentDir.empty()) {
        return true;
    }
    if (!options.FramesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.FramesDir, error);
        if (!std::filesystem::is_directory(options.FramesDir, error) ||
            ::access(options.FramesDir.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "tovrainv-capture: cannot write the frames into %s\n",
                         options.FramesDir.c_str());
            return false;
        }
    }
    Rec.Options = options;
    Rec.SegmentFrames = SegmentLength(options);
    Rec.Frame.Reset(options.Width, options.Height, options.Prescaled, !options.SegmentDir.empty());
    Rec.Active = true;
    hooks.Refresh = Refresh;
    hooks.End = End;
    return true;
}
