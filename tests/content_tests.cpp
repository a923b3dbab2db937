// The generated zoom paths, font and page text: the properties the scenes rely on, the
// generators' refusal of bad sources, and the exact bytes (a changed source or generator
// must change these pins on purpose).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "hosts/headless/digest.h"
#include "machine/trace.h"
#include "tests/support/fixture_block.h"
#include "tests/support/tool_run.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/source_reader.h"

namespace {

// A file that cannot be opened gives an empty vector instead of an error, so the tests compare the
// size before they rely on the contents.
std::vector<uint8_t> ReadGenerated(const std::string& name) {
    std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/data/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// W and H are plain differences, so x2 and y2 lie one past the last column and row: {0, -25, 320,
// 175} is 320 wide and 200 tall, with 319 as its last column.
struct Rect {
    int x1, y1, x2, y2;
    int W() const { return x2 - x1; }
    int H() const { return y2 - y1; }
    bool operator==(const Rect&) const = default;
};

constexpr int Steps = 198;

// The resource is decoded once for the whole suite into static members, which the tests only read.
// At turns a path and a step, both counted from 1, into an index, so callers must stay within
// paths 1 to 5 and steps 1 to 198.
class ZoomPaths : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        bytes_ = ReadGenerated("res5_paths.bin");
        // With any other size the decoding below would run past the bytes or leave some unread.
        // The records then stay zero, and AreNineHundredNinetyRecords reports the size.
        if (bytes_.size() != 990 * 8) {
            return;
        }
        // Words are stored low byte first and signed. The cast to int16_t brings back the sign:
        // bytes 0x1D 0xFD make 64797, which becomes -739, the left edge where path 1 ends.
        auto word = [](const uint8_t* p) {
            return static_cast<int>(static_cast<int16_t>(p[0] | p[1] << 8));
        };
        // Records lie path by path, 198 to a path, so path 1 fills indexes 0 to 197 and step 1 of
        // path 2 is at index 198.
        for (int i = 0; i < 990; ++i) {
            const uint8_t* p = &bytes_[8 * i];
            records_[i] = {word(p), word(p + 2), word(p + 4), word(p + 6)};
        }
    }
    // Step S (1..198) of path P (1..5).
    static const Rect& At(int p, int s) { return records_[(p - 1) * Steps + s - 1]; }

    static std::vector<uint8_t> bytes_;
    static std::array<Rect, 990> records_;
};
std::vector<uint8_t> ZoomPaths::bytes_;
std::array<Rect, 990> ZoomPaths::records_;

TEST_F(ZoomPaths, AreNineHundredNinetyRecords) {
    EXPECT_EQ(bytes_.size(), 7920u);
}

