// The browser host's audio: the music is mixed on the page's audio thread by the player's own
// mixer (hosts/web/mix/, run by hosts/web/worklet.js) at the device's pace, so that neither a
// busy page nor the page's clock running apart from the device's can starve or drift it. This
// side tells the mixer the module, and then what the program does to it, each stamped with
// the show's frame it happens at: the frames due by the run time, as the headless host counts
// them in virtual time, so every change lands at the frame it lands at there. The
// AudioContext runs at the mixing rate itself, so the output holds exactly the samples mixed.
#include <emscripten.h>

#include <cstring>

#include "hosts/web/web_page.h"
#include "machine/host.h"
#include "machine/modplayer.h"

// clang-format off
EM_JS(int, web_audio_open,
      (int rate, const uint8_t* module, int size, int loop, int v1, int v2, int v3, int v4,
       int clockMs), {
    return TovraPage.audioOpen(rate, HEAPU8.slice(module, module + size), loop ? true : false,
                               [v1, v2, v3, v4], clockMs) ? 1 : 0;
});
EM_JS(void, web_audio_clock, (double frame), {
    TovraPage.audioPost({kind: 'clock', s: frame});
});
EM_JS(void, web_audio_volumes, (double frame, int v1, int v2, int v3, int v4), {
    TovraPage.audioPost({kind: 'volumes', s: frame, volumes: [v1, v2, v3, v4]});
});
EM_JS(void, web_audio_close, (double frame), { TovraPage.audioClose(frame); });
// clang-format on

namespace {

// The show's clock reaches the mixer this often: from here while the program runs, and from
// the page's pump timer (hosts/web/page/audio.js, which the open hands it to) while the
// program waits and the context runs. The mixer counts the show on by its own frames between
// two stamps, so a stamp only mends the drift between the page's clock and the device's: at
// 1500 ppm apart that is 1.5 ms a second, well inside the lead's window. More often costs
// messages, and waking a page that waits on a text page more often costs a phone its
// battery, for nothing: each wake of a waiting page costs its main thread some 0.2 ms.
constexpr uint64_t ClockEveryMicros = 1000000;

bool Open = false;
uint32_t Rate = 0;
uint64_t OpenedAt = 0;  // run time in microseconds
uint64_t ClockedAt = 0; // when the mixer last heard the clock
uint8_t Volumes[4] = {0, 0, 0, 0};

// The show's frame now: the frames due since the music started.
double ShowFrame() {
    return static_cast<double>((HostMicros() - OpenedAt) * Rate / 1000000);
}

} // namespace

void WebAudioPump() {
    if (Open && HostMicros() - ClockedAt >= ClockEveryMicros) {
        web_audio_pump();
    }
}

bool HostAudioOpen(uint32_t rate, AudioSource* source) {
    HostAudioClose();
    const uint8_t* module = nullptr;
    uint32_t size = 0;
    bool loop = true;
    if (!source || rate == 0 || !ModPlayerTune(&module, &size, &loop)) {
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        Volumes[c] = ModPlayerVolume(c + 1);
    }
    // The source itself is never pulled here: its mixer is not even built on this thread.
    if (!web_audio_open(static_cast<int>(rate), module, static_cast<int>(size), loop ? 1 : 0,
                        Volumes[0], Volumes[1], Volumes[2], Volumes[3],
                        static_cast<int>(ClockEveryMicros / 1000))) {
        return false;
    }
    Open = true;
    Rate = rate;
    OpenedAt = HostMicros();
    ClockedAt = OpenedAt;
    return true;
}

void HostAudioClose() {
    if (!Open) {
        return;
    }
    Open = false;
    // Everything up to the stop's frame is heard, the fade to its end.
    web_audio_close(ShowFrame());
}

void HostAudioLock() {}

// A change of the volumes goes to the mixer at once, stamped with its frame.
void HostAudioUnlock() {
    if (!Open) {
        return;
    }
    uint8_t now[4];
    for (int c = 0; c < 4; ++c) {
        now[c] = ModPlayerVolume(c + 1);
    }
    if (std::memcmp(now, Volumes, sizeof now) != 0) {
        std::memcpy(Volumes, now, sizeof now);
        ClockedAt = HostMicros();
        web_audio_volumes(ShowFrame(), now[0], now[1], now[2], now[3]);
    }
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_audio_pump() {
    if (Open) {
        ClockedAt = HostMicros();
        web_audio_clock(ShowFrame());
    }
}

} // extern "C"
