// Drum and tone synthesis in whole numbers. Signals are worked out as Q15 values (32767 is
// full scale) in 32- and 64-bit integers, and every sample is normalised to its own peak
// before it is rounded to 8 bits, so the sample volume in the module header alone sets how
// loud an instrument is against the others.
#include "synth.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Time constants of the drums assume the rate at which C-3 plays a sample (period 214).
constexpr int32_t DrumRate = 16726;
// The rate at which C-2 (period 428) plays a sample; each octave doubles it.
constexpr int32_t MiddleRate = 8363;
constexpr uint32_t MaxSampleBytes = 131070; // 65535 words

class Params {
  public:
    Params(const std::string& kind, const std::map<std::string, std::string>& values)
        : kind_(kind), values_(values) {}

    int32_t Get(const std::string& name, int32_t fallback, int32_t lo, int32_t hi) {
        used_.push_back(name);
        auto it = values_.find(name);
        if (it == values_.end()) {
            return fallback;
        }
        const std::string& text = it->second;
        size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
        bool digits = i < text.size() && text.size() <= 9;
        for (size_t j = i; j < text.size(); ++j) {
            digits = digits && text[j] >= '0' && text[j] <= '9';
        }
        int32_t v = digits ? std::stoi(text) : lo - 1;
        if (v < lo || v > hi) {
            throw std::runtime_error(kind_ + ": " + name + "=" + text + " is not a number in " +
                                     std::to_string(lo) + ".." + std::to_string(hi));
        }
        return v;
    }
    // A list of whole numbers joined by ':' (such as a chord's frequency ratios).
    std::vector<int64_t> List(const std::string& name, const std::vector<int64_t>& fallback,
                              int64_t lo, int64_t hi) {
        used_.push_back(name);
        auto it = values_.find(name);
        if (it == values_.end()) {
            return fallback;
        }
        std::vector<int64_t> out;
        const std::string& text = it->second;
        for (size_t i = 0; i <= text.size();) {
            size_t end = std::min(text.find(':', i), text.size());
            std::string part = text.substr(i, end - i);
            bool digits = !part.empty() && part.size() <= 6 &&
                          part.find_first_not_of("0123456789") == std::string::npos;
            int64_t v = digits ? std::stoll(part) : lo - 1;
            if (v < lo || v > hi) {
                throw std::runtime_error(kind_ + ": " + name + "=" + text + " needs numbers in " +
                                         std::to_string(lo) + ".." + std::to_string(hi));
            }
            out.push_back(v);
            i = end + 1;
        }
        return out;
    }
    // A parameter that names one of CHOICES; the result is its index.
    int32_t Choose(const std::string& name, const std::vector<std::string>& choices) {
        used_.push_back(name);
        auto it = values_.find(name);
        if (it == values_.end()) {
            return 0;
        }
        for (size_t i = 0; i < choices.size(); ++i) {
            if (choices[i] == it->second) {
                return static_cast<int32_t>(i);
            }
        }
        throw std::runtime_error(kind_ + ": " + name + "=" + it->second + " is not known");
    }
    // After every Get: a parameter the routine does not know is a typing error in the score.
    void CheckAllUsed() const {
        for (const auto& [name, value] : values_) {
            if (std::find(used_.begin(), used_.end(), name) == used_.end()) {
                throw std::runtime_error(kind_ + ": unknown parameter " + name);
            }
        }
    }

  private:
    std::string kind_;
    const std::map<std::string, std::string>& values_;
    std::vector<std::string> used_;
};

// Small deterministic noise source (xorshift32), Q15 output.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    int32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int32_t>(state_ >> 16) - 32768;
    }

  private:
    uint32_t state_;
};