// The first and last steps of each path are pinned, plus the steps of path 5 around 160, where it
// is exactly as wide as the screen. Paths 2 and 3 share their first rectangle and differ in how
// long they hold it and how wide they end.
TEST_F(ZoomPaths, PinnedStepsAreExact) {
    struct Case {
        int path, step;
        Rect r;
    } cases[] = {
        {1, 1, {150, 49, 169, 52}},           {1, 198, {-739, -129, 1059, 209}},
        {2, 1, {144, 49, 175, 52}},           {2, 198, {-1359, -129, 1679, 209}},
        {3, 1, {144, 49, 175, 52}},           {3, 198, {-1419, -129, 1739, 209}},
        {4, 1, {154, 49, 165, 52}},           {4, 198, {-359, -129, 679, 209}},
        {5, 1, {127, 35, 192, 76}},           {5, 160, {0, -25, 320, 175}},
        {5, 161, {-4, -26, 324, 178}},        {5, 164, {-17, -33, 337, 188}},
        {5, 198, {-3039, -1449, 3359, 2549}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path " + std::to_string(c.path) + " step " + std::to_string(c.step));
        EXPECT_EQ(At(c.path, c.step), c.r);
    }
}

TEST_F(ZoomPaths, HoldTheFirstRectangleThenGrow) {
    // The number of steps, step 1 included, that show the first rectangle, indexed by path - 1.
    // For path 3 the hold is 2, so step 2 must equal step 1 and step 3 must differ.
    const int holds[] = {19, 10, 2, 19, 6};
    for (int p = 1; p <= 5; ++p) {
        SCOPED_TRACE("path " + std::to_string(p));
        for (int s = 2; s <= holds[p - 1]; ++s) {
            EXPECT_EQ(At(p, s), At(p, 1)) << "step " << s;
        }
        // Without this check a path that held its rectangle for longer than listed would still
        // pass.
        EXPECT_FALSE(At(p, holds[p - 1] + 1) == At(p, 1));
    }
}

// Sizes never shrink, and grow faster and faster: a step adds at least what the step
// before added, give or take the one pixel of rounding, and the last step adds the most.
TEST_F(ZoomPaths, SizesNeverShrinkAndGrowFasterAndFaster) {
    // These are the hold lengths of the test above; a change to a hold must be made in both
    // tables.
    const int holds[] = {19, 10, 2, 19, 6};
    for (int p = 1; p <= 5; ++p) {
        for (bool width : {true, false}) {
            SCOPED_TRACE("path " + std::to_string(p) + (width ? " width" : " height"));
            auto size = [&](int s) { return width ? At(p, s).W() : At(p, s).H(); };
            int largest = 0;
            for (int s = 2; s <= Steps; ++s) {
                int grown = size(s) - size(s - 1);
                EXPECT_GE(grown, 0) << "step " << s;
                // Growth is compared only from the third growing step on, so the jump out of the
                // hold is not taken as a measure for the next one. With a hold of 2, the first
                // comparison is at step 5: its growth against that of step 4.
                if (s > holds[p - 1] + 2) {
                    // Rounding to whole pixels may take one pixel off the growth: after a step
                    // that adds 3, a step that adds 2 passes and one that adds 1 fails.
                    EXPECT_GE(grown, size(s - 1) - size(s - 2) - 1) << "step " << s;
                }
                largest = std::max(largest, grown);
            }
            EXPECT_EQ(size(Steps) - size(Steps - 1), largest);
        }
    }
}

// The smallest first rectangle is the 11x3 of path 4, and the loop uses it as the floor for all
// four paths, so no step may collapse below it.
TEST_F(ZoomPaths, TitlePathsKeepTheirSizes) {
    struct Case {
        int path, firstW, firstH, lastW, lastH;
    } cases[] = {
        {1, 19, 3, 1798, 338},
        {2, 31, 3, 3038, 338},
        {3, 31, 3, 3158, 338},
        {4, 11, 3, 1038, 338},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path " + std::to_string(c.path));
        EXPECT_EQ(At(c.path, 1).W(), c.firstW);
        EXPECT_EQ(At(c.path, 1).H(), c.firstH);
        EXPECT_EQ(At(c.path, Steps).W(), c.lastW);
        EXPECT_EQ(At(c.path, Steps).H(), c.lastH);
        for (int s = 1; s <= Steps; ++s) {
            EXPECT_GE(At(c.path, s).W(), 11) << "step " << s;
            EXPECT_GE(At(c.path, s).H(), 3) << "step " << s;
        }
    }
}

// The intro centres every frame on (160, 50) with signed division truncating to zero.
TEST_F(ZoomPaths, TitleFramesFillTheScreenAtTheEnd) {
    // The position is worked out from the size alone, not from the stored corner. Path 4 ends at
    // 1038x338, which gives x = 160 - 519 = -359 and y = 50 - 169 = -119, so it covers columns
    // -359 to 678 and rows -119 to 218.
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE("path " + std::to_string(p));
        for (int s = 194; s <= Steps; ++s) {
            int w = At(p, s).W(), h = At(p, s).H();
            int x = 160 - w / 2, y = 50 - h / 2;
            EXPECT_TRUE(x <= 0 && x + w - 1 >= 319 && y <= 0 && y + h - 1 >= 99)
                << "step " << s << ": " << w << "x" << h;
        }
        int beyond = 0; // the last steps wider than 320 or taller than 100
        // Counts backwards from the last step and stops at the first frame that fits in 320x100.
        // The test against Steps comes first, so At is not asked for step 0.
        while (beyond < Steps &&
               (At(p, Steps - beyond).W() > 320 || At(p, Steps - beyond).H() > 100)) {
            ++beyond;
        }
        EXPECT_GE(beyond, 5);
        EXPECT_LE(beyond, 18);
    }
}

