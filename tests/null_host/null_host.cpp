// The null host: the smallest host there is, written from machine/host.h alone. It has no
// display and no sound device: a virtual clock in microseconds with the VGA's refresh ticks on
// it, the keys of the show's default script, the music pulled in step with the clock and
// thrown away. It prints one line a refresh ("T refresh N DIGEST", DIGEST the sha256 of the
// picture shown), one line a console echo ("console TEXT") and at the end "T exit STATUS",
// so a test can hold it to the capture tool's trace and output. Like any port, it is the
// program's own file once the resource block is appended to it (tools/append_block), and it
// runs where that tovrainv.exe and tovra.mod lie.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/headless/digest.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"

namespace {

// "y,5,space*5,esc": music at the fifth rate, the six pages, Esc.
const uint16_t Keys[] = {0x1579, 0x0635, 0x3920, 0x3920, 0x3920, 0x3920, 0x3920, 0x011B};
constexpr int KeysRunOut = 3; // the capture tool's status for a script that has run out

uint64_t Now = 0;       // microseconds since power-on
uint64_t Refreshes = 0; // the ticks refreshed so far
size_t NextKey = 0;

AudioSource* Music = nullptr;
uint32_t MusicRate = 0;
uint64_t MusicOpenedAt = 0;
uint64_t MusicFrames = 0; // rendered since the output opened

// Renders the music due up to Now into a scratch buffer.
void CatchUpMusic() {
    if (!Music) {
        return;
    }
    const uint64_t due = (Now - MusicOpenedAt) * MusicRate / 1000000;
    static std::vector<int16_t> scratch(2 * 4096);
    while (MusicFrames < due) {
        const auto frames = static_cast<uint32_t>(std::min<uint64_t>(due - MusicFrames, 4096));
        Music->Render(scratch.data(), frames);
        MusicFrames += frames;
    }
}

// Called by the waits; moves the clock on to T, the music with it.
void MoveTo(uint64_t t) {
    Now = t;
    CatchUpMusic();
}

// Called at every tick the clock reaches: the picture shown, then all is shown.
void Refresh() {
    ++Refreshes;
    const Picture& picture = MonitorPicture();
    const std::string digest =
        Sha256Hex(picture.Rgb, static_cast<size_t>(picture.Width) * picture.Height * 3);
    std::printf("%llu refresh %llu %s\n", static_cast<unsigned long long>(Now),
                static_cast<unsigned long long>(Refreshes), digest.c_str());
    MonitorShown();
}

} // namespace

uint64_t HostMicros() {
    return Now;
}

void HostAwaitRefresh() {
    MoveTo(RefreshTickMicros(Refreshes + 1));
    Refresh();
}

void HostDelay(uint32_t ms) {
    const uint64_t end = Now + uint64_t{ms} * 1000;
    while (RefreshTickMicros(Refreshes + 1) <= end) {
        MoveTo(RefreshTickMicros(Refreshes + 1));
        Refresh();
    }
    MoveTo(end);
}

uint16_t HostNextKey() {
    if (NextKey == sizeof Keys / sizeof Keys[0]) {
        Halt(KeysRunOut);
    }
    return Keys[NextKey++];
}

int HostConsoleEcho(const std::string& line) {
    std::printf("console %s\n", line.c_str());
    return 0;
}

bool HostAudioOpen(uint32_t rate, AudioSource* source) {
    HostAudioClose();
    if (!source || rate == 0) {
        return false;
    }
    source->Prepare();
    Music = source;
    MusicRate = rate;
    MusicOpenedAt = Now;
    MusicFrames = 0;
    return true;
}

void HostAudioClose() {
    CatchUpMusic();
    Music = nullptr;
}

void HostAudioLock() {
    CatchUpMusic();
}

void HostAudioUnlock() {}

// Called by the test; runs the show once and prints what it showed. Returns its exit status.
int main() {
    MachinePowerOn();
    const int status = RunProgram();
    HostAudioClose();
    std::printf("%llu exit %d\n", static_cast<unsigned long long>(Now), status);
    return std::fflush(stdout) == 0 ? status : 1;
}
