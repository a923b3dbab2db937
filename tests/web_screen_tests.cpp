// The browser host's reading of what the program shows: which key read it waits at, the
// rates of the menu on screen, and the lines a screen reader is given.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/web/web_screen.h"
#include "tests/support/text_screen.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/source_reader.h"

namespace {

const char Title[] = "Party Invitation by Brastel.";
const char Question[] = "Do you have a Sound Blaster? (and a 486? |:-)";

TEST(WebScreen, TheQuestionAndTheRateMenuAreTold) {
    TextScreen asked;
    asked.Row(0, Title).Row(1, Question);
    TextScreen menu = asked;
    const char* rates[] = {"1 - 8000Hz",  "2 - 10000Hz", "3 - 12000Hz", "4 - 16000Hz",
                           "5 - 22000Hz", "6 - 28000Hz", "7 - 32000Hz"};
    for (int i = 0; i < 7; ++i) {
        menu.Row(2 + i, rates[i]);
    }
    TextScreen closing;
    closing.Row(0, "Really sorry about the GUS player.I couldn`t finish it. <:-(");
    TextScreen blank;
    TextScreen foreign;
    foreign.Row(3, "caf\x82 \x01 ok   ").Row(4, "  x");
    foreign.Cells[4 * 80] = foreign.Cells[4 * 80 + 1] = 0x0700; // NUL shows as a blank

    struct Case {
        const char* Name;
        const TextScreen& Screen;
        KeyStep Step;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {"the question", asked, KeyStep::Question, {Title, Question}},
        {"the rate menu under it",
         menu,
         KeyStep::Rate,
         {Title, Question, rates[0], rates[1], rates[2], rates[3], rates[4], rates[5], rates[6]}},
        {"the closing line",
         closing,
         KeyStep::Other,
         {"Really sorry about the GUS player.I couldn`t finish it. <:-("}},
        {"an empty screen", blank, KeyStep::Other, {}},
        {"code page 437 as Unicode, trailing blanks dropped",
         foreign,
         KeyStep::Other,
         {"caf\xC3\xA9 \xE2\x98\xBA ok", "  x"}},
    };
    for (const Case& c : cases) {
        ScreenText read = ReadTextScreen(c.Screen.Cells);
        EXPECT_EQ(read.Step, c.Step) << c.Name;
        EXPECT_EQ(read.Lines, c.Lines) << c.Name;
    }

    ScreenText read = ReadTextScreen(menu.Cells);
    const uint16_t hz[] = {8000, 10000, 12000, 16000, 22000, 28000, 32000};
    ASSERT_EQ(read.Rates.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(read.Rates[i].Rate, hz[i]);
        EXPECT_EQ(read.Rates[i].Word, TapWord(true, menu.Cells, 2 + i)) << "the key a tap gives";
    }
    EXPECT_TRUE(ReadTextScreen(asked.Cells).Rates.empty());
}

std::vector<uint8_t> StoredPageText() {
    std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/data/res4_text.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The glyphs are named in the font's own order (our pages store its first 41), so the stored
// text reads back as the source pages, line for line, blank lines left out.
std::string ReadSourceFile(const std::string& name) {
    std::ifstream in(std::string(TOVRA_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WebScreen, EveryPageReadsAsItsSource) {
    invitation::Faults faults;
    invitation::FontText font = invitation::ReadFontText(ReadSourceFile("font.txt"), faults);
    ASSERT_GE(font.characters.size(), 41u);
    EXPECT_EQ(std::string(GlyphCharacters),
              std::string(font.characters.begin(), font.characters.begin() + 41));

    invitation::Source source = invitation::ReadSource(ReadSourceFile("invitation.txt"), faults);
    ASSERT_TRUE(faults.empty()) << faults[0].message;
    std::vector<std::vector<std::string>> pages;
    for (const auto& page : source.pages) {
        ASSERT_TRUE(page);
        pages.emplace_back();
        for (const invitation::SourceLine& line : *page) {
            std::string inside = line.text.substr(1, line.text.size() - 2);
            inside.erase(inside.find_last_not_of(' ') + 1);
            if (!inside.empty()) {
                pages.back().push_back(inside);
            }
        }
    }
    std::vector<uint8_t> text = StoredPageText();
    ASSERT_EQ(text.size(), 1266u);
    for (int page = 0; page < 6; ++page) {
        EXPECT_EQ(PageTextLines(text.data(), text.size(), page), pages[page])
            << "page " << page + 1;
    }
}

TEST(WebScreen, DamagedPageTextStaysInsideIt) {
    std::vector<uint8_t> text(1266, 1); // all "A"
    text[0] = 0;                        // numbers without a glyph read as blanks
    text[1] = 200;
    text[13] = 42;
    std::vector<std::string> lines = PageTextLines(text.data(), text.size(), 0);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "  AAAAAAAAAAA");
    EXPECT_EQ(lines[9], std::string(25, 'A'));
    EXPECT_TRUE(PageTextLines(text.data(), 211 * 3 - 1, 2).empty()) << "too short for page 3";
    EXPECT_EQ(PageTextLines(text.data(), 211 * 3, 2).size(), 10u);
    EXPECT_TRUE(PageTextLines(text.data(), text.size(), 6).empty());
    EXPECT_TRUE(PageTextLines(text.data(), text.size(), -1).empty());
}

} // namespace
