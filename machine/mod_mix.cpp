// The mix of a module over libopenmpt.
//
// libopenmpt keeps a channel's volume in 1/64 steps and takes a change only at the next
// tick (20 ms at the usual tempo), which would turn the program's 256-step fade into 65
// steps on a 20 ms grid. So the loudest of the four volumes becomes a gain of our own on
// the mixed output, taken at the very next frame and slewed so that no jump clicks, and
// libopenmpt's channel volumes carry only each channel's share of that loudest one. When
// all four are equal, as in everything the program does, the shares are exactly 1 and
// every one of the 256 levels is heard as it is set.
#include "machine/mod_mix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <map>
#include <sstream>
#include <string>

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

// The player starts at order 0 and picks no subsong; it asks for the length and seeks only
// after a long hold (SeekTo), so the walk through every subsong that libopenmpt makes at
// load time by default is skipped and made only then.
const std::map<std::string, std::string> LoadControls = {{"load.skip_subsongs_init", "1"}};

// Our own conversion from the float mix: no dither, so silence is exact zeros and every
// run mixes the same samples.
int16_t ToSample(float x) {
    long s = std::lrint(x * 32767.0f);
    return static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
}

} // namespace

struct ModMixer {
    ModMixer(const uint8_t* module, uint32_t size)
        : Module(reinterpret_cast<const std::byte*>(module), size, Log, LoadControls),
          Interactive(static_cast<openmpt::ext::interactive*>(
              Module.get_interface(openmpt::ext::interactive_id))) {}

    std::ostringstream Log; // libopenmpt's loader messages; nobody reads them
    openmpt::module_ext Module;
    openmpt::ext::interactive* Interactive;
};

// The mixer guesses the format from the bytes: a file with a four-channel tag at byte 1080
// that begins like another tracker's file would be mixed as that one, with its own channels.
ModMixerPtr ModMixerBuild(const uint8_t* module, uint32_t size) {
    try {
        ModMixerPtr mixer(new ModMixer(module, size));
        if (mixer->Interactive != nullptr && mixer->Module.get_metadata("type") == "mod" &&
            mixer->Module.get_num_channels() == Channels) {
            return mixer;
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

void ModMixerFree::operator()(ModMixer* mixer) const {
    delete mixer;
}

ModMix::ModMix(uint32_t rate, bool loop)
    : Loop(loop), Rate(rate), GainStep(static_cast<float>(1.0 / (rate * GainSlewSeconds))),
      Scratch(RenderChunk * 2), MixedAt(RenderChunk) {}

ModMix::~ModMix() = default;

void ModMix::Take(ModMixerPtr mixer) {
    Built = std::move(mixer);
    if (!Built) {
        return;
    }
    Built->Module.set_repeat_count(Loop ? -1 : 0);
    Built->Module.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                   StereoSeparationPercent);
    Built->Module.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, MasterGainMillibel);
    GiveShares();
}

int ModMix::ChannelCount() const {
    return Built ? Built->Module.get_num_channels() : 0;
}

void ModMix::Apply(const uint8_t volumes[Channels], bool immediately) {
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
// inside a piece rounds differently), so it is always asked for whole pieces of RenderChunk
// frames and the requests are served from the last piece: every host hears the same samples
// however its output pulls them.
void ModMix::Render(int16_t* stereo, uint32_t frames) {
    if (!Built || PastEnd) {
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

void ModMix::SeekTo(double frame) {
    Gain = TargetGain;
    MixedAt = RenderChunk; // the piece mixed before the seek is not the music after it
    if (!Built || !(frame > 0)) {
        return;
    }
    openmpt::module& module = Built->Module;
    // libopenmpt times its rows in frames at the rate it last mixed at; an empty read sets
    // ours, so that a row's time is a whole number of our frames.
    module.read_interleaved_stereo(static_cast<int32_t>(Rate), 0, Scratch.data());
    double seconds = frame / Rate;
    const double duration = module.get_duration_seconds();
    if (Loop && duration > 0) {
        seconds = std::fmod(seconds, duration);
    }
    // A row landed on is begun as if played into, its samples where they would be by then.
    PastEnd = !Loop && seconds >= duration;
    if (PastEnd) {
        return;
    }
    module.ctl_set_boolean("seek.sync_samples", true);
    // libopenmpt lands on the first row that starts at or after the time asked for: asked
    // for a little earlier, it lands before FRAME, and the rest is mixed.
    double landed = HUGE_VAL;
    for (double early = 0.25; landed > seconds && early < 2 * duration + 1; early *= 2) {
        landed = module.set_position_seconds(std::max(0.0, seconds - early));
    }
    // The rest of the row, mixed and dropped, in the pieces every mix is made in.
    double rest = std::max(0.0, std::round((seconds - landed) * Rate));
    std::vector<int16_t> dropped(2 * RenderChunk);
    while (rest > 0) {
        const uint32_t take = static_cast<uint32_t>(std::min<double>(rest, RenderChunk));
        Render(dropped.data(), take);
        rest -= take;
    }
}

void ModMix::GiveShares() {
    for (int c = 0; c < Channels; ++c) {
        Built->Interactive->set_channel_volume(c, Shares[c]);
    }
}
