// tovrainv-capture: the program on the headless host, with the keys, the trace and the
// recordings named on the command line. Exit status: the program's own, 3 when the key
// script runs out, 64 for a bad command line, 74 when a recording could not be written,
// 130 when a run with outputs was interrupted. A run that fails or is interrupted leaves none
// of its outputs behind; one that has put them in place ends with the program's status.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "hosts/common/version.h"
#include "hosts/headless/capture/workers.h"
#include "hosts/headless/headless_audio.h"
#include "hosts/headless/headless_host.h"
#include "hosts/headless/interrupts.h"
#include "machine/host.h"
#include "machine/runtime.h"
#include "machine/trace.h"

namespace {

constexpr int BadUsage = 64;
constexpr int RecordingFailed = 74;

constexpr int Interrupted = 128 + SIGINT;
const char* const DefaultKeys = "y,5,space*5,esc";

// The key names, two spaces in and wrapped to the width of the lines around them.
std::string KeyNameLines() {
    std::istringstream names(KeyScriptNames());
    std::string lines, line, word;
    while (names >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > 86) {
            lines += "  " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return lines + "  " + line + "\n";
}

std::string Usage() {
    return "usage: tovrainv-capture [--keys SPEC] [--trace FILE] [--frames DIR] [--wav FILE]\n"
           "                        [--video FILE] [--size WxH] [--prescale WxH] [--fps N]\n"
           "                        [--hold SECONDS] [--heap BYTES]\n"
           "       tovrainv-capture --help | --version\n"
           "Runs the invitation headless in the current directory (which holds tovrainv.exe\n"
           "and, for music, tovra.mod).\n"
           "SPEC: the keys pressed, comma-separated (default \"" +
           std::string(DefaultKeys) +
           "\"); a printable character\n"
           "stands for itself, TOKEN*N repeats a key N times (1 to 100000); the key names\n"
           "(in any case):\n" +
           KeyNameLines() +
           "--frames DIR must hold no frames yet; --size (default 960x720, from 320x240 to\n"
           "3840x2160) and --fps (default: every refresh, about 70.086 a second) shape --frames\n"
           "and --video; --video writes .mp4, .mov, .m4v or .mkv (H.264 and AAC) or .webm (VP9\n"
           "and Opus). --prescale WxH, instead of --size, writes --frames at the whole\n"
           "pre-scale for a WxH area, as a browser page's canvas holds them. --hold SECONDS\n"
           "(default 0, up to 3600) keeps each text page up that long before its key is taken.\n"
           "Exit status: the program's own, 3 when the keys run out, 64 for a bad option, 74\n"
           "when an output cannot be written, 130 when interrupted.\n";
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s (--help lists the options)\n", message.c_str());
    return BadUsage;
}

void Say(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s\n", message.c_str());
}

bool ParseNumber(const std::string& text, uint64_t& value, size_t digits = 10) {
    if (text.empty() || text.size() > digits ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool ParseBytes(const std::string& text, uint32_t& bytes) {
    uint64_t value = 0;
    if (!ParseNumber(text, value) || value < 8 || value > (1ull << 30)) {
        return false;
    }
    bytes = static_cast<uint32_t>(value);
    return true;
}

// WxH within 320x240 .. 3840x2160.
bool ParseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    uint64_t w = 0, h = 0;
    if (x == std::string::npos || !ParseNumber(text.substr(0, x), w, 5) ||
        !ParseNumber(text.substr(x + 1), h, 5) || w < 320 || w > 3840 || h < 240 || h > 2160) {
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// N or N/M frames a second, from 1 to 240.
bool ParseRate(const std::string& text, FrameRate& rate) {
    size_t slash = text.find('/');
    uint64_t num = 0, den = 1;
    if (!ParseNumber(text.substr(0, slash), num, 7) ||
        (slash != std::string::npos && !ParseNumber(text.substr(slash + 1), den, 7)) || den == 0 ||
        num < den || num > 240 * den) {
        return false;
    }
    rate = {num, den};
    return true;
}

// SECONDS: a whole or decimal number from 0 to 3600, to the microsecond ("5", "0.25").
bool ParseHold(const std::string& text, uint64_t& micros) {
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    uint64_t seconds = 0, part = 0;
    if (!ParseNumber(whole, seconds, 4) || (point != std::string::npos && fraction.empty()) ||
        (!fraction.empty() && !ParseNumber(fraction, part, 6))) {
        return false;
    }
    for (size_t digits = fraction.size(); digits < 6; ++digits) {
        part *= 10;
    }
    micros = seconds * 1000000 + part;
    return micros <= 3600ull * 1000000;
}

// The files the tool's own run writes (the trace, the WAV), each under a temporary name
// beside its own, renamed into place together when the run is complete and removed when it
// is not.
class PartFiles {
  public:
    ~PartFiles() { Discard(); }
    // Returns the temporary name to write PATH under.
    std::string Add(const std::string& path) {
        size_t slash = path.rfind('/');
        std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        Files.push_back({dir + "." + name + "." + std::to_string(::getpid()) + ".part", path});
        return Files.back().first;
    }
    // Renames every file into place. When one cannot be, the ones already in place are
    // removed again and it says why: false.
    bool PutInPlace() {
        for (size_t i = 0; i < Files.size(); ++i) {
            if (std::rename(Files[i].first.c_str(), Files[i].second.c_str()) != 0) {
                Say("cannot write " + Files[i].second + ": " + std::strerror(errno));
                for (size_t j = 0; j < i; ++j) {
                    std::remove(Files[j].second.c_str());
                }
                return false;
            }
        }
        Files.clear();
        return true;
    }
    // Removes the files in place again (another output could not be put in place).
    void Unplace(const std::vector<std::string>& placed) {
        for (const std::string& path : placed) {
            std::remove(path.c_str());
        }
    }
    void Discard() {
        for (const auto& file : Files) {
            std::remove(file.first.c_str());
        }
        Files.clear();
    }

  private:
    std::vector<std::pair<std::string, std::string>> Files; // temporary name, own name
};

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN); // a dead encoder shows as a failed write, not a killed run
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit shows as a failed write too
    std::string keys = DefaultKeys, trace, frames, wav, video, size, prescale, fps;
    uint64_t hold = 0;
    bool haveSize = false, havePrescale = false, haveFps = false;
    uint32_t heap = HeapDefaultArena;
    const std::string names[] = {"--keys", "--trace", "--frames", "--wav",      "--video",
                                 "--heap", "--size",  "--fps",    "--prescale", "--hold"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::printf("tovrainv-capture %s\n", TovraVersion);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        std::string value;
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        if (std::find(std::begin(names), std::end(names), name) == std::end(names)) {
            return Fail("unknown option " + arg);
        }
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return Fail(name + " needs a value");
        }
        if (name == "--keys") {
            keys = value;
        } else if (name == "--heap") {
            if (!ParseBytes(value, heap)) {
                return Fail("--heap takes a number of bytes from 8 to 1073741824, not \"" + value +
                            "\"");
            }
        } else if (name == "--hold") {
            if (!ParseHold(value, hold)) {
                return Fail("--hold takes a number of seconds from 0 to 3600 (5, or 0.25), not \"" +
                            value + "\"");
            }
        } else if (name == "--size") {
            size = value;
            haveSize = true;
        } else if (name == "--prescale") {
            prescale = value;
            havePrescale = true;
        } else if (name == "--fps") {
            fps = value;
            haveFps = true;
        } else if (value.empty()) {
            return Fail(name + " needs a file name");
        } else if (name == "--trace") {
            trace = value;
        } else if (name == "--frames") {
            frames = value;
        } else if (name == "--wav") {
            wav = value;
        } else {
            video = value;
        }
    }

    CaptureRecordingRequest request;
    request.FramesDir = frames;
    request.VideoPath = video;
    if (haveSize && !ParseSize(size, request.Width, request.Height)) {
        return Fail("--size takes WIDTHxHEIGHT from 320x240 to 3840x2160, not \"" + size + "\"");
    }
    if (!video.empty() && (request.Width % 2 || request.Height % 2)) {
        return Fail("--size for a video takes an even width and height, not \"" + size + "\"");
    }
    if (havePrescale) {
        if (!ParseSize(prescale, request.Width, request.Height)) {
            return Fail("--prescale takes WIDTHxHEIGHT from 320x240 to 3840x2160, not \"" +
                        prescale + "\"");
        }
        if (haveSize || frames.empty() || !video.empty()) {
            return Fail("--prescale shapes --frames only, instead of --size");
        }
        request.Prescaled = true;
    }
    if (haveFps && !ParseRate(fps, request.Rate)) {
        return Fail("--fps takes a frame rate from 1 to 240 (60, or a fraction such as "
                    "30000/1001), not \"" +
                    fps + "\"");
    }
    if ((haveSize || haveFps) && frames.empty() && video.empty()) {
        return Fail("--size and --fps shape --frames and --video; give one of them");
    }
    HeadlessOptions options;
    std::string error;
    if (!ParseKeyScript(keys, options.Keys, error)) {
        return Fail("--keys: " + error);
    }
    options.HoldMicros = hold; // before the workers start: they repeat this run

    // Every output is removed again when the run is stopped, so a stop is only noted.
    CaptureRecording recording;
    PartFiles parts;
    if (!frames.empty() || !video.empty() || !trace.empty() || !wav.empty()) {
        CaptureCatchInterrupts();
    }
    if (!frames.empty() || !video.empty()) {
        if (int status = recording.Start(request, options)) {
            return status;
        }
    }
    bool worker = recording.IsWorker();
    // The trace and the music are the tool's own run's; the workers only record pictures.
    std::string music = recording.MusicPath();
    if (!worker) {
        if (!trace.empty() && !TraceOpen(parts.Add(trace))) {
            Say("cannot write the trace " + trace + ": " + std::strerror(TraceClose()));
            return RecordingFailed;
        }
        if (!wav.empty()) {
            music = parts.Add(wav);
        }
        std::string shown = wav.empty() ? "the video " + video : "the music " + wav;
        if (!music.empty() && !HeadlessAudioSetWav(music, shown)) {
            int error = errno;
            TraceClose();
            Say("cannot write " + shown + ": " + std::strerror(error));
            return RecordingFailed;
        }
    }
    if (!HeadlessPowerOn(options)) {
        TraceClose();
        return RecordingFailed;
    }
    HeapSetArena(heap);

    int status = RunProgram();
    std::fflush(stdout);
    int traceError = TraceClose();
    if (traceError && !CaptureInterrupted()) {
        Say("cannot write the trace " + trace + ": " + std::strerror(traceError));
    }
    bool recorded = HeadlessAudioFinish() && !traceError;
    recorded = HeadlessFinish() && recorded;
    if (worker) {
        recording.EndWorker(recorded, HeadlessRefreshCount());
    }
    if (!frames.empty() || !video.empty()) {
        recorded =
            recording.Finish(HeadlessRefreshCount(), music, HeadlessAudioWavStart(), recorded);
    }
    // The last look at the interrupt flag; the renames follow at once, and a signal that
    // comes after it no longer changes the outcome: the outputs are in place.
    if (recorded && !CaptureInterrupted()) {
        std::vector<std::string> placed = {trace, wav};
        if (parts.PutInPlace()) {
            if (recording.PutInPlace()) {
                return status;
            }
            parts.Unplace(placed);
        }
        recording.Abandon();
        return RecordingFailed;
    }
    parts.Discard();
    recording.Abandon();
    if (CaptureInterrupted()) {
        Say("interrupted; the unfinished output was removed");
        return Interrupted;
    }
    return RecordingFailed;
}
