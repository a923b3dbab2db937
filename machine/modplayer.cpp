// The module player over libopenmpt.
//
// libopenmpt keeps a channel's volume in 1/64 steps and takes a change only at the next
// tick (20 ms at the usual tempo), which would turn the program's 256-step fade into 65
// steps on a 20 ms grid. So the loudest of the four volumes becomes a gain of our own on
// the mixed output, taken at the very next frame and slewed so that no jump clicks, and
// libopenmpt's channel volumes carry only each channel's share of that loudest one. When
// all four are equal, as in everything the program does, the shares are exactly 1 and
// every one of the 256 levels is heard as it is set.
#include "machine/modplayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/module_layout.h"
#include "machine/runtime.h"

namespace {

constexpr int Channels = 4;

// Amiga channels are hard left, right, right, left; half of that keeps the picture wide
// without the hard split that tires on headphones.
constexpr int StereoSeparationPercent = 50;
// Four full-scale channels in phase, with the resampler's overshoot on the highest notes,
// peak at about 1.43 of full scale; -4 dB keeps even that clear of clipping.
constexpr int MasterGainMillibel = -400;
// The output gain moves from silent to full in this time at most: short enough to follow
// every 6 ms step of the fade, long enough that a cut from full to 0 does not click.
constexpr double GainSlewSeconds = 0.005;
constexpr uint32_t RenderChunk = 512;

// The player starts at order 0 and never seeks, asks for a length or picks a subsong, so
// the walk through every subsong that libopenmpt makes at load time by default is skipped.
const std::map<std::string, std::string> LoadControls = {{"load.skip_subsongs_init", "1"}};

// libopenmpt's mixer for a module, with the log its loader writes to.
struct Mixer {
    Mixer(const uint8_t* module, uint32_t size)
        : Module(reinterpret_cast<const std::byte*>(module), size, Log, LoadControls),
          Interactive(static_cast<openmpt::ext::interactive*>(
              Module.get_interface(openmpt::ext::interactive_id))) {}

