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

// Called by the player and the hosts; builds a mixer for MODULE (SIZE bytes, read only while
// building) and returns it when it plays them as the four channels of a ProTracker module,
// else nullptr.
ModMixerPtr ModMixerBuild(const uint8_t* module, uint32_t size);

// The state of one playing module's mix at RATE Hz.
class ModMix {
  public:
    ModMix(uint32_t rate, bool loop);
    ~ModMix();
    ModMix(const ModMix&) = delete;
    ModMix& operator=(const ModMix&) = delete;

    // Called once the mixer is built; it takes everything told so far.
    void Take(ModMixerPtr mixer);
    // True once a mixer has been taken.
    bool HasMixer() const { return Built != nullptr; }
    // The mixer's channel count (0 without a mixer).
    int ChannelCount() const;
    // Volumes 0..255 of the four channels; IMMEDIATELY skips the gain's slew.
    void Apply(const uint8_t volumes[4], bool immediately);
    // Fills FRAMES interleaved stereo 16-bit frames; silence without a mixer.
    void Render(int16_t* stereo, uint32_t frames);
    // Called by a host whose output fell far behind the show (the page's mixer after a long
    // hold); the mix goes on from FRAME frames after the music's start, as it would after
    // mixing that far (wrapped round the loop; past the end of a module played once,
    // silence), at the gain last applied. Quick at any FRAME: libopenmpt seeks to the row,
    // and only the rest of the row is mixed.
    void SeekTo(double frame);

  private:
    void GiveShares();

    bool Loop;
    uint32_t Rate;
    ModMixerPtr Built;
    double Shares[4] = {1.0, 1.0, 1.0, 1.0};
    float GainStep;
    float Gain = 0.0f, TargetGain = 0.0f;
    std::vector<float> Scratch; // the last piece of the mix
    uint32_t MixedAt;           // its first frame not yet handed out
    bool PastEnd = false;       // sought past the end of a module played once
};
