// The window host's audio: SDL's audio thread pulls the player's source; SDL converts our
// 16-bit stereo at the mixing rate to whatever the device takes.
#include <SDL.h>

#include <cstdio>

#include "hosts/sdl/held_stderr.h"
#include "machine/host.h"

namespace {

SDL_AudioDeviceID Device = 0;
AudioSource* Source = nullptr;
bool SilenceSaid = false;

// No sound device is no error: the show goes on silent, and the user is told why, once.
bool NoSound() {
    if (!SilenceSaid) {
        SilenceSaid = true;
        std::fprintf(stderr, "tovrainv: no sound device (%s); the show goes on without music\n",
                     SDL_GetError());
    }
    return false;
}

// Runs on SDL's audio thread, with the device lock held.
void SDLCALL Pull(void*, Uint8* stream, int bytes) {
    if (Source) {
        Source->Render(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(bytes) / 4);
    } else {
        SDL_memset(stream, 0, static_cast<size_t>(bytes));
    }
}

// About 20..60 ms a buffer: low latency for volume changes, room enough not to underrun.
Uint16 BufferFrames(uint32_t rate) {
    return rate <= 16000 ? 512 : 1024;
}

} // namespace

bool HostAudioOpen(uint32_t rate, AudioSource* source) {
    HostAudioClose();
    if (!source || rate == 0) {
        return false;
    }
    // The sound library says on stderr what it did not find on its way to a device; the
    // one line of NoSound is all a user without one needs to read.
    HeldStderr held;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        held.Release(false);
        return NoSound();
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = BufferFrames(rate);
    want.callback = Pull;
    SDL_AudioSpec have{};
    Source = source;
    Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    held.Release(Device != 0);
    if (Device == 0) {
        Source = nullptr;
        return NoSound();
    }
    source->Prepare(); // the device is still paused: its thread does not pull yet
    SDL_PauseAudioDevice(Device, 0);
    return true;
}

void HostAudioClose() {
    if (Device != 0) {
        SDL_CloseAudioDevice(Device); // waits for a running callback; none follows
        Device = 0;
    }
    Source = nullptr;
}

void HostAudioLock() {
    if (Device != 0) {
        SDL_LockAudioDevice(Device);
    }
}

void HostAudioUnlock() {
    if (Device != 0) {
        SDL_UnlockAudioDevice(Device);
    }
}
