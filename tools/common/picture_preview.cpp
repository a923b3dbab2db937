// The generators' PNG previews: a resource as the monitor shows it, and the true-colour
// picture it was made from. Kept apart from the pictures themselves, so that code that makes
// resources without writing previews (the invitation maker in a browser) needs no PNG library.
#include "hosts/common/png_writer.h"
#include "machine/monitor.h"
#include "tools/common/gen_math.h"
#include "tools/common/picture.h"

namespace gen {

namespace {
uint8_t ToByte(double c) {
    return static_cast<uint8_t>(Clamp01(c) * 255.0 + 0.5);
}
} // namespace

bool WritePreview(const std::string& path, const Indexed& bitmap, const Palette6& palette, int w,
                  int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* e = palette.rgb[bitmap.At(x * bitmap.width / w, y * bitmap.height / h)];
            uint8_t* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = DacTo8(e[0]);
            o[1] = DacTo8(e[1]);
            o[2] = DacTo8(e[2]);
        }
    }
    return WritePng(path, w, h, rgb.data());
}

bool WriteImagePreview(const std::string& path, const Image& image, int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb& c = image.At(x * image.width / w, y * image.height / h);
            uint8_t* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = ToByte(c.r);
            o[1] = ToByte(c.g);
            o[2] = ToByte(c.b);
        }
    }
    return WritePng(path, w, h, rgb.data());
}

} // namespace gen