// One-pole low-pass in Q16. Its coefficient w / (1 + w), w = 2 pi fc / rate, follows
// 1 - exp(-w) closely at low cutoffs and stays below 1 (a pass-through) at high ones.
class LowPass {
  public:
    LowPass(int32_t cutoffHz, int32_t rate) {
        const int64_t w = int64_t{411775} * cutoffHz / rate; // 2 pi 65536 = 411775
        a_ = w * 65536 / (65536 + w);
    }
    int32_t Step(int32_t x) {
        y_ += (static_cast<int64_t>(x) * 65536 - y_) * a_ >> 16;
        return static_cast<int32_t>(y_ >> 16);
    }

  private:
    int64_t a_ = 0;
    int64_t y_ = 0;
};

// (1 - t/length)^power in Q16, 0 from LENGTH on.
int64_t Fall(int64_t t, int64_t length, int power) {
    if (length <= 0 || t >= length) {
        return 0;
    }
    int64_t x = (length - t) * 65536 / length, r = 65536;
    for (int i = 0; i < power; ++i) {
        r = r * x >> 16;
    }
    return r;
}

int64_t MsToSamples(int64_t ms, int64_t rate) {
    return ms * rate / 1000;
}

// Peak-normalises a Q15 signal to LEVEL percent of full scale and rounds it to 8 bits.
// -128 is never used, so that the loudest instrument swings evenly about zero.
std::vector<int8_t> ToBytes(const std::vector<int32_t>& signal, int32_t level) {
    int64_t peak = 0;
    for (int32_t v : signal) {
        peak = std::max<int64_t>(peak, v < 0 ? -int64_t{v} : v);
    }
    if (peak == 0) {
        throw std::runtime_error("the sample comes out silent");
    }
    std::vector<int8_t> out(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        int64_t scaled = int64_t{signal[i]} * 127 * level / 100;
        int64_t q = (scaled >= 0 ? scaled + peak / 2 : scaled - peak / 2) / peak;
        out[i] = static_cast<int8_t>(std::clamp<int64_t>(q, -127, 127));
    }
    return out;
}

// A one-shot ends on silence and has an even length; its first word is zero because
// ProTracker repeats the first word of a sample without a loop once the sample has run out.
SampleData OneShot(std::vector<int32_t> signal, int32_t level) {
    if (signal.size() % 2) {
        signal.push_back(0);
    }
    SampleData s;
    s.Data = ToBytes(signal, level);
    s.Data[0] = s.Data[1] = 0;
    s.LoopStart = 0;
    s.LoopLength = 2;
    return s;
}

// Hats and cymbals: high-passed noise and six detuned square waves, the usual metallic
// cluster, dying away as (1 - t/length)^power.
std::vector<int32_t> Metal(int64_t length, int64_t metal, int32_t lowCut, int power) {
    static constexpr int32_t ClusterHz[6] = {1230, 1827, 2218, 3136, 3240, 4800};
    Noise noise(0x4a7e);
    LowPass low(lowCut, DrumRate), low2(lowCut, DrumRate), metalLow(lowCut, DrumRate);
    uint32_t phases[6] = {};
    std::vector<int32_t> out;
    for (int64_t t = 0; t < length; ++t) {
        int32_t n = noise.Next();
        n -= low.Step(n);
        n -= low2.Step(n); // two stages: a steeper cut under the sizzle
        int32_t m = 0;
        for (int i = 0; i < 6; ++i) {
            m += (phases[i] & 0x80000000u) ? -5461 : 5461;
            phases[i] += static_cast<uint32_t>((int64_t{ClusterHz[i]} << 32) / DrumRate);
        }
        m -= metalLow.Step(m);
        int64_t v = (int64_t{n} * (100 - metal) + int64_t{m} * metal) / 100;
        out.push_back(static_cast<int32_t>(v * Fall(t, length, power) >> 16));
    }
    return out;
}

SampleData Hat(Params& p) {
    const int64_t length = MsToSamples(p.Get("length", 60, 5, 2000), DrumRate);
    const int64_t metal = p.Get("metal", 35, 0, 100);
    const int32_t lowCut = p.Get("lowcut", 5000, 10, 8000);
    const int32_t level = p.Get("level", 100, 1, 100);
    const int power = p.Get("curve", 3, 1, 6);
    return OneShot(Metal(length, metal, lowCut, power), level);
}

