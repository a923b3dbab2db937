// The headless host: virtual time that moves only when the program waits, the VGA's own
// refresh ticks on it, keys from the script, and each refresh handed to the hooks.
#include "hosts/headless/headless_host.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "hosts/headless/digest.h"
#include "hosts/headless/headless_audio.h"
#include "hosts/headless/interrupts.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"
#include "machine/trace.h"

namespace {

struct HeadlessState {
    HeadlessOptions Options;
    uint64_t Now = 0;       // microseconds
    uint64_t Refreshes = 0; // refresh ticks passed; the next is Refreshes + 1
    size_t NextKey = 0;
    // The digest of the last refreshed picture; a refresh that shows the same picture again
    // keeps it. The text mode's cursor and blinking change the picture without any write.
    std::string Digest;
    bool DigestOfText = false;
};

HeadlessState Host;

void DigestPicture(bool changed) {
    if (!changed && !Host.Digest.empty() && !Host.DigestOfText) {
        return;
    }
    const Picture& picture = MonitorPicture();
    Host.DigestOfText = picture.Width == TextPictureWidth;
    Host.Digest = Sha256Hex(picture.Rgb, static_cast<size_t>(picture.Width) * picture.Height * 3);
}

// One refresh at the current tick: what the monitor holds becomes shown. An interrupted run
// goes no further: the tool removes what it wrote.
void Refresh() {
    if (CaptureInterrupted()) {
        throw ProgramEnd{InterruptedStatus};
    }
    ++Host.Refreshes;
    bool changed = MonitorPending();
    if (TraceEnabled() || Host.Options.FrameDigests) {
        DigestPicture(changed);
        TraceEvent("refresh " + std::to_string(Host.Refreshes) + " " + Host.Digest);
    }
    if (Host.Options.Hooks.Refresh) {
        Host.Options.Hooks.Refresh(HeadlessRefresh{Host.Refreshes, changed});
    }
    MonitorShown();
}

// Moves the clock to T, the music rendered up to both ends of the step.
void AdvanceTo(uint64_t t) {
    HeadlessAudioCatchUp();
    Host.Now = t;
    HeadlessAudioCatchUp();
}

// The clock moves on to END, every refresh tick up to it (one on END included) refreshing.
void WaitUntil(uint64_t end) {
    while (RefreshTickMicros(Host.Refreshes + 1) <= end) {
        AdvanceTo(RefreshTickMicros(Host.Refreshes + 1));
        Refresh();
    }
    AdvanceTo(end);
}

bool WriteAll(int fd, const void* data, size_t size, int& error) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void HeadlessReset(const HeadlessOptions& options) {
    Host.Options = options;
    Host.Now = 0;
    Host.Refreshes = 0;
    Host.NextKey = 0;
    Host.Digest.clear();
    Host.DigestOfText = false;
}

bool HeadlessFinish() {
    const HeadlessHooks& hooks = Host.Options.Hooks;
    return !hooks.End || hooks.End(HeadlessRefresh{Host.Refreshes, MonitorPending()});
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
    WaitUntil(Host.Now + static_cast<uint64_t>(ms) * 1000);
}

uint16_t HostNextKey() {
    if (Host.NextKey >= Host.Options.Keys.size()) {
        std::fprintf(stderr, "tovrainv-capture: the program reads a key after the last key of "
                             "the script\n");
        std::fflush(stderr);
        Halt(HeadlessKeysRanOut);
    }
    // Only the text pages read keys over a graphics mode (the dialogue's are on the text
    // screen): each stays up for the hold before its key is taken.
    if (Host.Options.HoldMicros && MonitorPicture().Width != TextPictureWidth) {
        WaitUntil(Host.Now + Host.Options.HoldMicros);
    }
    return Host.Options.Keys[Host.NextKey++];
}

int HostConsoleEcho(const std::string& line) {
    int result = 0;
    if (Host.Options.EchoFd >= 0) {
        std::string out = line + "\n";
        WriteAll(Host.Options.EchoFd, out.data(), out.size(), result);
    }
    if (Host.Options.Hooks.ConsoleLine) {
        result = Host.Options.Hooks.ConsoleLine(line, result);
    }
    return result;
}

void HeadlessPowerOn(const HeadlessOptions& options) {
    MachinePowerOn();
    HeadlessReset(options);
}
