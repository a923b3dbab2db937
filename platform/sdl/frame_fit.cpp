#include "platform/sdl/frame_fit.h"

#include <algorithm>

int PrescaleFactor(int source, int target) {
    if (source <= 0 || target <= source) {
        return 1;
    }
    return target / source;
}

FitRect FitFourThree(int width, int height) {
    if (width <= 0 || height <= 0) {
        return FitRect{0, 0, 0, 0};
    }
    // Width from height with rounding down keeps the picture inside; then the height from
    // that width, so the rectangle is as close to 4:3 as whole pixels allow.
    int w = std::min(width, height * 4 / 3);
    int h = std::min(height, (w * 3 + 2) / 4);
    return FitRect{(width - w) / 2, (height - h) / 2, w, h};
}
