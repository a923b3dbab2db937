// The browser host's reading of what the program shows: which key read it waits at, the
// rates of the menu on screen, the lines a screen reader is given, and the answer a tap on a
// row of the dialogue gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/web/web_screen.h"
#include "tests/support/text_screen.h"
#include "tools/invitation/block_layout.h"
#include "tools/invitation/builder.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/source_reader.h"

namespace {

// Gives made-up text screens and stored page text to the web host's readers and checks what comes
// back. ReadTextScreen turns cells into a step, the offered rates and the visible lines, and the
// rates' words must agree with TapWord for the same rows. PageTextLines turns glyph numbers into
// lines, compared with data/pages.txt. That comparison needs the built res4_text.bin and the
// source data on disk.
const char Title[] = "Party Invitation by Brastel.";
const char Question[] = "Do you have a Sound Blaster? (and a 486? |:-)";

TEST(WebScreen, TheQuestionAndTheRateMenuAreTold) {
    TextScreen asked;
    asked.Row(0, Title).Row(1, Question);
    // The question stays on screen above the rates, so a reader has to let the rates outweigh it
    // to report Rate.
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
    // Row 4 starts at cell 4 * 80 = 320. The low byte of a cell is its character, the high byte
    // its colours.
    foreign.Cells[4 * 80] = foreign.Cells[4 * 80 + 1] = 0x0700; // NUL shows as a blank

    struct Case {
        const char* Name;
        // Borrowed, so the screens above must outlive the table.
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
        // Blank rows are left out, so an index into Lines is not a screen row.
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

// A made block stores the glyphs its pages use: the page's words are read by the glyphs'
// pixels, not by their numbers in our block.
TEST(WebScreen, AMadeBlocksPagesReadAsWritten) {
    auto read = [](const std::string& name) {
        std::ifstream in(std::string(TOVRA_BUILD_DIR) + name, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    };
    invitation::OwnContent own{read("/data/block.bin"), read("/tovra.mod")};
    invitation::Made made =
        invitation::MakeInvitation("page 1\nHI\npage 2\npage 3\nWHO? YOU & ME\n\n\"(AT 8)\" = ;-)\n"
                                   "page 4\npage 5\npage 6\n",
                                   {}, own);
    ASSERT_TRUE(made.faults.empty()) << made.faults[0].message;
    const uint8_t* text = made.block.data() + invitation::ResourceStart(PageTextResource);
    const uint8_t* font = made.block.data() + invitation::ResourceStart(FontResource);
    const size_t fontSize = invitation::ResourceLength(FontResource);
    EXPECT_EQ(PageTextLines(text, PageTextSize, 2, font, fontSize),
              (std::vector<std::string>{"WHO? YOU & ME", "\"(AT 8)\" = ;-)"}));
    EXPECT_EQ(PageTextLines(text, PageTextSize, 0, font, fontSize), std::vector<std::string>{"HI"});
    // Without the glyphs, or with glyphs of no known pixels, a number reads as in our block.
    const std::vector<uint8_t> unknown(fontSize, 1);
    for (const uint8_t* f : {static_cast<const uint8_t*>(nullptr), unknown.data()}) {
        EXPECT_EQ(PageTextLines(own.block.data() + invitation::ResourceStart(PageTextResource),
                                PageTextSize, 0, f, f ? fontSize : 0)[0],
                  "GREETINGS ALL!");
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
    // Page index 2 ends at byte 211 * 3 = 633, so 632 bytes are one too few and 633 are enough.
    EXPECT_TRUE(PageTextLines(text.data(), 211 * 3 - 1, 2).empty()) << "too short for page 3";
    EXPECT_EQ(PageTextLines(text.data(), 211 * 3, 2).size(), 10u);
    EXPECT_TRUE(PageTextLines(text.data(), text.size(), 6).empty());
    EXPECT_TRUE(PageTextLines(text.data(), text.size(), -1).empty());
}

TEST(WebTaps, TheDialoguesAnswersCanBeTapped) {
    TextScreen screen;
    screen.Row(0, "Party Invitation by Brastel.");
    screen.Row(1, "Do you have a Sound Blaster? (and a 486? |:-)");
    screen.Row(2, "1 - 8000Hz");
    screen.Row(4, "3 - 12000Hz");
    screen.Row(8, "7 - 32000Hz");
    screen.Row(9, "8 - 44100Hz"); // no choice of the menu
    struct Case {
        const char* Name;
        bool TextMode;
        int Row;
        uint16_t Word;
    };
    const Case cases[] = {
        {"the question: yes", true, 1, 0x1579},
        {"the first rate", true, 2, 0x0231},
        {"a rate in the middle", true, 4, 0x0433},
        {"the last rate", true, 8, 0x0837},
        {"a row like a rate that is none", true, 9, 0},
        {"the title", true, 0, 0},
        {"an empty row: not an answer", true, 24, 0},
        {"outside the picture", true, -1, 0},
        {"past the last row", true, 25, 0},
        {"a graphics mode: a text page turns", false, 1, 0x3920},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TapWord(c.TextMode, screen.Cells, c.Row), c.Word) << c.Name;
    }
}

} // namespace
