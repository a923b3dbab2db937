// The text pages: six pages of invitation text drawn with the 12x14 font beside the planar
// picture. Each is drawn while its ink is black, fades in, waits for a key and fades out.
#include <cstring>

#include "display/blit.h"
#include "display/palette.h"
#include "machine/runtime.h"
#include "main/globals.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"
#include "store/store.h"

// Entries 1..41: the stored glyphs; 42: BlankGlyph. There is no glyph 0.
static uint8_t* GlyphTable[BlankGlyphNumber + 1];
static uint8_t* BlankGlyph;

static constexpr uint8_t EscKey = 27;
static constexpr int InkFirstEntry = 2; // entries 2, 3, 4 carry the three ink shades

// The stored text holds only 1..42; any other number is drawn blank, so a damaged file
// cannot make the draw reach outside the glyph table.
static const uint8_t* Glyph(uint8_t number) {
    return number >= 1 && number <= BlankGlyphNumber ? GlyphTable[number] : BlankGlyph;
}

static void DrawCell(int line, int column, const uint8_t* glyph) {
    ScaleBlitPlanar(static_cast<int16_t>(12 * column), static_cast<int16_t>(25 * line + 100),
                    GlyphFont.Width, GlyphFont.Height, GlyphFont.Width, GlyphFont.Height, glyph);
}

// The ink at fade LEVEL (0..63): greys at one third, two thirds and the whole of the level.
static void SetInk(int level) {
    for (int k = 1; k <= 3; ++k) {
        uint8_t v = static_cast<uint8_t>(level * k / 3);
        uint8_t* entry = &TargetPalette[3 * (InkFirstEntry - 1 + k)];
        entry[0] = entry[1] = entry[2] = v;
    }
    UploadPalette(0, TargetPalette);
}

static void LoadText(uint8_t* pageText) {
    uint32_t got;
    IoCheck(FileOpen(ResourceFile, OwnFileName));
    IoCheck(FileSeek(ResourceFile, ResourceOffsets[PageTextResource]));
    IoCheck(FileRead(ResourceFile, pageText, PageTextSize, &got));
    IoCheck(FileSeek(ResourceFile, ResourceOffsets[FontResource]));
    for (int g = 1; g <= GlyphFont.Count; ++g) {
        GlyphTable[g] = static_cast<uint8_t*>(HeapGet(GlyphFont.Bytes()));
        IoCheck(FileRead(ResourceFile, GlyphTable[g], GlyphFont.Bytes(), &got));
    }
    IoCheck(FileClose(ResourceFile));
    BlankGlyph = static_cast<uint8_t*>(HeapGet(GlyphFont.Bytes()));
    std::memset(BlankGlyph, 0, GlyphFont.Bytes());
    GlyphTable[BlankGlyphNumber] = BlankGlyph;
}

void TextPages() {
    uint8_t PageText[PageTextSize];
    LoadText(PageText);
    uint16_t position = 0;
    SetInk(0);

    for (int page = 1; page <= PageCount; ++page) {
        for (int line = 1; line <= PageLines; ++line) {
            for (int column = 1; column <= LineLengths[line - 1]; ++column) {
                DrawCell(line, column, Glyph(PageText[position]));
                position = position == PageTextSize - 1 ? 0 : position + 1;
            }
        }
        for (int level = 0; level <= 63; ++level) {
            SetInk(level);
        }
        LastKey = ReadKey();
        for (int level = 63; level >= 0; --level) {
            SetInk(level);
        }
        if (LastKey == EscKey) {
            QuitRequested = true;
            break;
        }
    }

    for (int line = 1; line <= PageLines; ++line) {
        for (int column = 1; column <= LineLengths[line - 1]; ++column) {
            DrawCell(line, column, BlankGlyph);
        }
    }
    for (int g = 1; g <= GlyphFont.Count; ++g) {
        HeapFree(GlyphTable[g], GlyphFont.Bytes());
    }
    HeapFree(BlankGlyph, GlyphFont.Bytes());
}