// x1, y1 of the title paths centre the rectangle: the extra column of an odd width on
// the left of column 160; the centre row drifts from 50 at the first step to 40 at the
// last, as the pinned steps have it, and never back.
TEST_F(ZoomPaths, TitleRectanglesStayCentred) {
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE("path " + std::to_string(p));
        // Starting from 50 and carrying the row forward makes each step's row at most the one
        // before. For path 1, the first step gives 49 + 3 / 2 = 50 and the last gives -129 + 338 /
        // 2 = 40.
        int lastRow = 50;
        for (int s = 1; s <= Steps; ++s) {
            const Rect& r = At(p, s);
            EXPECT_EQ(r.x1 + (r.W() + 1) / 2, 160) << "step " << s;
            int row = r.y1 + r.H() / 2;
            EXPECT_TRUE(row <= lastRow && row >= 40) << "step " << s << ": row " << row;
            lastRow = row;
        }
    }
}

// The width doubles after 20 steps, then after 10, then after 5, and the last three steps multiply
// it by about 2.5.
TEST_F(ZoomPaths, RevealWidthsDoubleTowardsTheEnd) {
    struct Case {
        int step, width;
    } cases[] = {{160, 320}, {180, 640}, {190, 1280}, {195, 2560}, {198, 6398}};
    for (const Case& c : cases) {
        EXPECT_EQ(At(5, c.step).W(), c.width) << "step " << c.step;
    }
}

// The shape test stays in integers: 5w - 8h is five times w - 1.6h, so its limit is 0.16h, rounded
// up to h / 6. Step 1 is 65x41, which gives 325 - 328 = -3 against a limit of 6.
TEST_F(ZoomPaths, RevealKeepsThePictureShape) {
    for (int s = 1; s <= Steps; ++s) {
        int w = At(5, s).W(), h = At(5, s).H();
        // Within 2 % of 1.6: |w - 1.6 h| <= 0.032 h.
        EXPECT_LE(std::abs(5 * w - 8 * h), h / 6) << "step " << s << ": " << w << "x" << h;
    }
}

// Under the reveal's mapping (left x1, top y1 + 25, width x2 - x1, height (y2 - y1) div 2)
// every drawn step covers the visible 320x100; step 160 is exactly the screen.
TEST_F(ZoomPaths, RevealFramesCoverTheScreen) {
    // Step 160 is where the rectangle reaches the width of the screen, so coverage is asked from
    // there on. Step 161, {-4, -26, 324, 178}, maps to left -4, top -1, width 328 and height 102,
    // which reaches column 323 and row 100.
    for (int s = 160; s <= Steps; ++s) {
        const Rect& r = At(5, s);
        int left = r.x1, top = r.y1 + 25, width = r.W(), height = r.H() / 2;
        EXPECT_TRUE(left <= 0 && top <= 0 && left + width - 1 >= 319 && top + height - 1 >= 99)
            << "step " << s << ": " << left << "," << top << " " << width << "x" << height;
        EXPECT_LE(width, 16383);
        EXPECT_LE(height, 16383);
    }
    const Rect& exact = At(5, 160);
    EXPECT_EQ(exact.x1, 0);
    EXPECT_EQ(exact.y1 + 25, 0);
    EXPECT_EQ(exact.W(), 320);
    EXPECT_EQ(exact.H() / 2, 100);
}

