// glyph_names FONT_TXT OUT: writes OUT, the C++ table that names every glyph of FONT_TXT by
// its pixels, for the browser host's reading of a page's text aloud (hosts/web).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "hosts/web/web_glyph_names.h"
#include "tools/invitation/font_text.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: glyph_names FONT_TXT OUT\n");
        return 64;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "glyph_names: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    invitation::Faults faults;
    invitation::FontText font = invitation::ReadFontText(text, faults);
    for (const invitation::Fault& f : faults) {
        std::fprintf(stderr, "glyph_names: %s: %s\n", argv[1], f.message.c_str());
    }
    if (!faults.empty()) {
        return 1;
    }
    std::string out = "// Made by tools/font/names from data/font.txt.\n"
                      "#include \"hosts/web/web_glyph_names.h\"\n\n"
                      "const GlyphName FontGlyphNames[] = {\n";
    for (size_t k = 0; k < font.glyphs.size(); ++k) {
        char line[64];
        std::snprintf(line, sizeof line, "    {0x%016llxu, %d},\n",
                      static_cast<unsigned long long>(
                          GlyphHash(font.glyphs[k].data(), font.glyphs[k].size())),
                      font.characters[k]);
        out += line;
    }
    out += "};\nconst size_t FontGlyphNameCount = " + std::to_string(font.glyphs.size()) + ";\n";
    const std::string part = std::string(argv[2]) + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (!f || std::fclose(f) != 0 || !ok || std::rename(part.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "glyph_names: cannot write %s\n", argv[2]);
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
