// The invitation source as the block builder reads it: our own source gives our own block,
// what a source leaves out stays ours, the forms a writer may use, and every fault told with
// its place.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/invitation/block_layout.h"
#include "tools/invitation/builder.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/glyph_choice.h"
#include "tools/invitation/own_text.h"
#include "tools/invitation/page_lines.h"
#include "tools/invitation/source_reader.h"
#include "tools/invitation/title_painter.h"

using namespace invitation;

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const OwnContent& Own() {
    static const OwnContent own{ReadBytes(TOVRA_BUILD_DIR "/data/block.bin"),
                                ReadBytes(TOVRA_BUILD_DIR "/tovra.mod")};
    return own;
}

std::string OwnSource() {
    std::vector<uint8_t> b = ReadBytes(TOVRA_SOURCE_DIR "/data/invitation.txt");
    return {b.begin(), b.end()};
}

std::string Messages(const Faults& faults) {
    std::string all;
    for (const Fault& f : faults) {
        all += "[" + f.field + "] " + f.message + "\n";
    }
    return all;
}

// The lines of page PAGE (1..6) of a made block, read back through the glyphs it stores.
std::vector<std::string> ShownLines(const std::vector<uint8_t>& block, int page) {
    Faults faults;
    FontText font = ReadFontText(OwnFontText, faults);
    const uint8_t* fontBytes = block.data() + ResourceStart(FontResource);
    std::vector<std::string> lines;
    size_t at = ResourceStart(PageTextResource) + static_cast<size_t>(page - 1) * PageGlyphs;
    for (int l = 0; l < PageLines; ++l) {
        std::string line;
        for (int c = 0; c < PageLineLengths[l]; ++c, ++at) {
            int number = block[at];
            char shown = '?';
            if (number == BlankGlyphNumber) {
                shown = ' ';
            } else {
                const uint8_t* glyph = fontBytes + (number - 1) * GlyphPixels{}.size();
                for (size_t k = 0; k < font.glyphs.size(); ++k) {
                    if (std::equal(font.glyphs[k].begin(), font.glyphs[k].end(), glyph)) {
                        shown = font.characters[k];
                    }
                }
            }
            line += shown;
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(InvitationSource, OursGivesOurBlockAndNothingGivesOursToo) {
    ASSERT_EQ(Own().block.size(), static_cast<size_t>(ResourceBlockSize));
    for (const std::string& source : {OwnSource(), std::string(), std::string("# nothing\n")}) {
        Made made = MakeInvitation(source, {}, Own());
        ASSERT_TRUE(made.faults.empty()) << Messages(made.faults);
        EXPECT_TRUE(made.block == Own().block);
        EXPECT_TRUE(made.module == Own().module);
    }
}

TEST(InvitationSource, APageAloneChangesThatPageAlone) {
    Made made = MakeInvitation("page 2\nWHEN, WHERE\n\nfriday 21 march\n", {}, Own());
    ASSERT_TRUE(made.faults.empty()) << Messages(made.faults);
    const size_t page2 = ResourceStart(PageTextResource) + PageGlyphs;
    for (size_t i = 0; i < made.block.size(); ++i) {
        if (made.block[i] != Own().block[i]) {
            ASSERT_GE(i, page2) << "byte " << i;
            ASSERT_LT(i, page2 + PageGlyphs) << "byte " << i;
        }
    }
    std::vector<std::string> lines = ShownLines(made.block, 2);
    EXPECT_EQ(lines[0], "WHEN, WHERE   ");
    EXPECT_EQ(lines[2], "FRIDAY 21 MARCH   ");
    EXPECT_EQ(lines[9], std::string(25, ' '));
    EXPECT_EQ(ShownLines(made.block, 1), ShownLines(Own().block, 1));
}

// Ways of writing the same page: each source gives the block of the first.
TEST(InvitationSource, TheFormsAWriterMayUseGiveTheSamePage) {
    const std::string plain = "page 1\nHELLO!\n\n|  # ONE  |\n";
    const struct {
        const char* name;
        std::string source;
    } same[] = {
        {"CRLF line ends", "page 1\r\nHELLO!\r\n\r\n|  # ONE  |\r\n"},
        {"lowercase", "page 1\nhello!\n\n|  # one  |\n"},
        {"blanks around a bare line", "page 1\n   HELLO!   \n\n|  # ONE  |\n"},
        {"bars", "page 1\n|HELLO!|\n||\n|  # ONE  |\n"},
        {"no end of line at the end", "page 1\nHELLO!\n\n|  # ONE  |"},
        {"blank lines at the end of the file", "page 1\nHELLO!\n\n|  # ONE  |\n\n\n\n\n\n\n\n\n\n"},
        {"comments and blank lines before the page",
         "# a comment\n\n  # another\npage 1\nHELLO!\n\n|  # ONE  |\n"},
        {"the page line with blanks", "  page   1  \nHELLO!\n\n|  # ONE  |\n"},
    };
    Made expected = MakeInvitation(plain, {}, Own());
    ASSERT_TRUE(expected.faults.empty()) << Messages(expected.faults);
    std::vector<std::string> lines = ShownLines(expected.block, 1);
    EXPECT_EQ(lines[0], "HELLO!        ");
    EXPECT_EQ(lines[2], "  # ONE           ");
    for (const auto& c : same) {
        Made made = MakeInvitation(c.source, {}, Own());
        EXPECT_TRUE(made.faults.empty()) << c.name << "\n" << Messages(made.faults);
        EXPECT_TRUE(made.block == expected.block) << c.name;
    }
}

TEST(InvitationSource, EveryFaultIsToldWithItsPlace) {
    const std::string line7 = "page 3\n\n\n\n\n\n\n";
    const struct {
        const char* name;
        std::string source;
        std::string field, message;
    } cases[] = {
        {"a line too long", line7 + "ABCDEFGHIJKLMNOPQRSTUVWXYZA\n", "page 3 line 7",
         "page 3, line 7 is 2 characters too long: it has room for 25"},
        {"one character too long", "page 1\n123456789012345\n", "page 1 line 1",
         "page 1, line 1 is 1 character too long: it has room for 14"},
        {"a character the font lacks", "page 4\n50% OFF\n", "page 4 line 1",
         "page 4, line 1, column 3: the font has no '%'"},
        {"a character beyond ASCII", "page 1\n\n|  Z\xC3\xBCRICH|\n", "page 1 line 2",
         "page 1, line 2, column 4: the font has no U+00FC"},
        {"a byte that is no UTF-8", "page 1\nA\xFF\n", "page 1 line 1",
         "page 1, line 1, column 2: the font has no a byte that is no UTF-8 character"},
        {"a tab", "page 1\nA\tB\n", "page 1 line 1", "column 2: the font has no a tab"},
        {"a bar left open", "page 2\n|OPEN\n", "page 2 line 1",
         "page 2, line 1 starts with a bar but does not end with one"},
        {"42 different characters", "page 5\nABCDEFGHIJKLMN\nOPQRSTUVWXYZ012\n3456789.,-:!?\n",
         "page 5 line 3",
         "page 5, line 3, column 13: '?' is the 42nd different character of the pages: the "
         "invitation holds 41"},
        {"a title word too long", "title: THE | TOVRA | PARTY | 2027\n", "title 4",
         "title word 4 \"2027\" is too long for its sprite: its letters would be narrowed to "
         "52% of their width, and 60% is the least that stays legible"},
        {"letters the lettering lacks", "title: THE | A | B | C?!\n", "title 4",
         "title word 4 \"C?!\": the title's lettering has no '?' or '!'"},
        {"an empty title word", "title: A | | B | C\n", "title 2", "title word 2 is empty"},
        {"three title words", "title: A | B | C\n", "source",
         "line 1: the title has 3 words, it needs four"},
        {"an unknown key", "\ncolour: red\n", "source",
         "line 2: unknown key \"colour\" (the keys are title, picture, reveal and music)"},
        {"a page out of range", "page 7\nX\n", "source",
         "line 1: there is no page 7: the pages are 1 to 6"},
        {"page 0", "page 0\n", "source", "line 1: there is no page 0"},
        {"a page given twice", "page 2\nA\npage 2\nB\n", "page 2",
         "line 3: page 2 is given twice (first on line 1)"},
        {"a key given twice", "title: A | B | C | D\ntitle: E | F | G | H\n", "source",
         "line 2: title is given twice (first on line 1)"},
        {"a key without a file", "picture:\n", "source", "line 1: picture: names no file"},
        {"text before the first page", "# ok\nHELLO\npage 1\n", "source",
         "line 2: text before the first page"},
        {"eleven lines", "page 6\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n\n11\n", "page 6",
         "line 13: page 6 has more than ten lines"},
        {"a file the front door did not give", "picture: party.png\n", "picture",
         "picture: party.png was not given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Made made = MakeInvitation(c.source, {}, Own());
        ASSERT_EQ(made.faults.size(), 1u) << Messages(made.faults);
        EXPECT_EQ(made.faults[0].field, c.field);
        EXPECT_NE(made.faults[0].message.find(c.message), std::string::npos)
            << made.faults[0].message;
        EXPECT_TRUE(made.block.empty());
        EXPECT_TRUE(made.module.empty());
    }
}

TEST(InvitationSource, AllFaultsOfASourceAreToldInOneGo) {
    Made made = MakeInvitation("fonts: x\ntitle: A | B | C | 2027\npage 1\n50%\npage 9\n"
                               "page 2\n1234567890123456\n",
                               {}, Own());
    std::string all = Messages(made.faults);
    EXPECT_EQ(made.faults.size(), 5u) << all;
    for (const char* part :
         {"line 1: unknown key \"fonts\"", "line 5: there is no page 9", "title word 4",
          "page 1, line 1, column 3", "page 2, line 1 is 2 characters too long"}) {
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
    }
}

TEST(InvitationSource, NamedFilesAreTheKeysFilesInSourceOrder) {
    EXPECT_EQ(NamedFiles("music: a/tune.mod\n# c\nreveal: b c.jpg\npicture: x.png\npage 1\n"
                         "picture: not a key here\n"),
              (std::vector<std::string>{"a/tune.mod", "b c.jpg", "x.png"}));
    EXPECT_TRUE(NamedFiles("page 1\nmusic: x\n").empty());
}

// The block holds 41 glyphs: those the pages use, in font order, made up with the first unused.
TEST(InvitationGlyphs, UsedOnesFirstInFontOrderMadeUpToFortyOne) {
    Faults faults;
    FontText font = ReadFontText(OwnFontText, faults);
    ASSERT_TRUE(faults.empty()) << Messages(faults);
    for (char c : std::string("?'\"/@&()+#=;")) {
        EXPECT_GE(font.Index(c), 41) << c;
    }
    std::array<ShownPage, PageCount> pages =
        LayPages(Source{}, nullptr, font, MissingPage::Blank, faults);
    pages[2][4] = "WHO? (YOU) ";
    pages[2][4].resize(PageLineLengths[4], ' ');
    StoredText stored = StoreText(pages, font, faults);
    ASSERT_TRUE(faults.empty()) << Messages(faults);
    ASSERT_EQ(stored.glyphs.size(), 41u);
    ASSERT_EQ(stored.font.size(), 41u * 168u);
    EXPECT_TRUE(std::is_sorted(stored.glyphs.begin(), stored.glyphs.end()));
    for (char c : std::string("WHO?()Y")) {
        EXPECT_NE(std::find(stored.glyphs.begin(), stored.glyphs.end(), font.Index(c)),
                  stored.glyphs.end())
            << c;
    }
    // The three glyphs beyond our 41 push out the last three unused ones of ours.
    EXPECT_EQ(std::find(stored.glyphs.begin(), stored.glyphs.end(), font.Index('!')),
              stored.glyphs.end());
    size_t at = 2 * PageGlyphs + 14 + 15 + 18 + 19; // page 3, line 5
    for (size_t c = 0; c < 11; ++c) {
        uint8_t number = stored.text[at + c];
        char shown = number == BlankGlyphNumber ? ' ' : font.characters[stored.glyphs[number - 1]];
        EXPECT_EQ(shown, pages[2][4][c]) << c;
    }
}

TEST(InvitationTitle, OurWordsAreOurResourceAndLongWordsAreNarrowed) {
    Faults faults;
    Title ours = PaintTitle({"THE", "tovra", "PARTY", "97"}, faults);
    ASSERT_TRUE(faults.empty()) << Messages(faults);
    auto from = Own().block.begin() + static_cast<long>(ResourceStart(TitleResource));
    EXPECT_TRUE(std::equal(ours.resource.begin(), ours.resource.end(), from,
                           from + static_cast<long>(ResourceLength(TitleResource))));
    EXPECT_EQ(ours.resource.size(), ResourceLength(TitleResource));

    // A longer word keeps the height its sprite allows: its ink reaches as high and as low.
    Title longer = PaintTitle({"THE", "BIRTHDAY", "PARTY", "97"}, faults);
    ASSERT_TRUE(faults.empty()) << Messages(faults);
    auto inkRows = [](const gen::Indexed& s) {
        int top = s.height, bottom = -1;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                if (s.At(x, y) != 0) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        return std::pair{top, bottom};
    };
    auto [top, bottom] = inkRows(longer.sprites[1]);
    auto [ourTop, ourBottom] = inkRows(ours.sprites[1]);
    EXPECT_LE(bottom - top, ourBottom - ourTop);
    EXPECT_GE(bottom - top, (ourBottom - ourTop) * 9 / 10);
}

} // namespace
