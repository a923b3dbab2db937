#include "tools/invitation/glyph_choice.h"

#include <algorithm>

#include "scenes/scene_data.h"

namespace invitation {

StoredText StoreText(const std::array<ShownPage, PageCount>& pages, const FontText& font,
                     Faults& faults) {
    StoredText stored;
    std::vector<bool> used(font.characters.size(), false);
    int different = 0;
    for (int p = 0; p < PageCount; ++p) {
        for (int l = 0; l < PageLines; ++l) {
            for (size_t c = 0; c < pages[p][l].size(); ++c) {
                int k = font.Index(pages[p][l][c]);
                if (k < 0 || used[k]) {
                    continue; // the space, or a character already counted
                }
                if (++different > GlyphFontFormat.Count) {
                    std::string place = "page " + std::to_string(p + 1) + ", line " +
                                        std::to_string(l + 1) + ", column " + std::to_string(c + 1);
                    faults.push_back(
                        {"page " + std::to_string(p + 1) + " line " + std::to_string(l + 1),
                         place + ": '" + pages[p][l][c] +
                             "' is the 42nd different character of the pages: the invitation "
                             "holds 41 (the space not counted)"});
                    return {};
                }
                used[k] = true;
            }
        }
    }
    for (size_t k = 0; k < used.size() && different < GlyphFontFormat.Count; ++k) {
        if (!used[k]) {
            used[k] = true;
            ++different;
        }
    }
    std::vector<uint8_t> number(font.characters.size(), 0);
    for (size_t k = 0; k < used.size(); ++k) {
        if (used[k]) {
            stored.glyphs.push_back(static_cast<int>(k));
            number[k] = static_cast<uint8_t>(stored.glyphs.size());
            stored.font.insert(stored.font.end(), font.glyphs[k].begin(), font.glyphs[k].end());
        }
    }
    for (const ShownPage& page : pages) {
        for (const std::string& line : page) {
            for (char ch : line) {
                int k = font.Index(ch);
                stored.text.push_back(k < 0 ? BlankGlyphNumber : number[k]);
            }
        }
    }
    return stored;
}

} // namespace invitation
