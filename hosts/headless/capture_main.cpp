// tovrainv-capture: the program on the headless host, with the keys, the trace and the
// recordings named on the command line. Exit status: the program's own, 3 when the key
// script runs out, 64 for a bad command line, 74 when a recording could not be written,
// 130 when a recording was interrupted.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "hosts/headless/capture_recording.h"
#include "hosts/headless/headless_audio.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/runtime.h"
#include "machine/trace.h"

namespace {

constexpr int BadUsage = 64;
constexpr int RecordingFailed = 74;
const char* const DefaultKeys = "y,5,space*5,esc";

const char* const Usage =
    "usage: tovrainv-capture [--keys SPEC] [--trace FILE] [--frames DIR] [--wav FILE]\n"
    "                        [--video FILE] [--size WxH] [--fps N] [--heap BYTES]\n"
    "Runs the invitation headless in the current directory (which holds tovrainv.exe and,\n"
    "for music, tovra.mod). SPEC: comma-separated keys, e.g. \"y,5,space*5,esc\" (default).\n"
    "--size (default 960x720, from 320x240 to 3840x2160) and --fps (default: every refresh,\n"
    "about 70.086 a second) shape --frames and --video; --video writes .mp4, .mov, .m4v or\n"
    ".mkv (H.264 and AAC) or .webm (VP9 and Opus).\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s (--help lists the options)\n", message.c_str());
    return BadUsage;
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

// A file written under a temporary name beside it, renamed into place when complete.
std::string PartName(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + "." + std::to_string(::getpid()) + ".part";
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN); // a dead encoder shows as a failed write, not a killed run
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit shows as a failed write too
    std::string keys = DefaultKeys, trace, frames, wav, video, size, fps;
    bool haveSize = false, haveFps = false;
    uint32_t heap = HeapDefaultArena;
    const std::string names[] = {"--keys",  "--trace", "--frames", "--wav",
                                 "--video", "--heap",  "--size",   "--fps"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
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
        } else if (name == "--size") {
            size = value;
            haveSize = true;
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

    CaptureRecording recording;
    if (!frames.empty() || !video.empty()) {
        CaptureCatchInterrupts();
        if (int status = recording.Start(request, options)) {
            return status;
        }
    }
    bool worker = recording.IsWorker();
    // The trace and the music are the tool's own run's; the workers only record pictures.
    std::string wavPart = wav.empty() ? "" : PartName(wav);
    std::string music = wav.empty() ? recording.MusicPath() : wavPart;
    if (!worker) {
        if (!trace.empty() && !TraceOpen(trace)) {
            return Fail("cannot write the trace " + trace);
        }
        if (!music.empty() && !HeadlessAudioSetWav(music, wav.empty() ? video : wav)) {
            TraceClose();
            std::fprintf(stderr, "tovrainv-capture: cannot write the music %s\n",
                         (wav.empty() ? video : wav).c_str());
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
    TraceClose();
    bool recorded = HeadlessAudioFinish();
    recorded = HeadlessFinish() && recorded;
    if (worker) {
        recording.EndWorker(recorded, HeadlessRefreshCount());
    }
    if (!frames.empty() || !video.empty()) {
        recorded =
            recording.Finish(HeadlessRefreshCount(), music, HeadlessAudioWavStart(), recorded);
    }
    if (!wav.empty()) {
        if (recorded && std::rename(wavPart.c_str(), wav.c_str()) != 0) {
            std::fprintf(stderr, "tovrainv-capture: cannot write the music %s\n", wav.c_str());
            recorded = false;
        }
        std::remove(wavPart.c_str());
    }
    if (CaptureInterrupted()) {
        return 128 + SIGINT;
    }
    return recorded ? status : RecordingFailed;
}
