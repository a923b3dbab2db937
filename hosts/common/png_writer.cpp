/*
 * Encodes RGB rows through libpng into a stdio file, which a failure can leave behind incomplete.
 */
#include "hosts/common/png_writer.h"

#include <cstdio>
#include <png.h>

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb, bool fast) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // An error in any libpng call below jumps back here with a nonzero value, landing in the else
    // branch.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (fast) {
            png_set_compression_level(png, 1);
            png_set_filter(png, 0, PNG_FILTER_SUB);
        }
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            // Widening y first keeps the offset out of int: at width 960, row 2 starts at byte
            // 5760.
            png_write_row(png, const_cast<uint8_t*>(rgb) + static_cast<size_t>(y) * width * 3);
        }
        png_write_end(png, info);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // Closing comes first so it happens even when ok is false; its final flush can still fail.
    return std::fclose(file) == 0 && ok;
}
