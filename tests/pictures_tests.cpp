// The three picture resources as the generators write them: sizes, the palette properties
// the scenes rely on, the layout of each picture, and their exact bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hosts/headless/digest.h"
#include "machine/trace.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"

namespace {

std::vector<uint8_t> ReadGenerated(const std::string& name) {
    std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/data/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stored palettes are blue, green, red per entry.
struct Entry {
    int r, g, b;
};
Entry StoredEntry(const std::vector<uint8_t>& res, int i) {
    return {res[3 * i + 2], res[3 * i + 1], res[3 * i]};
}

struct ResourceCase {
    const char* file;
    size_t size;
    int largestValue;
    const char* sha256; // changed deliberately with the generator
};

const ResourceCase Resources[] = {
    {"res0_planar.bin", 768 + 36337, 63,
     "561ce163e606e9097613282a24484d2479dfc006da57a24a3721522a6c1b69c7"},
    {"res1_reveal.bin", 768 + 64000, 63,
     "2d79db69bd4bc73f2a55cea6a7e26db14bf05a77a6047902705a89c2bda6897b"},
    {"res2_title.bin", 768 + 3094 + 5082 + 5214 + 1749, 62,
     "75b49d680da22242fe74b44004a404065623293b3ab3f1c040913136b05de1e7"},
};

void PrintTo(const ResourceCase& c, std::ostream* os) {
    *os << c.file;
}

class PictureResource : public testing::TestWithParam<ResourceCase> {};

TEST_P(PictureResource, HasItsSizeABlackEntryZeroAndItsLargestValue) {
    const ResourceCase& c = GetParam();
    std::vector<uint8_t> res = ReadGenerated(c.file);
    ASSERT_EQ(res.size(), c.size) << c.file;
    Entry zero = StoredEntry(res, 0);
    EXPECT_EQ(zero.r, 0);
    EXPECT_EQ(zero.g, 0);
    EXPECT_EQ(zero.b, 0);
    int largest = 0;
    for (int i = 0; i < 768; ++i) {
        largest = std::max<int>(largest, res[i]);
    }
    EXPECT_EQ(largest, c.largestValue) << "every stored component is at most this, one is it";
}

TEST_P(PictureResource, IsReproduced) {
    const ResourceCase& c = GetParam();
    std::vector<uint8_t> res = ReadGenerated(c.file);
    ASSERT_FALSE(res.empty());
    EXPECT_EQ(Sha256Hex(res.data(), res.size()), c.sha256)
        << c.file << " changed: if the generator was changed on purpose, pin the new digest";
}

INSTANTIATE_TEST_SUITE_P(Generated, PictureResource, testing::ValuesIn(Resources),
                         [](const testing::TestParamInfo<ResourceCase>& info) {
                             std::string n = info.param.file;
                             return n.substr(5, n.find('.') - 5);
                         });

double Luma(const Entry& e) {
    return 0.30 * e.r + 0.59 * e.g + 0.11 * e.b;
}

TEST(PlanarPicture, LeavesTheInkEntriesToTheText) {
    std::vector<uint8_t> res = ReadGenerated("res0_planar.bin");
    ASSERT_EQ(res.size(), 768u + 36337u);
    const int greys[3] = {20, 41, 63};
    for (int k = 0; k < 3; ++k) {
        Entry e = StoredEntry(res, 2 + k);
        EXPECT_EQ(e.r, greys[k]);
        EXPECT_EQ(e.g, greys[k]);
        EXPECT_EQ(e.b, greys[k]);
    }
    for (size_t i = 768; i < res.size(); ++i) {
        ASSERT_TRUE(res[i] < 2 || res[i] > 4)
            << "pixel " << (i - 768) << " uses ink " << int(res[i]);
    }
}

TEST(PlanarPicture, IsDarkWhereTheTextRunsOverIt) {
    // Text lines 1 to 4 cover the picture's rows 125 to 202 from its left edge; the ink is
    // grey, so the picture must be dark there for the text to read.
    std::vector<uint8_t> res = ReadGenerated("res0_planar.bin");
    ASSERT_EQ(res.size(), 768u + 36337u);
    double sum = 0, elsewhere = 0;
    int n = 0, m = 0;
    for (int y = 0; y < 203; ++y) {
        for (int x = 0; x < 179; ++x) {
            double l = Luma(StoredEntry(res, res[768 + y * 179 + x]));
            if (y >= 125 && x < 99) {
                sum += l;
                ++n;
            } else {
                elsewhere += l;
                ++m;
            }
        }
    }
    EXPECT_LT(sum / n, 6.0);
    EXPECT_GT(elsewhere / m, 2 * sum / n) << "the rest of the picture carries the picture";
}

// A page draws every cell of every line whole, its background of colour 0 included, so a
// cell over the planar picture shows as a black box wherever the picture is lit beneath
// it. Walks the stored page text as the text pages do, cell by cell, and looks under each
// cell at the picture where the picture scene puts it.
TEST(PlanarPicture, IsBlackUnderEveryTextCellOverIt) {
    std::vector<uint8_t> res = ReadGenerated("res0_planar.bin");
    std::vector<uint8_t> text = ReadGenerated("res4_text.bin");
    ASSERT_EQ(res.size(), 768u + 36337u);
    ASSERT_EQ(text.size(), static_cast<size_t>(PageTextSize));
    auto lit = [&](int x, int y) {
        int index = res[768 + y * PlanarPictureWidth + x];
        return res[3 * index] > 2 || res[3 * index + 1] > 2 || res[3 * index + 2] > 2;
    };
    std::set<std::pair<int, int>> litUnderCells; // screen positions, over all pages
    int pagesOverPicture = 0;
    size_t position = 0;
    for (int page = 1; page <= PageCount; ++page) {
        bool overPicture = false;
        std::string litCells;
        for (int line = 1; line <= PageLines; ++line) {
            for (int column = 1; column <= LineLengths[line - 1]; ++column, ++position) {
                ASSERT_LT(position, text.size());
                int cellX = 12 * column, cellY = 25 * line + 100, count = 0;
                for (int y = cellY; y < cellY + GlyphFont.Height; ++y) {
                    for (int x = cellX; x < cellX + GlyphFont.Width; ++x) {
                        int px = x - PlanarPictureX, py = y - PlanarPictureY;
                        if (px < 0 || px >= PlanarPictureWidth || py < 0 ||
                            py >= PlanarPictureHeight) {
                            continue;
                        }
                        overPicture = true;
                        if (lit(px, py)) {
                            ++count;
                            litUnderCells.insert({x, y});
                        }
                    }
                }
                if (count > 0) {
                    litCells += " line " + std::to_string(line) + " column " +
                                std::to_string(column) + " (glyph " +
                                std::to_string(text[position]) + "): " + std::to_string(count);
                }
            }
        }
        EXPECT_TRUE(litCells.empty()) << "page " << page << ", lit pixels under" << litCells;
        pagesOverPicture += overPicture;
    }
    EXPECT_EQ(position, text.size()) << "the pages use the whole text";
    EXPECT_GT(pagesOverPicture, 0) << "no page shares the screen with the picture";
    EXPECT_EQ(litUnderCells.size(), 0u) << "lit picture pixels under the cells of the pages";
}

TEST(RevealPicture, UsesEveryEntryAndHasADetailWhereTheZoomStarts) {
    std::vector<uint8_t> res = ReadGenerated("res1_reveal.bin");
    ASSERT_EQ(res.size(), 768u + 64000u);
    std::set<int> used(res.begin() + 768, res.end());
    EXPECT_EQ(used.size(), 256u);
    // The first zoom frame shows columns 151..167 and rows 142..152 twentyfold.
    std::set<int> detail;
    for (int y = 142; y <= 152; ++y) {
        for (int x = 151; x <= 167; ++x) {
            detail.insert(res[768 + y * 320 + x]);
        }
    }
    EXPECT_GE(detail.size(), 12u);
}

TEST(RevealPicture, StoresItsPaletteBlueFirst) {
    // The sun's upper half is yellow: in stored order its red comes last and is largest.
    std::vector<uint8_t> res = ReadGenerated("res1_reveal.bin");
    ASSERT_EQ(res.size(), 768u + 64000u);
    for (int x = 150; x <= 170; x += 5) {
        Entry e = StoredEntry(res, res[768 + 50 * 320 + x]);
        EXPECT_GT(e.r, e.b + 20) << "column " << x;
    }
}

struct SpriteCase {
    int width, height;
    size_t offset; // within the title resource
};

const SpriteCase Sprites[] = {{91, 34, 768},
                              {154, 33, 768 + 3094},
                              {158, 33, 768 + 3094 + 5082},
                              {53, 33, 768 + 3094 + 5082 + 5214}};

void PrintTo(const SpriteCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class TitleSprite : public testing::TestWithParam<SpriteCase> {};

TEST_P(TitleSprite, StandsOnColourZeroWithLettersInside) {
    // The zoom draws the whole sprite: a border of colour 0 keeps the frame's edge black.
    const SpriteCase& s = GetParam();
    std::vector<uint8_t> res = ReadGenerated("res2_title.bin");
    ASSERT_EQ(res.size(), 15907u);
    auto at = [&](int x, int y) { return res[s.offset + y * s.width + x]; };
    size_t ink = 0;
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            bool border = x == 0 || y == 0 || x == s.width - 1 || y == s.height - 1;
            if (border) {
                EXPECT_EQ(at(x, y), 0) << x << "," << y;
            }
            ink += at(x, y) != 0;
        }
    }
    // Letters fill a good part of the sprite, and the background a good part too.
    size_t area = static_cast<size_t>(s.width) * s.height;
    EXPECT_GT(ink, area / 3);
    EXPECT_LT(ink, area * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(Generated, TitleSprite, testing::ValuesIn(Sprites),
                         [](const testing::TestParamInfo<SpriteCase>& info) {
                             return "Sprite" + std::to_string(info.index + 1);
                         });

} // namespace
