// The capture tool's options: each one's value checked against what it takes, and --help's
// text, which says every option, the key names and the exit statuses.
#include "hosts/headless/capture/options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "hosts/common/version.h"
#include "hosts/headless/capture/exit_status.h"
#include "hosts/headless/headless_host.h"
#include "machine/runtime.h"

namespace {

// The width the exit statuses' sentence is wrapped to, within the lines above it.
constexpr size_t UsageWidth = 84;

// TEXT's words wrapped to lines of at most WIDTH characters after INDENT, each line ended.
std::string Wrapped(const std::string& text, size_t width, const std::string& indent = "") {
    std::istringstream words(text);
    std::string lines, line, word;
    while (words >> word) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return lines + indent + line + "\n";
}

// The key names, two spaces in and wrapped to the width of the lines around them.
std::string KeyNameLines() {
    return Wrapped(KeyScriptNames(), 86, "  ");
}

// The exit statuses as CaptureExitMeanings says them, wrapped as the lines around them.
std::string ExitStatusLines() {
    std::string text = "Exit status: the program's own";
    for (const CaptureExitMeaning& meaning : CaptureExitMeanings) {
        text += ", " + std::to_string(meaning.Status) + " " + meaning.Words;
    }
    return Wrapped(text + ".", UsageWidth);
}

std::string Usage() {
    return "usage: tovrainv-capture [--keys SPEC] [--trace FILE] [--frames DIR] [--wav FILE]\n"
           "                        [--video FILE] [--size WxH] [--prescale WxH] [--fps N]\n"
           "                        [--hold SECONDS] [--heap BYTES]\n"
           "       tovrainv-capture --help | --version\n"
           "Runs the invitation headless in the current directory (which holds tovrainv.exe\n"
           "and, for music, tovra.mod).\n"
           "SPEC: the keys pressed, comma-separated (default \"" +
           std::string(ShowKeyScript) +
           "\"); a printable character\n"
           "stands for itself, TOKEN*N repeats a key N times (1 to 100000); the key names\n"
           "(in any case):\n" +
           KeyNameLines() +
           "--frames DIR must hold no frames yet; --size (default 960x720, from 320x240 to\n"
           "3840x2160) and --fps (default: every refresh, about 70.086 a second) shape --frames\n"
           "and --video; --video writes .mp4, .mov, .m4v or .mkv (H.264 and AAC) or .webm (VP9\n"
           "and Opus). --prescale WxH, instead of --size, writes --frames at the whole\n"
           "pre-scale for a WxH area, as a browser page's canvas holds them. --hold SECONDS\n"
           "(default 0, up to 3600) keeps each text page up that long before its key is "
           "taken.\n" +
           ExitStatusLines();
}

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

// The options' values as given, before the recording's are checked together.
struct GivenOptions {
    std::string Keys = ShowKeyScript, Trace, Frames, Wav, Video, Size, Prescale, Fps;
    bool HaveSize = false, HavePrescale = false, HaveFps = false;
    uint64_t Hold = 0;
    uint32_t Heap = HeapDefaultArena;
};

// Reads every option and its value into GIVEN; -1, or the status to exit with.
int ReadArguments(int argc, char** argv, GivenOptions& given) {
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
            given.Keys = value;
        } else if (name == "--heap") {
            if (!ParseBytes(value, given.Heap)) {
                return Fail("--heap takes a number of bytes from 8 to 1073741824, not \"" + value +
                            "\"");
            }
        } else if (name == "--hold") {
            if (!ParseHold(value, given.Hold)) {
                return Fail("--hold takes a number of seconds from 0 to 3600 (5, or 0.25), not \"" +
                            value + "\"");
            }
        } else if (name == "--size") {
            given.Size = value;
            given.HaveSize = true;
        } else if (name == "--prescale") {
            given.Prescale = value;
            given.HavePrescale = true;
        } else if (name == "--fps") {
            given.Fps = value;
            given.HaveFps = true;
        } else if (value.empty()) {
            return Fail(name + " needs a file name");
        } else if (name == "--trace") {
            given.Trace = value;
        } else if (name == "--frames") {
            given.Frames = value;
        } else if (name == "--wav") {
            given.Wav = value;
        } else {
            given.Video = value;
        }
    }

    return -1;
}

// The recording's shape from GIVEN into REQUEST: the size, the pre-scale and the rate, each
// only where it means something. 0, or the status to exit with.
int ShapeRecording(const GivenOptions& given, CaptureRecordingRequest& request) {
    request.FramesDir = given.Frames;
    request.VideoPath = given.Video;
    if (given.HaveSize && !ParseSize(given.Size, request.Width, request.Height)) {
        return Fail("--size takes WIDTHxHEIGHT from 320x240 to 3840x2160, not \"" + given.Size +
                    "\"");
    }
    if (!given.Video.empty() && (request.Width % 2 || request.Height % 2)) {
        return Fail("--size for a video takes an even width and height, not \"" + given.Size +
                    "\"");
    }
    if (given.HavePrescale) {
        if (!ParseSize(given.Prescale, request.Width, request.Height)) {
            return Fail("--prescale takes WIDTHxHEIGHT from 320x240 to 3840x2160, not \"" +
                        given.Prescale + "\"");
        }
        if (given.HaveSize || given.Frames.empty() || !given.Video.empty()) {
            return Fail("--prescale shapes --frames only, instead of --size");
        }
        request.Prescaled = true;
    }
    if (given.HaveFps && !ParseRate(given.Fps, request.Rate)) {
        return Fail("--fps takes a frame rate from 1 to 240 (60, or a fraction such as "
                    "30000/1001), not \"" +
                    given.Fps + "\"");
    }
    if ((given.HaveSize || given.HaveFps) && given.Frames.empty() && given.Video.empty()) {
        return Fail("--size and --fps shape --frames and --video; give one of them");
    }
    return 0;
}

} // namespace

int ParseCommandLine(int argc, char** argv, CaptureOptions& options) {
    GivenOptions given;
    if (int status = ReadArguments(argc, argv, given); status >= 0) {
        return status;
    }
    if (int status = ShapeRecording(given, options.Recording)) {
        return status;
    }
    std::string error;
    if (!ParseKeyScript(given.Keys, options.Keys, error)) {
        return Fail("--keys: " + error);
    }
    options.Trace = given.Trace;
    options.Wav = given.Wav;
    options.HoldMicros = given.Hold;
    options.Heap = given.Heap;
    return -1;
}