SampleData Kick(Params& p) {
    const int64_t length = MsToSamples(p.Get("length", 320, 20, 2000), DrumRate);
    const int64_t sweep = MsToSamples(p.Get("sweep", 45, 1, 1000), DrumRate);
    const int64_t startHz = p.Get("start", 170, 20, 2000), endHz = p.Get("end", 46, 20, 2000);
    const int64_t click = p.Get("click", 25, 0, 100);
    const int32_t level = p.Get("level", 100, 1, 100);
    const int64_t punch = p.Get("punch", 0, 0, 100);
    // A cymbal crash laid over the kick, for the first beat of a section on a channel
    // that has only one voice for all the drums.
    const int64_t crash = p.Get("crash", 0, 0, 100);
    const int64_t crashLength = MsToSamples(p.Get("crashlength", 1400, 20, 3000), DrumRate);
    Noise noise(0x6b1c);
    std::vector<int32_t> out;
    uint32_t phase = 0;
    const int64_t clickLength = MsToSamples(4, DrumRate);
    for (int64_t t = 0; t < length; ++t) {
        int64_t hzQ8 = endHz * 256 + (startHz - endHz) * 256 * Fall(t, sweep, 2) / 65536;
        int64_t amp = Fall(t, length, 2);
        int64_t v = int64_t{SineQ15(phase)} * amp >> 16;
        // Punch: a gentle soft clip that flattens the first cycles into a fatter thump.
        if (punch) {
            int64_t drive = 65536 + punch * 65536 * 2 / 100;
            // y = x - 4/27 x^3 reaches 1 with a flat top at x = 1.5.
            int64_t x = std::clamp<int64_t>(v * drive >> 16, -49151, 49151);
            v = x - ((x * x >> 15) * x >> 15) * 4 / 27;
        }
        v += noise.Next() * click / 100 * Fall(t, clickLength, 2) >> 16;
        out.push_back(static_cast<int32_t>(v));
        phase += static_cast<uint32_t>((hzQ8 << 24) / DrumRate);
    }
    if (crash) {
        const std::vector<int32_t> cymbal = Metal(crashLength, 45, 3500, 2);
        out.resize(std::max(out.size(), cymbal.size()), 0);
        for (size_t t = 0; t < cymbal.size(); ++t) {
            out[t] += static_cast<int32_t>(cymbal[t] * crash / 100);
        }
    }
    return OneShot(std::move(out), level);
}

SampleData Snare(Params& p) {
    const int64_t length = MsToSamples(p.Get("length", 220, 20, 2000), DrumRate);
    const int64_t toneLength = MsToSamples(p.Get("tonedecay", 70, 1, 2000), DrumRate);
    const int64_t toneHz = p.Get("tone", 185, 20, 4000);
    const int64_t tone = p.Get("tonelevel", 60, 0, 100);
    const int64_t noiseLevel = p.Get("noiselevel", 100, 0, 100);
    const int32_t lowCut = p.Get("lowcut", 900, 10, 8000);
    const int32_t highCut = p.Get("highcut", 6000, 10, 8000);
    const int32_t level = p.Get("level", 100, 1, 100);
    Noise noise(0x51ae);
    LowPass low(lowCut, DrumRate), high(highCut, DrumRate);
    std::vector<int32_t> out;
    uint32_t phase = 0;
    for (int64_t t = 0; t < length; ++t) {
        int32_t n = high.Step(noise.Next());
        n -= low.Step(n);
        int64_t v = int64_t{n} * noiseLevel / 100 * Fall(t, length, 2) >> 16;
        v += int64_t{SineQ15(phase)} * tone / 100 * Fall(t, toneLength, 3) >> 16;
        out.push_back(static_cast<int32_t>(v));
        // The shell's pitch drops a little as the drum rings out.
        int64_t hzQ8 = toneHz * 256 * (65536 + Fall(t, toneLength, 1) / 4) >> 16;
        phase += static_cast<uint32_t>((hzQ8 << 24) / DrumRate);
    }
    return OneShot(std::move(out), level);
}

