// The module player: the program's module held in memory, mixed by machine/mod_mix.cpp into
// the host's audio output.
#include "machine/modplayer.h"

#include <algorithm>
#include <memory>

#include "machine/host.h"
#include "machine/mod_mix.h"
#include "machine/module_layout.h"
#include "machine/runtime.h"

namespace {

constexpr int Channels = 4;

// The player's output. Building libopenmpt's first mixer in a process costs it its resampler
// tables, the most of a run that never mixes; so unless the mixer had to be built for the
// start's verdict, it is built when the host prepares to pull samples. Until then the mix
// keeps what it is told for the mixer, which takes it as it comes: libopenmpt's settings only
// replace one another, so the mix is the same whenever the mixer is built before the first
// sample.
class ModSource final : public AudioSource {
  public:
    ModSource(const uint8_t* module, uint32_t size, const ModPlayerSetup& setup, ModMixerPtr built)
        : Bytes(module), Size(size), Loop(setup.Loop), Mix(setup.Rate, setup.Loop) {
        if (built) {
            Mix.Take(std::move(built));
        }
    }

    void Prepare() override {
        if (Prepared) {
            return;
        }
        Prepared = true;
        if (!Mix.HasMixer()) {
            // Only bytes that ModPlayerSureToLoad vouched for come here; should the mixer
            // still refuse them, the source stays silent.
            Mix.Take(ModMixerBuild(Bytes, Size));
        }
    }

    // The mixer's channels; before it is built, the four it is sure to have.
    int ChannelCount() const {
        if (Mix.HasMixer()) {
            return Mix.ChannelCount();
        }
        return Prepared ? 0 : Channels;
    }

    void Apply(const uint8_t volumes[Channels], bool immediately) {
        Mix.Apply(volumes, immediately);
    }

    void Render(int16_t* stereo, uint32_t frames) override { Mix.Render(stereo, frames); }

    const uint8_t* Bytes; // the player's block, kept until the stop
    uint32_t Size;
    bool Loop;

  private:
    ModMix Mix;
    bool Prepared = false;
};

std::unique_ptr<ModSource> Source;
bool OutputOpen = false;
uint8_t* Block = nullptr;
uint32_t BlockSize = 0;
uint8_t Volumes[Channels] = {0, 0, 0, 0};

void GiveBackBlock() {
    if (Block) {
        HeapTryFree(Block, BlockSize);
    }
    Block = nullptr;
    BlockSize = 0;
}

} // namespace

bool ModPlayerStart(uint8_t* module, uint32_t size, const ModPlayerSetup& setup) {
    ModPlayerStop();
    Block = module;
    BlockSize = size;
    if (setup.Loop && size > ModuleRestartAt && module[ModuleRestartAt] != 0 &&
        module[ModuleRestartAt] < module[ModuleSongLengthAt]) {
        // The endless loop goes on at position 0, whatever the byte says.
        module[ModuleRestartAt] = 0;
    }
    ModMixerPtr built;
    if (!ModPlayerSureToLoad(module, size)) {
        built = ModMixerBuild(module, size);
        if (!built) {
            GiveBackBlock();
            return false;
        }
    }
    Source = std::make_unique<ModSource>(module, size, setup, std::move(built));
    std::fill(Volumes, Volumes + Channels, uint8_t{255});
    Source->Apply(Volumes, true);
    // No output to open is no failure: the module plays on unheard and the show goes on.
    OutputOpen = setup.ToOutput && HostAudioOpen(setup.Rate, Source.get());
    return true;
}

void ModPlayerStop() {
    if (!Source) {
        return;
    }
    if (OutputOpen) {
        HostAudioClose();
        OutputOpen = false;
    }
    Source.reset();
    GiveBackBlock();
}

bool ModPlayerPlaying() {
    return Source != nullptr;
}

void ModPlayerSetVolumes(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4) {
    HostAudioLock();
    Volumes[0] = v1;
    Volumes[1] = v2;
    Volumes[2] = v3;
    Volumes[3] = v4;
    if (Source) {
        Source->Apply(Volumes, false);
    }
    HostAudioUnlock();
}

AudioSource* ModPlayerSource() {
    return Source.get();
}

bool ModPlayerTune(const uint8_t** module, uint32_t* size, bool* loop) {
    if (!Source) {
        return false;
    }
    *module = Source->Bytes;
    *size = Source->Size;
    *loop = Source->Loop;
    return true;
}

uint8_t ModPlayerVolume(int channel) {
    return channel >= 1 && channel <= Channels ? Volumes[channel - 1] : 0;
}

int ModPlayerChannels() {
    return Source ? Source->ChannelCount() : 0;
}

bool ModPlayerMixerLoads(const uint8_t* module, uint32_t size) {
    return ModMixerBuild(module, size) != nullptr;
}

void ModPlayerReset() {
    ModPlayerStop();
    std::fill(Volumes, Volumes + Channels, uint8_t{0});
}
