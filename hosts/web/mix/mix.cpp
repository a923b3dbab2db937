// The page's music mixer: a small WebAssembly module of its own that the audio worklet runs,
// so that the music is mixed on the audio thread at the device's pace. It mixes exactly as
// the player does on every other host (machine/mod_mix.cpp) and hands out each piece as the
// Web Audio range -1..1, planar.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "machine/mod_mix.h"
#include "machine/modplayer.h"

namespace {

constexpr uint32_t MaxFrames = 4096; // the most one call mixes

std::unique_ptr<ModMix> Mix;
uint8_t* Bytes = nullptr; // the module, kept while the mixer reads it
int16_t Stereo[2 * MaxFrames];
float Planar[2 * MaxFrames];

void Forget() {
    Mix.reset();
    delete[] Bytes;
    Bytes = nullptr;
}

} // namespace

extern "C" {

// Called by the worklet and the page; returns a buffer of SIZE bytes for the module to be
// copied into.
EMSCRIPTEN_KEEPALIVE uint8_t* mix_module_buffer(uint32_t size) {
    Forget();
    Bytes = new uint8_t[size > 0 ? size : 1];
    return Bytes;
}

// Called by the page, on its own thread, once the module (SIZE bytes) is in the buffer: the
// start's verdict, exactly as the player gives it on every host (machine/modplayer.cpp): 1
// when the module plays as the four channels of a ProTracker module, else 0.
EMSCRIPTEN_KEEPALIVE int mix_loads(uint32_t size) {
    return Bytes && (ModPlayerSureToLoad(Bytes, size) || ModMixerBuild(Bytes, size)) ? 1 : 0;
}

// Called by the worklet once the module is in the buffer; builds the mixer at RATE Hz, LOOP
// endless, the four channels at the volumes V. Returns 1 when it mixes, 0 when the bytes are
// no module this player plays.
EMSCRIPTEN_KEEPALIVE int mix_open(uint32_t size, uint32_t rate, int loop, int v1, int v2, int v3,
                                  int v4) {
    if (!Bytes || rate == 0) {
        return 0;
    }
    ModMixerPtr mixer = ModMixerBuild(Bytes, size);
    if (!mixer) {
        Forget();
        return 0;
    }
    Mix = std::make_unique<ModMix>(rate, loop != 0);
    const uint8_t volumes[4] = {static_cast<uint8_t>(v1), static_cast<uint8_t>(v2),
                                static_cast<uint8_t>(v3), static_cast<uint8_t>(v4)};
    Mix->Apply(volumes, true);
    Mix->Take(std::move(mixer));
    return 1;
}

// Called by the worklet at the frame where the program set the four channel volumes.
EMSCRIPTEN_KEEPALIVE void mix_volumes(int v1, int v2, int v3, int v4) {
    if (Mix) {
        const uint8_t volumes[4] = {static_cast<uint8_t>(v1), static_cast<uint8_t>(v2),
                                    static_cast<uint8_t>(v3), static_cast<uint8_t>(v4)};
        Mix->Apply(volumes, false);
    }
}

// Called by the worklet; mixes the next FRAMES (at most 4096) and returns them planar: left
// at [0, FRAMES), right at [4096, 4096 + FRAMES). With KEEP 0 the frames are mixed and
// dropped (the music catching up with the show), and nullptr is returned.
EMSCRIPTEN_KEEPALIVE const float* mix_render(uint32_t frames, int keep) {
    if (!Mix || frames > MaxFrames) {
        return nullptr;
    }
    Mix->Render(Stereo, frames);
    if (!keep) {
        return nullptr;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        // The Web Audio range from 16 bits, exactly: s / 32768.
        Planar[i] = static_cast<float>(Stereo[2 * i]) / 32768.0f;
        Planar[MaxFrames + i] = static_cast<float>(Stereo[2 * i + 1]) / 32768.0f;
    }
    return Planar;
}

// Called by the worklet when the music is far behind the show (after a long hold): the mix
// goes on from music frame FRAME (frames since the music began; a double, so a hold of any
// length fits), without mixing the gap.
EMSCRIPTEN_KEEPALIVE void mix_seek(double frame) {
    if (Mix) {
        Mix->SeekTo(frame);
    }
}

// Called by the worklet at the stop, and by the page after its verdict: the mixer and the
// module are given back.
EMSCRIPTEN_KEEPALIVE void mix_close() {
    Forget();
}

} // extern "C"