// The blit shows destination column X + j the source column j * 320 div width: the
// first frame of the zoom-out magnifies picture columns 151..167, rows 142..152.
TEST_F(ZoomPaths, RevealStartsOnTheMiddleOfThePicture) {
    // The zoom-out runs the path backwards, so its first frame is the last step. There left is
    // -3039 and width 6398, and 3039 * 320 / 6398 truncates to 151; top is -1424 and height 1999,
    // and 1424 * 200 / 1999 truncates to 142.
    const Rect& r = At(5, Steps);
    int left = r.x1, top = r.y1 + 25, width = r.W(), height = r.H() / 2;
    EXPECT_EQ((0 - left) * 320 / width, 151);
    EXPECT_EQ((319 - left) * 320 / width, 167);
    EXPECT_EQ((0 - top) * 200 / height, 142);
    EXPECT_EQ((99 - top) * 200 / height, 152);
}

class Font : public testing::Test {
  protected:
    static void SetUpTestSuite() { bytes_ = ReadGenerated("res3_font.bin"); }
    static std::vector<uint8_t> bytes_;
};
std::vector<uint8_t> Font::bytes_;

TEST_F(Font, IsFortyOneGlyphsOfTheFourValues) {
    // A glyph is 12 columns by 14 rows at one byte a pixel, 168 bytes, and the glyphs follow each
    // other without a header.
    ASSERT_EQ(bytes_.size(), 41u * 168u);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        uint8_t v = bytes_[i];
        ASSERT_TRUE(v == 0 || v == 2 || v == 3 || v == 4)
            << "glyph " << i / 168 + 1 << " pixel " << i % 168 << " is " << int(v);
    }
}

// Every glyph has full ink, differs from all others, and leaves its first and last
// columns empty, so neighbouring cells never touch.
TEST_F(Font, GlyphsAreDistinctAndKeepApart) {
    // This must stop the test on a wrong size, because the slices below are cut at fixed offsets
    // and would run past the end of a short file.
    ASSERT_EQ(bytes_.size(), 41u * 168u);
    std::set<std::vector<uint8_t>> seen;
    for (int g = 0; g < 41; ++g) {
        SCOPED_TRACE("glyph " + std::to_string(g + 1));
        std::vector<uint8_t> glyph(bytes_.begin() + g * 168, bytes_.begin() + (g + 1) * 168);
        // A set refuses a value it already holds, so a glyph equal to an earlier one is reported
        // at its second appearance.
        EXPECT_TRUE(seen.insert(glyph).second) << "drawn twice";
        EXPECT_NE(std::count(glyph.begin(), glyph.end(), 4), 0);
        for (int y = 0; y < 14; ++y) {
            EXPECT_EQ(glyph[y * 12], 0) << "row " << y;
            EXPECT_EQ(glyph[y * 12 + 11], 0) << "row " << y;
        }
    }
}

TEST(PageText, IsSixPagesOfGlyphNumbers) {
    std::vector<uint8_t> text = ReadGenerated("res4_text.bin");
    // A page holds 211 characters, the sum of its ten line lengths (14, 15, 18, 19, 20 and five
    // times 25), and six pages make 1266. No separators are stored between lines or pages.
    ASSERT_EQ(text.size(), 1266u);
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_TRUE(text[i] >= 1 && text[i] <= 42) << "byte " << i << " is " << int(text[i]);
    }
}