    std::ostringstream Log; // libopenmpt's loader messages; nobody reads them
    openmpt::module_ext Module;
    openmpt::ext::interactive* Interactive;
};

// The mixer guesses the format from the bytes: a file with a four-channel tag at byte 1080
// that begins like another tracker's file would be mixed as that one, with its own channels.
// Only the four channels of a ProTracker module are this player's; anything else is nullptr.
std::unique_ptr<Mixer> BuildMixer(const uint8_t* module, uint32_t size) {
    try {
        auto mixer = std::make_unique<Mixer>(module, size);
        if (mixer->Interactive != nullptr && mixer->Module.get_metadata("type") == "mod" &&
            mixer->Module.get_num_channels() == Channels) {
            return mixer;
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

// The player's output. Building libopenmpt's first mixer in a process costs it its resampler
// tables, the most of a run that never mixes; so unless the mixer had to be built for the
// start's verdict, it is built when the host prepares to pull samples. Until then the source
// keeps what it is told for the mixer, which takes it as it comes: libopenmpt's settings only
// replace one another, so the mix is the same whenever the mixer is built before the first
// sample.
class ModSource final : public AudioSource {
  public:
    ModSource(const uint8_t* module, uint32_t size, const ModPlayerSetup& setup,
              std::unique_ptr<Mixer> built)
        : Bytes(module), Size(size), Loop(setup.Loop), Rate(setup.Rate),
          GainStep(static_cast<float>(1.0 / (setup.Rate * GainSlewSeconds))) {
        Scratch.resize(RenderChunk * 2);
        if (built) {
            Take(std::move(built));
        }
    }

    void Prepare() override {
        if (Prepared) {
            return;
        }
        Prepared = true;
        if (!Built) {
            // Only bytes that ModPlayerSureToLoad vouched for come here; should the mixer
            // still refuse them, the source stays silent.
            Take(BuildMixer(Bytes, Size));
        }
    }

    // The mixer's channels; before it is built, the four it is sure to have.
    int ChannelCount() const {
        if (Built) {
            return Built->Module.get_num_channels();
        }
        return Prepared ? 0 : Channels;
    }

    // Volumes 0..255 of the four channels: the loudest as our gain, the shares to libopenmpt.
    void Apply(const uint8_t volumes[Channels], bool immediately) {
        uint8_t loudest = *std::max_element(volumes, volumes + Channels);
        TargetGain = loudest / 255.0f;
        if (immediately) {
            Gain = TargetGain;
        }
        if (loudest == 0) {
            return; // the shares do not matter while everything is silent
        }
        // The shares are heard from the next piece of the mix on (at most RenderChunk frames
        // later); the program always sets all four alike, so only the gain moves.
        for (int c = 0; c < Channels; ++c) {
            Shares[c] = static_cast<double>(volumes[c]) / loudest;
        }
        if (Built) {
            GiveShares();
        }
    }

    // libopenmpt's mix depends on the sizes of the pieces it is asked for (a tick that ends
    // inside a piece rounds differently), so it is always asked for whole pieces of
    // RenderChunk frames and the host's requests are served from the last piece: every host
    // hears the same samples however its output pulls them.
    void Render(int16_t* stereo, uint32_t frames) override {
        if (!Built) {
            std::fill(stereo, stereo + 2 * size_t{frames}, int16_t{0});
            return;
        }
        while (frames > 0) {
            if (MixedAt == RenderChunk) {
                size_t got = Built->Module.read_interleaved_stereo(static_cast<int32_t>(Rate),
                                                                   RenderChunk, Scratch.data());
                std::fill(Scratch.begin() + 2 * got, Scratch.end(), 0.0f);
                MixedAt = 0;
            }
            uint32_t take = std::min(frames, RenderChunk - MixedAt);
            const float* mixed = Scratch.data() + 2 * MixedAt;
            for (uint32_t i = 0; i < take; ++i) {
                if (Gain < TargetGain) {
                    Gain = std::min(TargetGain, Gain + GainStep);
                } else if (Gain > TargetGain) {
                    Gain = std::max(TargetGain, Gain - GainStep);
                }
                stereo[2 * i] = ToSample(mixed[2 * i] * Gain);
                stereo[2 * i + 1] = ToSample(mixed[2 * i + 1] * Gain);
            }
            MixedAt += take;
            stereo += 2 * take;
            frames -= take;
        }
    }

  private:
    // The mixer from now on, set up with everything told so far.
    void Take(std::unique_ptr<Mixer> mixer) {
        Built = std::move(mixer);
        if (!Built) {
            return;
        }
        Built->Module.set_repeat_count(Loop ? -1 : 0);
        Built->Module.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                       StereoSeparationPercent);
        Built->Module.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL,
                                       MasterGainMillibel);
        GiveShares();
    }

    void GiveShares() {
        for (int c = 0; c < Channels; ++c) {
            Built->Interactive->set_channel_volume(c, Shares[c]);
        }
    }

    // Our own conversion from the float mix: no dither, so silence is exact zeros and every
    // run mixes the same samples.
    static int16_t ToSample(float x) {
        long s = std::lrint(x * 32767.0f);
        return static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
    }

    const uint8_t* Bytes; // the player's block, kept until the stop
    uint32_t Size;
    bool Loop;
    uint32_t Rate;
    std::unique_ptr<Mixer> Built;
    bool Prepared = false;
    double Shares[Channels] = {1.0, 1.0, 1.0, 1.0};
    float GainStep;
    float Gain = 0.0f, TargetGain = 0.0f;
    std::vector<float> Scratch;     // the last piece of the mix, RenderChunk stereo frames
    uint32_t MixedAt = RenderChunk; // its first frame not yet handed out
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
    std::unique_ptr<Mixer> built;
    if (!ModPlayerSureToLoad(module, size)) {
        built = BuildMixer(module, size);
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

uint8_t ModPlayerVolume(int channel) {
    return channel >= 1 && channel <= Channels ? Volumes[channel - 1] : 0;
}

int ModPlayerChannels() {
    return Source ? Source->ChannelCount() : 0;
}

bool ModPlayerMixerLoads(const uint8_t* module, uint32_t size) {
    return BuildMixer(module, size) != nullptr;
}

void ModPlayerReset() {
    ModPlayerStop();
    std::fill(Volumes, Volumes + Channels, uint8_t{0});
}
