// BT.709 in 16.16 fixed point: Y = 16 + 219/255 (0.2126 R + 0.7152 G + 0.0722 B),
// U = 128 + 224/255 (B - Y') / 1.8556, V = 128 + 224/255 (R - Y') / 1.5748, rounded.
#include "hosts/headless/capture/video_yuv.h"

namespace {

constexpr int32_t Fix(double v) {
    return static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}
constexpr double Ky = 219.0 / 255.0, Kc = 224.0 / 255.0;
constexpr int32_t YR = Fix(0.2126 * Ky), YG = Fix(0.7152 * Ky), YB = Fix(0.0722 * Ky);
constexpr int32_t UR = Fix(-0.2126 / 1.8556 * Kc), UG = Fix(-0.7152 / 1.8556 * Kc),
                  UB = Fix(0.5 * Kc);
constexpr int32_t VR = Fix(0.5 * Kc), VG = Fix(-0.7152 / 1.5748 * Kc),
                  VB = Fix(-0.0722 / 1.5748 * Kc);
constexpr int32_t Half = 1 << 15;

inline uint8_t Luma(const uint8_t* p) {
    return static_cast<uint8_t>((YR * p[0] + YG * p[1] + YB * p[2] + (16 << 16) + Half) >> 16);
}

} // namespace

void RgbToYuv420(const uint8_t* rgb, int width, int height, uint8_t* yuv) {
    const size_t stride = static_cast<size_t>(width) * 3;
    uint8_t* y = yuv;
    uint8_t* u = yuv + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
    for (int row = 0; row < height; row += 2) {
        const uint8_t* upper = rgb + row * stride;
        const uint8_t* lower = upper + stride;
        uint8_t* y0 = y + static_cast<size_t>(row) * width;
        uint8_t* y1 = y0 + width;
        for (int x = 0; x < width; x += 2) {
            const uint8_t *a = upper + 3 * x, *b = a + 3, *c = lower + 3 * x, *d = c + 3;
            y0[x] = Luma(a);
            y0[x + 1] = Luma(b);
            y1[x] = Luma(c);
            y1[x + 1] = Luma(d);
            // Sums of four: the mean is the sum shifted two bits further, rounded there.
            int32_t r = a[0] + b[0] + c[0] + d[0], g = a[1] + b[1] + c[1] + d[1],
                    bl = a[2] + b[2] + c[2] + d[2];
            *u++ =
                static_cast<uint8_t>((UR * r + UG * g + UB * bl + (512 << 16) + (1 << 17)) >> 18);
            *v++ =
                static_cast<uint8_t>((VR * r + VG * g + VB * bl + (512 << 16) + (1 << 17)) >> 18);
        }
    }
}
