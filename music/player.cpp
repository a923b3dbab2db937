// The player's four operations: the module is read whole through the run time into a heap
// block of its own size, then handed to the module player, which mixes it in the background.
#include "music/player.h"

#include <cstring>

#include "machine/modplayer.h"
#include "machine/runtime.h"
#include "machine/trace.h"
#include "music/module_file.h"

namespace {

constexpr int16_t StatusPlaying = 0;
constexpr int16_t StatusReadFailed = 1;
constexpr int16_t StatusAlreadyPlaying = 2;
constexpr int16_t StatusNoMemory = 4;
constexpr uint8_t PlayModeEndless = 4;
// libopenmpt mixes from 8000 Hz up; a lower rate is taken as the lowest the mixer has.
constexpr uint16_t LowestRate = 8000;

// Reads the module named NAME into a new heap block; BLOCK and SIZE are set on status 0.
int16_t ReadModule(const std::string& name, uint8_t*& block, uint32_t& size) {
    FileRec file;
    file.Traced = false;
    if (FileOpen(file, name) != 0) {
        return StatusReadFailed;
    }
    uint8_t header[ModuleHeaderBytes];
    uint32_t got = 0;
    if (FileRead(file, header, sizeof header, &got) != 0 || got != sizeof header) {
        FileClose(file);
        return StatusReadFailed;
    }
    size = ModuleSize(header);
    if (size == 0) {
        FileClose(file);
        return StatusReadFailed; // no module the player knows
    }
    block = static_cast<uint8_t*>(HeapTryGet(size));
    if (!block) {
        FileClose(file);
        return StatusNoMemory;
    }
    std::memcpy(block, header, sizeof header);
    uint32_t rest = size - ModuleHeaderBytes;
    int error = FileRead(file, block + ModuleHeaderBytes, rest, &got);
    int closed = FileClose(file);
    if (error != 0 || got != rest || closed != 0) {
        HeapTryFree(block, size);
        block = nullptr;
        return StatusReadFailed;
    }
    return StatusPlaying;
}

} // namespace

void DetectHardware() {
    // No ISA bus to probe: device 7 is the host's sound output, which is always there to try.
    TraceEvent("music detect");
}

void SetChannelVolumes(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4) {
    TraceEvent("music volumes " + std::to_string(v1) + " " + std::to_string(v2) + " " +
               std::to_string(v3) + " " + std::to_string(v4));
    ModPlayerSetVolumes(v1, v2, v3, v4);
}

void LoadAndPlay(int16_t& status, int16_t device, uint16_t rate, uint8_t noVolumeSlides,
                 uint8_t playMode, const std::string& fileName) {
    if (ModPlayerPlaying()) {
        status = StatusAlreadyPlaying;
    } else {
        uint8_t* module = nullptr;
        uint32_t size = 0;
        status = ReadModule(fileName, module, size);
        if (status == StatusPlaying) {
            if (noVolumeSlides != 0) {
                LeaveOutVolumeSlides(module, size);
            }
            ModPlayerSetup setup;
            setup.Rate = rate < LowestRate ? LowestRate : rate;
            setup.Loop = playMode == PlayModeEndless;
            setup.ToOutput = device == ModPlayerHostDevice;
            if (!ModPlayerStart(module, size, setup)) {
                status = StatusReadFailed; // the bytes are there, but no module the mixer plays
            }
        }
    }
    TraceEvent("music load " + std::to_string(status) + " " + std::to_string(device) + " " +
               std::to_string(rate) + " " + std::to_string(noVolumeSlides) + " " +
               std::to_string(playMode) + " " + fileName);
}

void StopPlaying() {
    TraceEvent("music stop");
    ModPlayerStop();
}
