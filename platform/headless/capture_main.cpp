// tovrainv-capture: the program on the headless host, with the keys, the trace and the
// recordings named on the command line. Exit status: the program's own, 3 when the key
// script runs out, 64 for a bad command line, 74 when a recording could not be written.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "main/globals.h"
#include "platform/headless/headless_audio.h"
#include "platform/headless/headless_host.h"
#include "platform/monitor.h"
#include "platform/runtime.h"
#include "platform/trace.h"
#include "platform/vga.h"

namespace {

constexpr int BadUsage = 64;
constexpr int RecordingFailed = 74;
// With these keys, y answers the music question and 5 picks 22000 Hz from RateTable; the remaining
// keys are left for the scenes.
const char* const DefaultKeys = "y,5,space*5,esc";

const char* const Usage =
    "usage: tovrainv-capture [--keys SPEC] [--trace FILE] [--frames DIR] [--wav FILE]\n"
    "                        [--video FILE] [--heap BYTES]\n"
    "Runs the invitation headless in the current directory (which holds tovrainv.exe and,\n"
    "for music, tovra.mod). SPEC: comma-separated keys, e.g. \"y,5,space*5,esc\" (default).\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s (--help lists the options)\n", message.c_str());
    return BadUsage;
}

// Digits only, because strtoull would also take a sign or leading blanks. Ten digits at most
// cannot overflow 64 bits: 9999999999 converts intact and then fails the range check. BYTES is
// left alone on failure.
bool ParseBytes(const std::string& text, uint32_t& bytes) {
    if (text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value < 8 || value > (1ull << 30)) {
        return false;
    }
    bytes = static_cast<uint32_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN); // a dead encoder shows as a failed write, not a killed run
    std::string keys = DefaultKeys, trace, frames, wav, video;
    uint32_t heap = HeapDefaultArena;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
        std::string value;
        // Only the first equals sign splits, so a value may contain more of them. Without one,
        // find gives npos and substr keeps the whole argument as the name.
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        if (name != "--keys" && name != "--trace" && name != "--frames" && name != "--wav" &&
            name != "--video" && name != "--heap") {
            return Fail("unknown option " + arg);
        }
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is consumed whatever it looks like: "--trace --wav" traces to a
            // file named --wav.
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

    HeadlessOptions options;
    std::string error;
    if (!ParseKeyScript(keys, options.Keys, error)) {
        return Fail("--keys: " + error);
    }
    options.FramesDir = frames;
    options.VideoPath = video;
    // The video needs the music as a file even when no --wav was asked for.
    std::string wavPath = wav;
    // For --video a.avi alone the music goes to a.avi.music.wav. The variable wav stays empty,
    // which later marks that file as temporary.
    if (!video.empty() && wavPath.empty()) {
        wavPath = video + ".music.wav";
    }
    options.VideoAudio = wavPath;

    if (!trace.empty() && !TraceOpen(trace)) {
        return Fail("cannot write the trace " + trace);
    }
    if (!wavPath.empty() && !HeadlessAudioSetWav(wavPath)) {
        TraceClose();
        return Fail("cannot write the music " + wavPath);
    }
    if (!HeadlessPowerOn(options)) {
        TraceClose();
        return BadUsage;
    }
    // Set before the program runs, since LoadAndPlay takes the module's block from the heap.
    HeapSetArena(heap);

    int status = 0;
    try {
        ProgramSequence();
        // ProgramSequence normally leaves by Halt, which arrives here as a ProgramEnd carrying the
        // status.
        Halt(0);
    } catch (const ProgramEnd& end) {
        status = end.Status;
    }
    std::fflush(stdout);
    TraceClose();
    bool recorded = HeadlessAudioFinish();
    // HeadlessFinish stands first in the condition so that it runs even when the audio failed; the
    // other order would short-circuit past it.
    recorded = HeadlessFinish() && recorded;
    // Removed only after HeadlessFinish, because the video options name this file as their sound.
    if (wav.empty() && !wavPath.empty()) {
        std::remove(wavPath.c_str());
    }
    // A failed recording outranks the program's own status: 1 from MusicFailed would become 74.
    return recorded ? status : RecordingFailed;
}
