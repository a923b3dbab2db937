// The browser host's audio: the player's source is rendered on the page's main thread in step
// with the program (the frames due by the run time, as the headless host does with virtual
// time) and posted to an AudioWorklet, which plays them from a queue deep enough that a busy
// page does not click. The AudioContext runs at the mixing rate itself, so the page's output
// holds exactly the samples the source mixed.
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "platform/host.h"
#include "platform/web/web_page.h"

EM_JS(int, web_audio_open, (int rate), { return TovraPage.audioOpen(rate) ? 1 : 0; });
EM_JS(void, web_audio_post, (const float* left, const float* right, int frames),
      { TovraPage.audioPost(left, right, frames); });
EM_JS(void, web_audio_close, (), { TovraPage.audioClose(); });

namespace {

// Never more than this is rendered at once: after a long stall the rest follows at once.
constexpr uint32_t MaxChunkFrames = 16384;

AudioSource* Source = nullptr;
uint32_t Rate = 0;
uint64_t OpenedAt = 0; // run time in microseconds
uint64_t Rendered = 0; // frames since OpenedAt
bool InPump = false;
std::vector<int16_t> Stereo;
std::vector<float> Left, Right;

} // namespace

void WebAudioPump() {
    if (!Source || InPump) {
        return;
    }
    InPump = true;
    const uint64_t due = (HostMicros() - OpenedAt) * Rate / 1000000;
    while (Rendered < due) {
        uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(due - Rendered, MaxChunkFrames));
        Stereo.resize(size_t{frames} * 2);
        Left.resize(frames);
        Right.resize(frames);
        Source->Render(Stereo.data(), frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // The Web Audio range -1..1 from 16 bits, exactly: s / 32768.
            Left[i] = static_cast<float>(Stereo[2 * i]) / 32768.0f;
            Right[i] = static_cast<float>(Stereo[2 * i + 1]) / 32768.0f;
        }
        web_audio_post(Left.data(), Right.data(), static_cast<int>(frames));
        Rendered += frames;
    }
    InPump = false;
}

bool HostAudioOpen(uint32_t rate, AudioSource* source) {
    HostAudioClose();
    if (!source || rate == 0 || !web_audio_open(static_cast<int>(rate))) {
        return false;
    }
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
    WebAudioPump(); // what was due up to the stop is heard
    Source = nullptr;
    web_audio_close();
}

// The source is rendered only from this thread: the lock renders what is due before a change,
// so every volume the program sets takes effect at its own moment in the music.
void HostAudioLock() {
    WebAudioPump();
}

void HostAudioUnlock() {}

extern "C" EMSCRIPTEN_KEEPALIVE void web_audio_pump() {
    WebAudioPump();
}
