// libopenmpt's mix of a module, as the player's output hears it: the program's four channel
// volumes, our own output gain, whole pieces of the mix handed out in any sizes. The player
// (machine/modplayer.cpp) mixes with it, and so does every host that mixes on a thread of
// its own, so that every host hears the same samples.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// libopenmpt's mixer for a module (opaque outside mod_mix.cpp).
struct ModMixer;
struct ModMixerFree {
    void operator()(ModMixer* mixer) const;
};
using ModMixerPtr = std::unique_ptr<ModMixer, ModMixerFree>;

// Called by the player, the page's mixer module (hosts/web/mix), the maker's module check and
// the tests; builds a mixer for MODULE (SIZE bytes, read only while building) and returns it
// when it plays them as the four channels of a ProTracker module, else nullptr.
ModMixerPtr ModMixerBuild(const uint8_t* module, uint32_t size);

// The state of one playing module's mix at RATE Hz: the player's source and the page's mixer
// module (hosts/web/mix) each hold one.
class ModMix {
  public:
    ModMix(uint32_t rate, bool loop);
    ~ModMix();
    ModMix(const ModMix&) = delete;
    ModMix& operator=(const ModMix&) = delete;

    // Called by the holder once the mixer is built; it takes everything told so far.
    void Take(ModMixerPtr mixer);
    // Called by the player's source; true once a mixer has been taken.
    bool HasMixer() const { return built_ != nullptr; }
    // Called by the player's source; the mixer's channel count (0 without a mixer).
    int ChannelCount() const;
    // Called by the holder at the start and at every change of the channel volumes: volumes
    // 0..255 of the four channels; IMMEDIATELY skips the gain's slew.
    void Apply(const uint8_t volumes[4], bool immediately);
    // Called by the holder's output; fills FRAMES interleaved stereo 16-bit frames; silence
    // without a mixer.
    void Render(int16_t* stereo, uint32_t frames);
    // Called by a host whose output fell far behind the show (the page's mixer after a long
    // hold); the mix goes on from FRAME frames after the music's start, as it would after
    // mixing that far (wrapped round the loop; past the end of a module played once,
    // silence), at the gain last applied. Quick at any FRAME: libopenmpt seeks to the row,
    // and only the rest of the row is mixed.
    void SeekTo(double frame);

  private:
    void GiveShares();

    bool loop_;
    uint32_t rate_;
    ModMixerPtr built_;
    double shares_[4] = {1.0, 1.0, 1.0, 1.0};
    float gainStep_;
    float gain_ = 0.0f, targetGain_ = 0.0f;
    std::vector<float> scratch_; // the last piece of the mix
    uint32_t mixedAt_;           // its first frame not yet handed out
    bool pastEnd_ = false;       // sought past the end of a module played once
};
