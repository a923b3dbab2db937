// The page learns what the program waits for, and the text it shows, by reading back what is
// on the screen at each key read: the text buffer in text mode; on a text page the stored page
// text and glyphs, read from the program's own file as the program reads them, for the page that
// the count of key reads in the graphics mode gives (the text pages are the only key reads there,
// each one page, and every round starts over from page 1). Nothing here changes what the program
// does or traces.
#include <emscripten.h>

#include <fstream>
#include <string>

#include "hosts/web/web_page.h"
#include "hosts/web/web_screen.h"
#include "machine/vga.h"
#include "scenes/scene_data.h"
#include "store/store.h"

EM_JS(void, web_show_step, (const char* step, const char* lines, const char* rates),
      { TovraPage.showStep(UTF8ToString(step), UTF8ToString(lines), UTF8ToString(rates)); });

namespace {

uint64_t PageReads = 0;
std::vector<uint8_t> PageText, PageFont; // read once, on the first page
bool PageTextRead = false;

// The stored page text and the font's stored glyphs from the program's own file; empty when
// they cannot be read (the page then offers its controls without the page's words).
void ReadStoredText() {
    if (PageTextRead) {
        return;
    }
    PageTextRead = true;
    std::ifstream file(OwnFileName, std::ios::binary);
    PageText.resize(PageTextSize);
    if (!file.seekg(ResourceOffsets[PageTextResource]) ||
        !file.read(reinterpret_cast<char*>(PageText.data()), PageTextSize)) {
        PageText.clear();
    }
    PageFont.resize(static_cast<size_t>(GlyphFont.Count) * GlyphFont.Bytes());
    if (!file.seekg(ResourceOffsets[FontResource]) ||
        !file.read(reinterpret_cast<char*>(PageFont.data()),
                   static_cast<std::streamsize>(PageFont.size()))) {
        PageFont.clear();
    }
}

// The name the page knows STEP by.
const char* StepName(KeyStep step) {
    switch (step) {
    case KeyStep::Question:
        return "question";
    case KeyStep::Rate:
        return "rate";
    case KeyStep::Page:
        return "page";
    case KeyStep::Other:
        break;
    }
    return "other";
}

// Hands SCREEN to the page: its step, its lines one a row, its rates as "word:hz;...".
void Show(const ScreenText& screen) {
    std::string lines, rates;
    for (const std::string& line : screen.Lines) {
        lines += (lines.empty() ? "" : "\n") + line;
    }
    for (const RateAnswer& rate : screen.Rates) {
        rates += (rates.empty() ? "" : ";") + std::to_string(rate.Word) + ":" +
                 std::to_string(rate.Rate);
    }
    web_show_step(StepName(screen.Step), lines.c_str(), rates.c_str());
}

} // namespace

void WebShowKeyStep() {
    if (Vga.Mode == VgaBiosMode::Text03h) {
        Show(ReadTextScreen(Vga.Text));
        return;
    }
    ScreenText screen;
    screen.Step = KeyStep::Page;
    ReadStoredText();
    screen.Lines =
        PageTextLines(PageText.data(), PageText.size(), static_cast<int>(PageReads++ % PageCount),
                      PageFont.data(), PageFont.size());
    Show(screen);
}

void WebShowEndScreen() {
    ScreenText screen;
    if (Vga.Mode == VgaBiosMode::Text03h) {
        screen.Lines = ReadTextScreen(Vga.Text).Lines;
    }
    Show(screen);
}
