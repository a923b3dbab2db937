// The program's own fade-out of the music: 256 volume steps of 6 ms, 1536 ms in all.
#include "machine/runtime.h"
#include "music/player.h"

void FadeOutMusic() {
    for (int v = 255; v >= 0; --v) {
        uint8_t level = static_cast<uint8_t>(v);
        SetChannelVolumes(level, level, level, level);
        Delay(6);
    }
}
