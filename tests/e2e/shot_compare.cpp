// Helper of the window end-to-end test: compares what the X server shows in the program's
// window with the pictures the headless host recorded for the same keys, at a size where
// scaling and filtering no longer matter (160x120 grey), and checks a raw PCM file for sound.
//
//   shot_compare thumbs OUT IMAGE...        160x120 grey thumbnails of PNG or XWD images
//   shot_compare match SHOT MAXDIST MINCONTRAST ALL FIRST LAST
//       SHOT (XWD) passes when, of all the thumbnails in the file ALL (one per recorded
//       frame), its nearest is one of frames FIRST..LAST (1-based; a tie with an identical
//       frame elsewhere counts), within MAXDIST (mean absolute grey difference, 0..255), and
//       the shot is not flatter than MINCONTRAST (grey standard deviation). So a shot taken
//       mid-fade never passes for the picture the fade ends on. Prints the figures; exit 0 pass.
//   shot_compare topng SHOT.xwd OUT.png    keeps a window shot as a PNG
//   shot_compare pcm FILE MINPEAK            16-bit samples: exit 0 when the peak reaches MINPEAK
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/common/png_writer.h"

namespace {

constexpr int ThumbW = 160, ThumbH = 120;
using Thumb = std::vector<uint8_t>;

struct Image {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

int MaskShift(uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// An X window dump in ZPixmap format of a true-colour visual (what xwd writes of a 24-bit
// screen), 24 or 32 bits a pixel.
bool ReadXwd(const std::string& path, Image& image) {
    std::vector<uint8_t> f = ReadAll(path);
    if (f.size() < 100) {
        return false;
    }
    auto field = [&](int i) { return Big32(&f[4 * i]); };
    uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5);
    uint32_t byteOrder = field(7), bpp = field(11), bytesPerLine = field(12);
    uint32_t red = field(14), green = field(15), blue = field(16), ncolors = field(19);
    if (format != 2 || (bpp != 32 && bpp != 24) || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        return false;
    }
    size_t offset = size_t{headerSize} + size_t{ncolors} * 12;
    if (offset + size_t{bytesPerLine} * height > f.size() || bytesPerLine < width * (bpp / 8)) {
        return false;
    }
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    image.Rgb.resize(size_t{width} * height * 3);
    int rs = MaskShift(red), gs = MaskShift(green), bs = MaskShift(blue);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = &f[offset + size_t{y} * bytesPerLine];
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + x * (bpp / 8);
            uint32_t v = 0;
            for (uint32_t b = 0; b < bpp / 8; ++b) {
                v |= uint32_t{p[b]} << (byteOrder == 0 ? 8 * b : 8 * (bpp / 8 - 1 - b));
            }
            uint8_t* out = &image.Rgb[(size_t{y} * width + x) * 3];
            out[0] = static_cast<uint8_t>((v & red) >> rs);
            out[1] = static_cast<uint8_t>((v & green) >> gs);
            out[2] = static_cast<uint8_t>((v & blue) >> bs);
        }
    }
    return true;
}

bool ReadPng(const std::string& path, Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    image.Width = static_cast<int>(png.width);
    image.Height = static_cast<int>(png.height);
    image.Rgb.resize(PNG_IMAGE_SIZE(png));
    bool ok = png_image_finish_read(&png, nullptr, image.Rgb.data(), 0, nullptr);
    png_image_free(&png);
    return ok;
}

bool ReadImage(const std::string& path, Image& image) {
    bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    return png ? ReadPng(path, image) : ReadXwd(path, image);
}

// The 4:3 part in the middle (a window letterboxes its picture), averaged down to 160x120.
Thumb MakeThumb(const Image& image) {
    int w = std::min(image.Width, image.Height * 4 / 3);
    int h = std::min(image.Height, w * 3 / 4);
    int x0 = (image.Width - w) / 2, y0 = (image.Height - h) / 2;
    Thumb t(ThumbW * ThumbH);
    for (int ty = 0; ty < ThumbH; ++ty) {
        int ya = y0 + ty * h / ThumbH, yb = std::max(ya + 1, y0 + (ty + 1) * h / ThumbH);
        for (int tx = 0; tx < ThumbW; ++tx) {
            int xa = x0 + tx * w / ThumbW, xb = std::max(xa + 1, x0 + (tx + 1) * w / ThumbW);
            double sum = 0;
            for (int y = ya; y < yb; ++y) {
                for (int x = xa; x < xb; ++x) {
                    const uint8_t* p = &image.Rgb[(size_t(y) * image.Width + x) * 3];
                    sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
                }
            }
            t[ty * ThumbW + tx] = static_cast<uint8_t>(std::lround(sum / ((yb - ya) * (xb - xa))));
        }
    }
    return t;
}