enum Wave { Saw, Square, Pulse, Triangle, Sine };

// Amplitude of harmonic H of the wave in Q15 (signed).
int64_t HarmonicAmplitude(Wave wave, int64_t h, int32_t width) {
    switch (wave) {
    case Saw:
        return 32768 / h;
    case Square:
        return h % 2 ? 32768 / h : 0;
    case Pulse: // sin(pi h d) / h for duty cycle d
        return int64_t{
                   SineQ15(static_cast<uint32_t>((h * width % 200) * (int64_t{1} << 32) / 200))} /
               h;
    case Triangle:
        return h % 2 ? (h % 4 == 1 ? 32768 : -32768) / (h * h) : 0;
    case Sine:
        return h == 1 ? 32768 : 0;
    }
    return 0;
}

// Tones: one note, or a chord of notes in just intonation (CHORD gives their frequency
// ratios, 4:5:6 a major triad), each note sounded by up to three detuned voices of one
// band-limited wave, summed harmonic by harmonic. Over the loop the root note makes
// SPREAD (or LOOPCYCLES) x its ratio cycles, the voices of a note one cycle fewer and one
// more, so the loop holds a whole number of cycles of every voice and starts where all of
// them are at phase zero: it joins without a click. Before the loop the sample carries the
// attack, the decay to the sustain level and the sweep of the low-pass from BRIGHT to DARK
// harmonics.
SampleData Tone(Params& p) {
    const int64_t cycle = p.Get("cycle", 32, 8, 512);
    const int32_t octave = p.Get("octave", 2, 1, 3);
    const int64_t rate = octave == 1 ? MiddleRate / 2 : MiddleRate << (octave - 2);
    const Wave wave =
        static_cast<Wave>(p.Choose("wave", {"saw", "square", "pulse", "triangle", "sine"}));
    const int32_t width = p.Get("width", 50, 1, 99);
    const int32_t voices = p.Get("voices", 1, 1, 3);
    const int64_t spread =
        voices == 1 ? p.Get("loopcycles", 1, 1, 256) : p.Get("spread", 96, 2, 1024);
    const std::vector<int64_t> chord = p.List("chord", {1}, 1, 64);
    const int64_t maxHarmonic = p.Get("harmonics", 256, 1, 256);
    const int64_t brightQ8 = p.Get("bright", 0, 0, 256) * 256;
    const int64_t darkQ8 = p.Get("dark", static_cast<int32_t>(brightQ8 / 256), 0, 256) * 256;
    const int64_t sweep = MsToSamples(p.Get("sweep", 0, 0, 5000), rate);
    const int64_t attack = MsToSamples(p.Get("attack", 0, 0, 2000), rate);
    const int64_t decay = MsToSamples(p.Get("decay", 0, 0, 5000), rate);
    const int64_t sustain = p.Get("sustain", 100, 0, 100);
    const int32_t level = p.Get("level", 100, 1, 100);

    // The root sounds at one cycle per CYCLE samples: the loop is CYCLE x SPREAD x root ratio.
    const int64_t loop = cycle * spread * chord[0];
    std::vector<int64_t> counts; // cycles of each voice over one loop
    for (int64_t ratio : chord) {
        const int64_t centre = spread * ratio;
        const std::vector<int64_t> detune = voices == 1   ? std::vector<int64_t>{0}
                                            : voices == 2 ? std::vector<int64_t>{-1, 1}
                                                          : std::vector<int64_t>{-1, 0, 1};
        for (int64_t d : detune) {
            counts.push_back(centre + d);
        }
    }
    if (loop > MaxSampleBytes) {
        throw std::runtime_error("tone: a loop of " + std::to_string(loop) + " bytes is too long");
    }
    int64_t pre = std::max(attack + decay, sweep);
    int64_t length =
        sustain == 0 ? std::max<int64_t>(attack + decay, 2) : (pre + loop - 1) / loop * loop + loop;
    if (length > MaxSampleBytes) {
        throw std::runtime_error("tone: " + std::to_string(length) +
                                 " bytes is longer than a sample can be");
    }
    std::vector<int32_t> out(static_cast<size_t>(length));
    for (int64_t t = 0; t < length; ++t) {
        int64_t cutoffQ8 = darkQ8 + (brightQ8 - darkQ8) * Fall(t, sweep, 2) / 65536;
        int64_t sum = 0;
        for (int64_t c : counts) {
            for (int64_t h = 1; h <= maxHarmonic && 2 * h * c < loop; ++h) {
                int64_t amp = HarmonicAmplitude(wave, h, width);
                if (amp == 0) {
                    continue;
                }
                if (cutoffQ8 > 0) { // two-pole roll-off above the cutoff
                    int64_t c2 = cutoffQ8 * cutoffQ8 >> 8, h2 = h * h * 256;
                    int64_t g = c2 * c2 / 256 * 65536 / (c2 * c2 / 256 + h2 * h2 / 256);
                    amp = amp * g >> 16;
                }
                uint32_t phase = static_cast<uint32_t>(((t * c * h) % loop << 32) / loop);
                sum += amp * SineQ15(phase) >> 15;
            }
        }
        int64_t env;
        if (t < attack) {
            env = t * 65536 / attack;
        } else if (t < attack + decay) {
            env = sustain * 65536 / 100 + (100 - sustain) * Fall(t - attack, decay, 2) / 100;
        } else {
            env = sustain * 65536 / 100;
        }
        out[static_cast<size_t>(t)] =
            static_cast<int32_t>(sum / static_cast<int64_t>(counts.size()) * env >> 16);
    }
    if (sustain == 0) {
        return OneShot(std::move(out), level);
    }
    SampleData s;
    s.Data = ToBytes(out, level);
    s.LoopStart = static_cast<uint32_t>(length - loop);
    s.LoopLength = static_cast<uint32_t>(loop);
    return s;
}

} // namespace

