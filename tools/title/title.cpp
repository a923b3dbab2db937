// title OUTPUT SOURCE: writes the title resource of our own invitation source (its title
// words) and the previews beside it: each sprite magnified at its pixel aspect, and the 320x100
// screen with the sprite at the middle and the largest step of its zoom.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/picture.h"
#include "tools/invitation/source_reader.h"
#include "tools/invitation/title_painter.h"

using namespace gen;

namespace {

// The 320x100 screen with SPRITE drawn centred at W x H, as the zoom draws it, shown
// at the monitor's 4:3.
void WriteZoomPreview(const std::string& path, const Indexed& sprite, const Palette6& palette,
                      int w, int h) {
    Indexed screen(320, 100);
    int x0 = 160 - w / 2, y0 = 50 - h / 2;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 320; ++x) {
            int dx = x - x0, dy = y - y0;
            if (dx >= 0 && dx < w && dy >= 0 && dy < h) {
                screen.At(x, y) = sprite.At(dx * sprite.width / w, dy * sprite.height / h);
            }
        }
    }
    WritePreview(path, screen, palette, 960, 720);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: title OUTPUT SOURCE\n");
        return 64;
    }
    std::string output = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    invitation::Faults faults;
    invitation::Source source = invitation::ReadSource(text, faults);
    if (!in || !source.title) {
        faults.push_back({"title", std::string(in ? "" : "cannot read the source; ") + "no title"});
    }
    invitation::Title title;
    if (faults.empty()) {
        title = invitation::PaintTitle(*source.title, faults);
    }
    for (const invitation::Fault& f : faults) {
        std::fprintf(stderr, "title: %s: %s\n", argv[2], f.message.c_str());
    }
    if (!faults.empty()) {
        return 1;
    }
    FILE* f = std::fopen(output.c_str(), "wb");
    bool ok = f && std::fwrite(title.resource.data(), 1, title.resource.size(), f) ==
                       title.resource.size();
    if (!f || std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "title: cannot write %s\n", output.c_str());
        return 1;
    }
    for (int k = 0; k < TitleSpriteCount; ++k) {
        const Indexed& sprite = title.sprites[k];
        std::string n = std::to_string(k + 1);
        double aspect = invitation::TitlePixelAspect(k);
        int scale = 8;
        int lastW = invitation::TitleLastWidth(k), lastH = invitation::TitleLastHeight(k);
        WritePreview(SiblingPath(output, "_sprite" + n + ".png"), sprite, title.palette,
                     sprite.width * scale, static_cast<int>(sprite.height * scale * aspect + 0.5));
        WriteZoomPreview(SiblingPath(output, "_zoom" + n + "_mid.png"), sprite, title.palette,
                         lastW / 8, lastH / 8);
        WriteZoomPreview(SiblingPath(output, "_zoom" + n + "_last.png"), sprite, title.palette,
                         lastW, lastH);
    }
    return 0;
}
