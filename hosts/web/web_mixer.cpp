// The player's mixer as the program's module on the page sees it: the program never mixes
// here (the music is mixed in the audio worklet, by hosts/web/mix/), so the page carries
// libopenmpt only once, in the mixer's own module. Whether a module plays is still the
// mixer's word: the page asks the mixer's module, run on the page's own thread for that,
// which gives the start the verdict every other host's player gives, from the same code.
#include <emscripten.h>

#include <algorithm>

#include "machine/mod_mix.h"
#include "machine/modplayer.h"

// clang-format off
EM_ASYNC_JS(int, web_module_loads, (const uint8_t* module, int size), {
    return await TovraPage.moduleLoads(HEAPU8.slice(module, module + size)) ? 1 : 0;
});
// clang-format on

namespace {

constexpr int Channels = 4;

} // namespace

// All that is kept of a mixer the page's verdict allowed: nothing mixes on this side.
struct ModMixer {};

void ModMixerFree::operator()(ModMixer* mixer) const {
    delete mixer;
}

ModMixerPtr ModMixerBuild(const uint8_t* module, uint32_t size) {
    if (module == nullptr || !web_module_loads(module, static_cast<int>(size))) {
        return nullptr;
    }
    return ModMixerPtr(new ModMixer);
}

// The header's look is the mixer module's too: here every start asks it the whole verdict.
bool ModPlayerSureToLoad(const uint8_t*, uint32_t) {
    return false;
}

ModMix::ModMix(uint32_t rate, bool loop) : loop_(loop), rate_(rate), gainStep_(0.0f), mixedAt_(0) {}

ModMix::~ModMix() = default;

void ModMix::Take(ModMixerPtr mixer) {
    built_ = std::move(mixer);
}

// The verdict is that the mixer plays the module as four channels.
int ModMix::ChannelCount() const {
    return built_ ? Channels : 0;
}

void ModMix::Apply(const uint8_t volumes[Channels], bool immediately) {
    targetGain_ = *std::max_element(volumes, volumes + Channels) / 255.0f;
    if (immediately) {
        gain_ = targetGain_;
    }
}

// Never pulled on this host; silence should anything ask.
void ModMix::Render(int16_t* stereo, uint32_t frames) {
    std::fill(stereo, stereo + 2 * size_t{frames}, int16_t{0});
}

void ModMix::GiveShares() {}
