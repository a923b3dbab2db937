// The browser host's audio: the player's source is rendered on the page's main thread in step
// with the program (the frames due by the run time, as the headless host does with virtual
// time) and posted to an AudioWorklet, which plays them from a queue deep enough that a busy
// page does not click. The AudioContext runs at the mixing rate itself, so the page's output
// holds exactly the samples the source mixed.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "hosts/web/web_page.h"
#include "machine/host.h"

EM_JS(int, web_audio_open, (int rate), { return TovraPage.audioOpen(rate) ? 1 : 0; });
EM_JS(void, web_audio_post, (const float* stereo, int frames),
      { TovraPage.audioPost(stereo, frames); });
EM_JS(void, web_audio_close, (), { TovraPage.audioClose(); });

namespace {

// Never more than this is rendered at once: after a long stall the rest follows at once.
constexpr uint32_t MaxChunkFrames = 16384;
// Between changes to the music, frames are posted in pieces of at least 1/50 s: each post
// costs the page a message, and the worklet's queue is ten times deeper.
constexpr uint32_t PiecesPerSecond = 50;

AudioSource* Source = nullptr;
uint32_t Rate = 0;
uint64_t OpenedAt = 0; // run time in microseconds
uint64_t Rendered = 0; // frames since OpenedAt
bool InPump = false;
std::vector<int16_t> Stereo;
std::vector<float> Samples;

// Renders the frames due by now; with WHOLE false only once a piece's worth is due.
void Pump(bool whole) {
    if (!Source || InPump) {
        return;
    }
    const uint64_t due = (HostMicros() - OpenedAt) * Rate / 1000000;
    if (due <= Rendered || (!whole && due - Rendered < Rate / PiecesPerSecond)) {
        return;
    }
    InPump = true;
    while (Rendered < due) {
        uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(due - Rendered, MaxChunkFrames));
        Stereo.resize(size_t{frames} * 2);
        Samples.resize(Stereo.size());
        Source->Render(Stereo.data(), frames);
        for (size_t i = 0; i < Stereo.size(); ++i) {
            // The Web Audio range -1..1 from 16 bits, exactly: s / 32768.
            Samples[i] = static_cast<float>(Stereo[i]) / 32768.0f;
        }
        web_audio_post(Samples.data(), static_cast<int>(frames));
        Rendered += frames;
    }
    InPump = false;
}

} // namespace

void WebAudioPump() {
    Pump(false);
}

bool HostAudioOpen(uint32_t rate, AudioSource* source) {
    HostAudioClose();
    if (!source || rate == 0 || !web_audio_open(static_cast<int>(rate))) {
        return false;
    }
    source->Prepare();
    Source = source;
    Rate = rate;
    OpenedAt = HostMicros();
    Rendered = 0;
    return true;
}

void HostAudioClose() {
    if (!Source) {
        return;
    }
    Pump(true); // what was due up to the stop is heard
    Source = nullptr;
    web_audio_close();
}

// The source is rendered only from this thread: the lock renders what is due before a change,
// so every volume the program sets takes effect at its own moment in the music.
void HostAudioLock() {
    Pump(true);
}

void HostAudioUnlock() {}

extern "C" EMSCRIPTEN_KEEPALIVE void web_audio_pump() {
    WebAudioPump();
}
