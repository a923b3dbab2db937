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
    : loop_(loop), rate_(rate), gainStep_(static_cast<float>(1.0 / (rate * GainSlewSeconds))),
      scratch_(RenderChunk * 2), mixedAt_(RenderChunk) {}

ModMix::~ModMix() = default;

void ModMix::Take(ModMixerPtr mixer) {
    built_ = std::move(mixer);
    if (!built_) {
        return;
    }
    built_->Module.set_repeat_count(loop_ ? -1 : 0);
    built_->Module.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                    StereoSeparationPercent);
    built_->Module.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL,
                                    MasterGainMillibel);
    GiveShares();
}

int ModMix::ChannelCount() const {
    return built_ ? built_->Module.get_num_channels() : 0;
}

void ModMix::Apply(const uint8_t volumes[Channels], bool immediately) {
    uint8_t loudest = *std::max_element(volumes, volumes + Channels);
    targetGain_ = loudest / 255.0f;
    if (immediately) {
        gain_ = targetGain_;
    }
    if (loudest == 0) {
        return; // the shares do not matter while everything is silent
    }
    // The shares are heard from the next piece of the mix on (at most RenderChunk frames
    // later); the program always sets all four alike, so only the gain moves.
    for (int c = 0; c < Channels; ++c) {
        shares_[c] = static_cast<double>(volumes[c]) / loudest;
    }
    if (built_) {
        GiveShares();
    }
}

// libopenmpt's mix depends on the sizes of the pieces it is asked for (a tick that ends
// inside a piece rounds differently), so it is always asked for whole pieces of RenderChunk
// frames and the requests are served from the last piece: every host hears the same samples
// however its output pulls them.
void ModMix::Render(int16_t* stereo, uint32_t frames) {
    if (!built_ || pastEnd_) {
        std::fill(stereo, stereo + 2 * size_t{frames}, int16_t{0});
        return;
    }
    while (frames > 0) {
        if (mixedAt_ == RenderChunk) {
            size_t got = built_->Module.read_interleaved_stereo(static_cast<int32_t>(rate_),
                                                                RenderChunk, scratch_.data());
            std::fill(scratch_.begin() + 2 * got, scratch_.end(), 0.0f);
            mixedAt_ = 0;
        }
        uint32_t take = std::min(frames, RenderChunk - mixedAt_);
        const float* mixed = scratch_.data() + 2 * mixedAt_;
        for (uint32_t i = 0; i < take; ++i) {
            if (gain_ < targetGain_) {
                gain_ = std::min(targetGain_, gain_ + gainStep_);
            } else if (gain_ > targetGain_) {
                gain_ = std::max(targetGain_, gain_ - gainStep_);
            }
            stereo[2 * i] = ToSample(mixed[2 * i] * gain_);
            stereo[2 * i + 1] = ToSample(mixed[2 * i + 1] * gain_);
        }
        mixedAt_ += take;
        stereo += 2 * take;
        frames -= take;
    }
}

void ModMix::SeekTo(double frame) {
    gain_ = targetGain_;
    mixedAt_ = RenderChunk; // the piece mixed before the seek is not the music after it
    if (!built_ || !(frame > 0)) {
        return;
    }
    openmpt::module& module = built_->Module;
    // libopenmpt times its rows in frames at the rate it last mixed at; an empty read sets
    // ours, so that a row's time is a whole number of our frames.
    module.read_interleaved_stereo(static_cast<int32_t>(rate_), 0, scratch_.data());
    double seconds = frame / rate_;
    const double duration = module.get_duration_seconds();
    if (loop_ && duration > 0) {
        seconds = std::fmod(seconds, duration);
    }
    // A row landed on is begun as if played into, its samples where they would be by then.
    pastEnd_ = !loop_ && seconds >= duration;
    if (pastEnd_) {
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
    double rest = std::max(0.0, std::round((seconds - landed) * rate_));
    std::vector<int16_t> dropped(2 * RenderChunk);
    while (rest > 0) {
        const uint32_t take = static_cast<uint32_t>(std::min<double>(rest, RenderChunk));
        Render(dropped.data(), take);
        rest -= take;
    }
}

void ModMix::GiveShares() {
    for (int c = 0; c < Channels; ++c) {
        built_->Interactive->set_channel_volume(c, shares_[c]);
    }
}