std::string ReadSourceFile(const std::string& name) {
    std::ifstream in(std::string(TOVRA_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stored numbers, read back through the font's own order (our pages store its first 41
// glyphs), give the lines of the source: font and text agree on which glyph is which.
TEST(PageText, ReadsBackAsTheSourcePages) {
    std::vector<uint8_t> text = ReadGenerated("res4_text.bin");
    ASSERT_EQ(text.size(), 1266u);
    invitation::Faults faults;
    invitation::FontText font = invitation::ReadFontText(ReadSourceFile("font.txt"), faults);
    std::string decoded;
    for (uint8_t g : text) {
        decoded += g == 42 ? ' ' : font.characters.at(g - 1);
    }
    invitation::Source source = invitation::ReadSource(ReadSourceFile("invitation.txt"), faults);
    ASSERT_TRUE(faults.empty()) << faults[0].message;
    std::string expected;
    for (const auto& page : source.pages) {
        ASSERT_TRUE(page);
        for (const invitation::SourceLine& line : *page) {
            expected += line.text.substr(1, line.text.size() - 2);
        }
    }
    EXPECT_EQ(decoded, expected);
    EXPECT_NE(decoded.find("TOVRA PARTY 97"), std::string::npos);
    EXPECT_NE(decoded.find("BRASTEL"), std::string::npos);
}

// A generator's arguments for SOURCE, written to a file of a temporary directory DIR: OUTPUT
// (DIR/out.bin), the source's file, then EXTRA.
struct GeneratorArgs {
    std::string Dir, Output;
    std::vector<std::string> Args;
};

GeneratorArgs ArgsFor(const std::string& source, const std::vector<std::string>& extra = {}) {
    GeneratorArgs a;
    a.Dir = MakeTempDir("content");
    a.Output = a.Dir + "/out.bin";
    const std::string input = a.Dir + "/source.txt";
    std::ofstream(input, std::ios::binary) << source;
    a.Args = {a.Output, input};
    a.Args.insert(a.Args.end(), extra.begin(), extra.end());
    return a;
}

// Runs TOOL on SOURCE, which it must refuse with MESSAGE and nothing written.
void ExpectSourceRefused(const std::string& tool, const std::string& source,
                         const std::vector<std::string>& extra, const std::string& message) {
    GeneratorArgs a = ArgsFor(source, extra);
    ExpectRefusal(BuildToolPath(tool), a.Args, {a.Output}, message);
    std::filesystem::remove_all(a.Dir);
}

// Runs TOOL on SOURCE, which it must take and write its output from.
void ExpectSourceTaken(const std::string& tool, const std::string& source,
                       const std::vector<std::string>& extra) {
    GeneratorArgs a = ArgsFor(source, extra);
    ToolResult r = RunProgram(BuildToolPath(tool), a.Args);
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    EXPECT_TRUE(std::filesystem::exists(a.Output));
    std::filesystem::remove_all(a.Dir);
}

// A well-formed page-text source: six pages of ten lines, all spaces.
std::string BlankPages() {
    const int lengths[] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};
    std::string s;
    for (int p = 1; p <= 6; ++p) {
        s += "page " + std::to_string(p) + "\n";
        for (int n : lengths) {
            s += '|';
            s.append(static_cast<size_t>(n), ' ');
            s += "|\n";
        }
    }
    return s;
}

// Changes the first occurrence only. When the text is not found, replace() throws out_of_range, so
// a case whose source no longer contains the expected text fails instead of running unchanged.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return s;
}

TEST(PageTextTool, RefusesBadSources) {
    const std::string font = std::string(TOVRA_SOURCE_DIR) + "/data/font.txt";
    const std::string ok = BlankPages();
    const std::string line3 = "|" + std::string(18, ' ') + "|\n";
    struct Case {
        const char* Name;
        std::string Source, Message;
    } cases[] = {
        {"line too long", Replace(ok, line3, "|" + std::string(19, ' ') + "|\n"),
         "page 1, line 3 is 1 character too long: it has room for 18"},
        {"no glyph", Replace(ok, line3, "|50%" + std::string(15, ' ') + "|\n"),
         "page 1, line 3, column 3: the font has no '%'"},
        {"missing bar", Replace(ok, line3, "|" + std::string(18, ' ') + "\n"),
         "page 1, line 3 starts with a bar but does not end with one"},
        {"five pages", ok.substr(0, ok.find("page 6")), "page 6 is not given"},
        {"a page twice", Replace(ok, "page 2", "page 3"), "page 3 is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSourceRefused("page_text", c.Source, {font}, c.Message);
    }
    ExpectSourceTaken("page_text", ok, {font});
}

TEST(FontTool, RefusesBadSources) {
    const std::string ownSource = std::string(TOVRA_SOURCE_DIR) + "/data/invitation.txt";
    std::ifstream in(std::string(TOVRA_SOURCE_DIR) + "/data/font.txt");
    const std::string ok{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string rowOfA = "| .+######+. |\n";
    struct Case {
        const char* Name;
        std::string Source, Message;
    } cases[] = {
        {"unknown pixel", Replace(ok, rowOfA, "| .+###*##+. |\n"), "unknown pixel '*'"},
        {"row too wide", Replace(ok, rowOfA, "| .+######+.  |\n"), "12 pixels between bars"},
        {"glyph twice", Replace(ok, "glyph B", "glyph A"), "glyph 'A' drawn twice"},
        {"glyph missing", ok.substr(0, ok.find("glyph !")), "40 glyphs drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSourceRefused("font", c.Source, {ownSource}, c.Message);
    }
    ExpectSourceTaken("font", ok, {ownSource});
}

TEST(ZoomPathsTool, RefusesSourcesItCannotMeet) {
    std::ifstream in(std::string(TOVRA_SOURCE_DIR) + "/data/paths.txt");
    const std::string ok{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string lastOfPath1 = "step 1 198 -739 -129 1059 209\n";
    struct Case {
        const char* Name;
        std::string Source, Message;
    } cases[] = {
        {"shrinking widths", Replace(ok, "width 5 190 1280", "width 5 190 600"),
         "path 5: pinned widths must be positive and never shrink"},
        {"no last step", Replace(ok, lastOfPath1, ""), "path 1 needs a path line and its steps"},
        {"pin on the approach", Replace(ok, lastOfPath1, lastOfPath1 + "step 1 100 0 0 40 8\n"),
         "path 1: the approach law pins only steps 1 and 198"},
        {"pin inside the hold", Replace(ok, "width 5 180 640", "step 5 3 0 0 70 44"),
         "path 5: step 3 pinned inside the hold"},
        {"unknown keyword", ok + "speed 1 3\n", "unknown keyword 'speed'"},
        {"path number", ok + "step 6 1 0 0 1 1\n", "path number 1 to 5 expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectSourceRefused("zoom_paths", c.Source, {}, c.Message);
    }
    ExpectSourceTaken("zoom_paths", ok, {});
}

// The exact bytes of the three resources. They change only with their sources or
// generators; update the pins deliberately then.
TEST(ContentBytes, ArePinned) {
    // The digest catches changes the other tests allow, such as one pixel turning from one
    // permitted value into another. The size is compared separately, so a failure shows whether
    // the length changed or only the contents.
    struct Case {
        const char* file;
        size_t size;
        const char* sha256;
    } cases[] = {
        {"res3_font.bin", 6888, "3f9b30a06418ddfb298ea4a4007f6e5d9a78c3fe589c13ee8b500ddfe82fd361"},
        {"res4_text.bin", 1266, "44c71518466a5ccd8563cd18f0bd984a5e95b9548a14470390cad9c434f4622b"},
        {"res5_paths.bin", 7920,
         "930fa99d93e7442ceb3d1dc9313317591b5cc900dd88b1941f7337fe92defd56"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ReadGenerated(c.file);
        EXPECT_EQ(bytes.size(), c.size) << c.file;
        EXPECT_EQ(Sha256Hex(bytes.data(), bytes.size()), c.sha256) << c.file;
    }
}

} // namespace
