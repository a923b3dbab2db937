// module_preview MODULE WAV [SECONDS]: renders the module once through (or for SECONDS,
// looping) with libopenmpt at 22000 Hz into a 16-bit stereo WAV, for listening to the
// tune without running the show.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <vector>

namespace {

// Loads the module bytes, lets libopenmpt render them in blocks, and gathers every sample in
// memory before building the WAV. The WAV header states the data size ahead of the data, so the
// file is put together only once rendering has ended. This rate drives the rendering, the time
// limit and the header alike.
constexpr int Rate = 22000;

void PutLE(std::vector<char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: module_preview MODULE WAV [SECONDS]\n");
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        openmpt::module mod(file);
        // The 16-bit output is dithered with a random seed by default; the same module must
        // render to the same file.
        mod.ctl_set_integer("dither", 0);
        const long seconds = argc == 4 ? std::atol(argv[3]) : 0;
        mod.set_repeat_count(seconds > 0 ? -1 : 0);
        const size_t limit = seconds > 0 ? static_cast<size_t>(seconds) * Rate : SIZE_MAX;
        std::vector<int16_t> pcm;
        std::vector<int16_t> block(2 * 1024);
        while (pcm.size() / 2 < limit) {
            size_t want = std::min<size_t>(1024, limit - pcm.size() / 2);
            size_t got = mod.read_interleaved_stereo(Rate, want, block.data());
            if (got == 0) {
                break;
            }
            pcm.insert(pcm.end(), block.begin(), block.begin() + static_cast<long>(2 * got));
        }
        std::vector<char> out;
        const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
        out.insert(out.end(), {'R', 'I', 'F', 'F'});
        PutLE(out, 36 + dataBytes, 4);
        out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        PutLE(out, 16, 4);
        PutLE(out, 1, 2); // PCM
        PutLE(out, 2, 2); // stereo
        PutLE(out, Rate, 4);
        PutLE(out, Rate * 4, 4);
        PutLE(out, 4, 2);
        PutLE(out, 16, 2);
        out.insert(out.end(), {'d', 'a', 't', 'a'});
        PutLE(out, dataBytes, 4);
        for (int16_t v : pcm) {
            PutLE(out, static_cast<uint16_t>(v), 2);
        }
        std::ofstream wav(argv[2], std::ios::binary);
        wav.write(out.data(), static_cast<std::streamsize>(out.size()));
        if (!wav) {
            std::fprintf(stderr, "module_preview: cannot write %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "module_preview: %s\n", e.what());
        return 1;
    }
    return 0;
}
