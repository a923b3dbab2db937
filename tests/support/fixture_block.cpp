/*
 * Builds a resource block byte by byte from small formulas and sets up directories that hold it
 * behind a program image. MakeFixtureBlock appends the parts in a fixed order; the static pixel
 * and glyph functions it calls are public, so a test can compute the expected byte for a position.
 * FixtureShowDir ties the rest together: a temporary directory, the image size taken from the
 * built program, the file written, the module copied on request. The length 133854 is shared by
 * the builder's final check and BuiltImageSize, so the two must change together.
 */
#include "tests/support/fixture_block.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

void PutPalette(std::vector<uint8_t>& out, int seed) {
    // Stored order: blue, green, red. Entry 0 black; entries 2..4 the planar greys.
    for (int i = 0; i < 256; ++i) {
        // The remainder keeps the components in the DAC's six-bit range 0..63, and SEED makes the
        // three palettes differ: entry 1 is r 4, g 6, b 8 with seed 1 and 5, 7, 9 with seed 2.
        uint8_t r = static_cast<uint8_t>((i * 3 + seed) % 64);
        uint8_t g = static_cast<uint8_t>((i * 5 + seed) % 64);
        uint8_t b = static_cast<uint8_t>((i * 7 + seed) % 64);
        if (i == 0) {
            r = g = b = 0;
        } else if (i >= 2 && i <= 4) {
            r = g = b = static_cast<uint8_t>(i == 2 ? 20 : i == 3 ? 41 : 63);
        }
        out.push_back(b);
        out.push_back(g);
        out.push_back(r);
    }
}

void PutZoomRect(std::vector<uint8_t>& out, int x1, int y1, int x2, int y2) {
    // Low byte first in two's complement, so a negative edge survives: -25 becomes E7 FF.
    for (int v : {x1, y1, x2, y2}) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
}

} // namespace

uint8_t FixtureBlock::PlanarPixel(int x, int y) {
    uint8_t v = static_cast<uint8_t>((x * 7 + y * 3) % 251);
    // Values 2..4 move up to 5..7, which keeps the grey entries out of the picture: (0, 1) gives 3
    // and is stored as 6.
    return v >= 2 && v <= 4 ? static_cast<uint8_t>(v + 3) : v;
}

uint8_t FixtureBlock::RevealPixel(int x, int y) {
    return static_cast<uint8_t>((x + 2 * y) & 0xFF);
}

uint8_t FixtureBlock::PageGlyph(int position) {
    return static_cast<uint8_t>(1 + position % 42);
}

uint8_t FixtureBlock::GlyphPixel(int g, int x, int y) {
    static const uint8_t inks[4] = {0, 2, 3, 4};
    return inks[(g + x + 2 * y) % 4];
}

FixtureBlock MakeFixtureBlock() {
    FixtureBlock f;
    std::vector<uint8_t>& b = f.Bytes;
    PutPalette(b, 1);
    for (int y = 0; y < 203; ++y) {
        for (int x = 0; x < 179; ++x) {
            b.push_back(FixtureBlock::PlanarPixel(x, y));
        }
    }
    PutPalette(b, 2);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            b.push_back(FixtureBlock::RevealPixel(x, y));
        }
    }
    PutPalette(b, 3);
    const int sprites[4][2] = {{91, 34}, {154, 33}, {158, 33}, {53, 33}};
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < sprites[s][0] * sprites[s][1]; ++i) {
            b.push_back(static_cast<uint8_t>(1 + (i + s) % 200));
        }
    }
    for (int g = 1; g <= 41; ++g) {
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 12; ++x) {
                b.push_back(FixtureBlock::GlyphPixel(g, x, y));
            }
        }
    }
    for (int p = 0; p < 1266; ++p) {
        b.push_back(FixtureBlock::PageGlyph(p));
    }
    // Paths 1..4 grow from 11x3 by one column and one row every step; path 5 stays on the
    // rectangle that maps to the whole 320x100 screen.
    for (int path = 0; path < 4; ++path) {
        for (int s = 1; s <= 198; ++s) {
            // s starts at 1, so the first rectangle is 12x4 with corners (154, 48) and (166, 52);
            // the last one, 209x201, starts at y -50.
            int w = 11 + s, h = 3 + s;
            PutZoomRect(b, 160 - w / 2, 50 - h / 2, 160 - w / 2 + w, 50 - h / 2 + h);
        }
    }
    for (int s = 1; s <= 198; ++s) {
        PutZoomRect(b, 0, -25, 320, 175);
    }
    if (b.size() != 133854) {
        throw std::logic_error("fixture block has the wrong size");
    }
    return f;
}

void WriteOwnFile(const std::string& dir, uint32_t imageSize, const std::vector<uint8_t>& block,
                  long keep) {
    std::string path = dir + "/tovrainv.exe";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
    std::vector<uint8_t> image(imageSize, 0x90);
    std::fwrite(image.data(), 1, image.size(), file);
    // KEEP must not exceed the block's size, because n bytes are read from it.
    size_t n = keep < 0 ? block.size() : static_cast<size_t>(keep);
    std::fwrite(block.data(), 1, n, file);
    std::fclose(file);
}

std::string MakeTempDir(const std::string& tag) {
    std::string pattern = "/tmp/tovra-" + tag + "-XXXXXX";
    // mkdtemp replaces the six X in place, so the string itself becomes the directory's name.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    return pattern;
}

uint32_t BuiltImageSize() {
    struct stat st {};
    if (stat(TOVRA_BUILD_DIR "/tovrainv.exe", &st) != 0) {
        return 0;
    }
    return static_cast<uint32_t>(st.st_size - 133854);
}

std::string FixtureShowDir(const std::string& tag, bool withModule) {
    static const FixtureBlock block = MakeFixtureBlock();
    std::string dir = MakeTempDir(tag);
    // Without a built program the image size is 0 and the file holds just the block.
    WriteOwnFile(dir, BuiltImageSize(), block.Bytes);
    if (withModule) {
        std::string cmd = "cp '" TOVRA_BUILD_DIR "/tovra.mod' '" + dir + "/'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    return dir;
}
