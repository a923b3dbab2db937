// Which glyphs of the font the block stores, and the page text numbered by them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/invitation/fault.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/page_lines.h"

namespace invitation {

struct StoredText {
    std::vector<int> glyphs;   // font indexes of the stored glyphs, in font order
    std::vector<uint8_t> font; // the font resource: those glyphs, 168 bytes each
    std::vector<uint8_t> text; // the page-text resource: glyph numbers, line by line
};

// Called by the block builder and the page text's generator. Stores the glyphs PAGES use, in
// font order, with the first unused glyphs of the font making up the 41; numbers the pages'
// characters by them (the space is the blank glyph 42). More different characters than the
// block holds is a fault naming the first one over and where it stands.
StoredText StoreText(const std::array<ShownPage, PageCount>& pages, const FontText& font,
                     Faults& faults);

} // namespace invitation
