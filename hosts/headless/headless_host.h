// The headless, deterministic host: a virtual clock in microseconds from 0, the refreshes of
// the VGA's 400-line timing on it, keys from a script, console lines to a file descriptor,
// and recordings of what every refresh shows. The capture tool and the tests drive it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/capture/recorder.h"
#include "machine/host.h" // the refresh ticks of the virtual clock

struct HeadlessOptions {
    std::vector<uint16_t> Keys; // BIOS codes (scan << 8 | character), in reading order
    bool FrameDigests = false;  // digest every refreshed picture even without a trace
    RecordingOptions Recording; // PNG frames and video pieces (none by default)
    int EchoFd = 1;             // where console lines are echoed; -1 drops them
    // A run that repeats another one (to share its recording) echoes nothing: each console
    // line has the result the first run's line had, read from here as an int.
    int EchoResultsIn = -1;
    std::vector<int> EchoResultsOut; // where each line's result goes for the repeating runs
    // How long a text page stays up before its key is taken, in microseconds. A text page's
    // key is one the program reads while the monitor shows a graphics mode: the dialogue
    // reads its keys on the text screen, the six pages over the planar picture. The
    // refreshes inside the hold happen as in a wait.
    uint64_t HoldMicros = 0;
};

// Called by the tool and the tests before a run; clock and refresh count to 0, keys and
// recordings as OPTIONS say. Returns false (with a message on stderr) when a recording
// cannot be started.
bool HeadlessReset(const HeadlessOptions& options = {});
// Called by the tool and the tests before a run: MachinePowerOn() and then
// HeadlessReset(OPTIONS), whose result it returns.
bool HeadlessPowerOn(const HeadlessOptions& options = {});
// Called by the tool and the tests at the end of a run, after HeadlessAudioFinish; finishes
// the recordings. Returns false (with a message) when one of them could not be written.
bool HeadlessFinish();

// Reads a key script: comma-separated tokens, a printable character for itself or a key
// name (esc, enter, space, tab, backspace, comma, ctrl+c, ctrl+break, f1..f12, up, down,
// left, right, home, end, pgup, pgdn, ins, del), each optionally followed by *N to repeat
// it N times. Returns false and sets ERROR for a bad script.
bool ParseKeyScript(const std::string& spec, std::vector<uint16_t>& keys, std::string& error);
// Called by the tool's --help; the key names above, comma-separated, in the order of their table.
std::string KeyScriptNames();

// The refreshes so far (the frame number of the last one).
uint64_t HeadlessRefreshCount();
// The sha256 of the last refreshed picture, the monitor's scan-out at its own size (RGB), as
// the trace has it; "" until a refresh computed one (with a trace or FrameDigests).
std::string HeadlessFrameDigest();
