// The headless, deterministic host: a virtual clock in microseconds from 0, the refreshes of
// the VGA's 400-line timing on it, keys from a script and console lines to a file descriptor.
// Whatever watches a run (a recorder of its pictures, runs that repeat another) does so
// through the hooks below; the host itself writes nothing but the trace. The capture tool
// and the tests drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"    // the refresh ticks of the virtual clock
#include "machine/monitor.h" // the pictures the hooks are shown

// The exit status of a run whose program reads a key after the script's last one.
constexpr int HeadlessKeysRanOut = 3;

// The scan-out's width in text mode (80 cells of 9 pixels); the graphics modes' is 320. The
// text mode's cursor and blinking change its picture without any write.
constexpr int TextPictureWidth = 720;

// A refresh as the hooks see it.
struct HeadlessRefresh {
    uint64_t N;   // the refresh's number, from 1; at the end of a run, the last one's
    bool Changed; // something was drawn since refresh N - 1 (at the end: since refresh N)
    // What refresh N shows (at the end: what the next refresh would), made when first asked
    // for: a hook that takes no picture costs the run nothing.
    const Picture& Shown() const { return MonitorPicture(); }
};

// What the host tells whoever watches a run. Each is optional.
struct HeadlessHooks {
    // Called by the host at every refresh, before it is marked shown.
    std::function<void(const HeadlessRefresh& refresh)> Refresh;
    // Called by the host after each console line went to the echo's descriptor (or nowhere),
    // with the write's result (0 or an errno value); returns the result the program sees.
    std::function<int(const std::string& line, int result)> ConsoleLine;
    // Called by HeadlessFinish at the end of a run: the refresh is the last one, Changed true
    // when the program drew something after it. Returns false when the hook's own work failed.
    std::function<bool(const HeadlessRefresh& last)> End;
};

struct HeadlessOptions {
    std::vector<uint16_t> Keys; // BIOS codes (scan << 8 | character), in reading order
    bool FrameDigests = false;  // digest every refreshed picture even without a trace
    int EchoFd = 1;             // where console lines are echoed; -1 drops them
    // How long a text page stays up before its key is taken, in microseconds. A text page's
    // key is one the program reads while the monitor shows a graphics mode: the dialogue
    // reads its keys on the text screen, the six pages over the planar picture. The
    // refreshes inside the hold happen as in a wait.
    uint64_t HoldMicros = 0;
    HeadlessHooks Hooks;
};

// Called by HeadlessPowerOn, and by the tests, the benchmarks and the fuzz runs between runs
// (HeadlessReset({}) drops the hooks of the run before); clock and refresh count to 0, keys
// and hooks as OPTIONS say.
void HeadlessReset(const HeadlessOptions& options = {});
// Called by the tool, the page's video run, the tests, the benchmarks and the fuzz runs before
// a run: MachinePowerOn() and then HeadlessReset(OPTIONS).
void HeadlessPowerOn(const HeadlessOptions& options = {});
// Called by the tool, the page's video run and the tests at the end of a run, after
// HeadlessAudioFinish; hands the end to the End hook. Returns false when the hook failed.
bool HeadlessFinish();

// Called by the tool, the page's video run and the tests; reads a key script: comma-separated
// tokens, a printable character for itself or a key name (esc, enter, space, tab, backspace, comma,
// ctrl+c, ctrl+break, f1..f12, up, down, left, right, home, end, pgup, pgdn, ins, del), each
// optionally followed by *N to repeat it N times. Returns false and sets ERROR for a bad script.
bool ParseKeyScript(const std::string& spec, std::vector<uint16_t>& keys, std::string& error);
// The keys of the whole show once through: yes to music, 22000 Hz, the six pages, Esc. The
// capture tool's default, and the keys of the video made in the page.
constexpr const char* ShowKeyScript = "y,5,space*5,esc";
// Called by the tool's --help; the key names above, comma-separated, in the order of their table.
std::string KeyScriptNames();

// Called by the tool, the page's video run and the tests; the refreshes so far (the frame
// number of the last one).
uint64_t HeadlessRefreshCount();
// Called by the tests; the sha256 of the last refreshed picture, the monitor's scan-out at its own
// size (RGB), as the trace has it; "" until a refresh computed one (with a trace or FrameDigests).
std::string HeadlessFrameDigest();