int32_t SineQ15(uint32_t phase) {
    // Odd Taylor series of sin(pi/2 u) on the quarter turn, coefficients in Q30; its error
    // (under 4e-6) is far below one step of an 8-bit sample.
    static constexpr int64_t C1 = 1686629713, C3 = -693598668, C5 = 85569306, C7 = -5026995,
                             C9 = 172272;
    const uint32_t quadrant = phase >> 30;
    int64_t u = phase & 0x3fffffff;
    if (quadrant & 1) {
        u = (int64_t{1} << 30) - u;
    }
    const int64_t u2 = u * u >> 30;
    int64_t r = C9;
    r = C7 + (r * u2 >> 30);
    r = C5 + (r * u2 >> 30);
    r = C3 + (r * u2 >> 30);
    r = C1 + (r * u2 >> 30);
    r = r * u >> 30;                                    // sin in Q30
    int64_t q = (r * 32767 + (int64_t{1} << 29)) >> 30; // rounded to Q15
    q = std::min<int64_t>(q, 32767);
    return static_cast<int32_t>(quadrant & 2 ? -q : q);
}

SampleData Synthesise(const std::string& kind, const std::map<std::string, std::string>& values) {
    Params p(kind, values);
    SampleData s;
    if (kind == "kick") {
        s = Kick(p);
    } else if (kind == "snare") {
        s = Snare(p);
    } else if (kind == "hat") {
        s = Hat(p);
    } else if (kind == "tone") {
        s = Tone(p);
    } else {
        throw std::runtime_error("unknown instrument kind " + kind);
    }
    p.CheckAllUsed();
    return s;
}
