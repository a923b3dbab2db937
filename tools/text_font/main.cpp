// text_font FONT OUTPUT: writes the text mode's character generator as C++ source, taken from
// the console font FONT (a PC Screen Font, gzip-compressed or not) of the host system.
// Every printable ASCII character must be in the font, or no source is written.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "tools/text_font/psf.h"

namespace {

bool Inflate(const char* path, std::vector<uint8_t>& bytes) {
    gzFile in = gzopen(path, "rb"); // reads plain files as they are
    if (!in) {
        return false;
    }
    uint8_t chunk[16384];
    int n;
    while ((n = gzread(in, chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    bool ok = n == 0;
    gzclose(in);
    return ok;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "text_font: %s\n", what.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return Fail("usage: text_font FONT OUTPUT");
    }
    std::vector<uint8_t> bytes;
    if (!Inflate(argv[1], bytes)) {
        return Fail(std::string("cannot read ") + argv[1]);
    }
    ConsoleFont font;
    std::string error;
    if (!ParseConsoleFont(bytes, font, error)) {
        return Fail(std::string(argv[1]) + ": " + error);
    }
    if (font.Height != 16) {
        return Fail(std::string(argv[1]) + ": the text mode needs a font 16 rows high");
    }
    std::vector<int> missing;
    std::vector<std::vector<uint8_t>> glyphs = PlaceCp437(font, missing);
    std::string gaps;
    for (int code : missing) {
        if (code >= 0x20 && code < 0x7F) {
            return Fail(std::string(argv[1]) + ": no glyph for the ASCII character '" +
                        static_cast<char>(code) + "'");
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, " %02Xh", code);
        gaps += hex;
    }
    if (!gaps.empty()) {
        std::printf("text_font: left blank, not in the font:%s\n", gaps.c_str());
    }

    std::string out = "// Made by tools/text_font from " + std::string(argv[1]) +
                      "; not to be edited.\n#include \"machine/text_font.h\"\n\n"
                      "const uint8_t TextFont[256][16] = {\n";
    for (int code = 0; code < 256; ++code) {
        out += "    {";
        for (int r = 0; r < 16; ++r) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X%s", glyphs[code][r], r < 15 ? ", " : "");
            out += hex;
        }
        char comment[16];
        std::snprintf(comment, sizeof comment, "}, // %02Xh\n", code);
        out += comment;
    }
    out += "};\n";
    std::string temp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream file(temp, std::ios::binary);
        file << out;
        if (!file.flush()) {
            return Fail(std::string("cannot write ") + argv[2]);
        }
    }
    if (std::rename(temp.c_str(), argv[2]) != 0) {
        return Fail(std::string("cannot write ") + argv[2]);
    }
    return 0;
}
