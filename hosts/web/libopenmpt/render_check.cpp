// Renders 10 s of a module with the native player's settings to raw 16-bit stereo, so that
// the native libopenmpt and the WebAssembly one can be compared sample for sample
// (check.sh builds it both ways). Usage: render_check MODULE OUTPUT.raw
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <sstream>
#include <vector>

namespace {

// The settings of machine/modplayer.cpp.
constexpr int StereoSeparationPercent = 50;
constexpr int MasterGainMillibel = -400;
constexpr int Rate = 22000;
constexpr int Seconds = 10;
constexpr std::size_t Chunk = 512;

// machine/modplayer.cpp's conversion from the float mix.
int16_t ToSample(float x) {
    long s = std::lrint(x * 32767.0f);
    return static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MODULE OUTPUT.raw\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    try {
        // A module that is not one must be caught here, not abort: the exception mode works.
        try {
            const char junk[64] = {1, 2, 3};
            std::ostringstream log;
            openmpt::module_ext bad(junk, sizeof junk, log);
            std::fprintf(stderr, "a junk module loaded\n");
            return 1;
        } catch (const openmpt::exception&) {
        }

        std::ostringstream log;
        openmpt::module_ext module(data.data(), data.size(), log);
        module.set_repeat_count(-1);
        module.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                                StereoSeparationPercent);
        module.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL, MasterGainMillibel);
        auto* interactive = static_cast<openmpt::ext::interactive*>(
            module.get_interface(openmpt::ext::interactive_id));
        if (!interactive) {
            std::fprintf(stderr, "no interactive interface\n");
            return 1;
        }
        for (int c = 0; c < std::min(4, module.get_num_channels()); ++c) {
            interactive->set_channel_volume(c, 1.0); // as the player sets all four at full
        }

        std::vector<float> mix(Chunk * 2);
        std::vector<int16_t> out;
        std::size_t left = static_cast<std::size_t>(Rate) * Seconds;
        while (left > 0) {
            std::size_t n = std::min(left, Chunk);
            std::size_t got = module.read_interleaved_stereo(Rate, n, mix.data());
            std::fill(mix.begin() + 2 * got, mix.begin() + 2 * n, 0.0f);
            for (std::size_t i = 0; i < 2 * n; ++i) {
                out.push_back(ToSample(mix[i]));
            }
            left -= n;
        }
        std::FILE* f = std::fopen(argv[2], "wb");
        if (!f || std::fwrite(out.data(), sizeof(int16_t), out.size(), f) != out.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "libopenmpt: %s\n", e.what());
        return 1;
    }
    return 0;
}