std::vector<Thumb> ReadThumbs(const std::string& path) {
    std::vector<uint8_t> f = ReadAll(path);
    std::vector<Thumb> out;
    for (size_t i = 0; i + ThumbW * ThumbH <= f.size(); i += ThumbW * ThumbH) {
        out.emplace_back(f.begin() + i, f.begin() + i + ThumbW * ThumbH);
    }
    return out;
}

double Distance(const Thumb& a, const Thumb& b) {
    long sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(int(a[i]) - int(b[i]));
    }
    return double(sum) / a.size();
}

double Contrast(const Thumb& t) {
    double mean = 0, var = 0;
    for (uint8_t v : t) {
        mean += v;
    }
    mean /= t.size();
    for (uint8_t v : t) {
        var += (v - mean) * (v - mean);
    }
    return std::sqrt(var / t.size());
}

int Thumbs(int argc, char** argv) {
    std::ofstream out(argv[2], std::ios::binary);
    for (int i = 3; i < argc; ++i) {
        Image image;
        if (!ReadImage(argv[i], image)) {
            std::fprintf(stderr, "shot_compare: cannot read %s\n", argv[i]);
            return 2;
        }
        Thumb t = MakeThumb(image);
        out.write(reinterpret_cast<const char*>(t.data()), t.size());
    }
    return out ? 0 : 2;
}

int Match(char** argv) {
    Image shot;
    if (!ReadImage(argv[2], shot)) {
        std::printf("no shot\n");
        return 2;
    }
    const double maxDistance = std::atof(argv[3]), minContrast = std::atof(argv[4]);
    const std::vector<Thumb> all = ReadThumbs(argv[5]);
    const int first = std::atoi(argv[6]), last = std::atoi(argv[7]);
    const Thumb t = MakeThumb(shot);
    double dWant = 1e9, dOther = 1e9;
    int wantFrame = 0, otherFrame = 0;
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        double d = Distance(t, all[i]);
        bool wanted = i + 1 >= first && i + 1 <= last;
        double& best = wanted ? dWant : dOther;
        if (d < best) {
            best = d;
            (wanted ? wantFrame : otherFrame) = i + 1;
        }
    }
    const double contrast = Contrast(t);
    const bool pass =
        wantFrame > 0 && dWant <= maxDistance && dWant <= dOther + 0.01 && contrast >= minContrast;
    std::printf("nearest wanted frame %d at %.2f, nearest other frame %d at %.2f, contrast %.2f: "
                "%s\n",
                wantFrame, dWant, otherFrame, dOther, contrast, pass ? "match" : "no match");
    return pass ? 0 : 1;
}

int ToPng(char** argv) {
    Image shot;
    if (!ReadImage(argv[2], shot)) {
        return 2;
    }
    return WritePng(argv[3], shot.Width, shot.Height, shot.Rgb.data()) ? 0 : 2;
}

int Pcm(char** argv) {
    std::vector<uint8_t> f = ReadAll(argv[2]);
    int peak = 0;
    size_t loud = 0;
    for (size_t i = 0; i + 1 < f.size(); i += 2) {
        int v = std::abs(int(int16_t(f[i] | f[i + 1] << 8)));
        peak = std::max(peak, v);
        loud += v > 256;
    }
    std::printf("%zu samples, peak %d, %zu above 256\n", f.size() / 2, peak, loud);
    return peak >= std::atoi(argv[3]) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "thumbs" && argc >= 3) {
        return Thumbs(argc, argv);
    }
    if (command == "match" && argc == 8) {
        return Match(argv);
    }
    if (command == "topng" && argc == 4) {
        return ToPng(argv);
    }
    if (command == "pcm" && argc == 4) {
        return Pcm(argv);
    }
    std::fprintf(stderr, "usage: shot_compare thumbs|match|topng|pcm ...\n");
    return 64;
}
