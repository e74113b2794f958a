// Pictures of the screen-share suites kept for a person to look at: PNG files in the suite's
// artifact folder (ZM_ROdaVU_ARTIFACTS, set by the test target).
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

// Writes height rows of width 8-bit RGB pixels (RGBA with alpha) as "<name>.png"; nothing when
// the file cannot be made.
inline void WriteArtifactPng(const std::string& name, uint32_t width, uint32_t height, bool alpha,
                             const uint8_t* pixels) {
    const std::filesystem::path dir = std::filesystem::path(ZM_ROdaVU_ARTIFACTS);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    FILE* f = std::fopen((dir / (name + ".png")).c_str(), "wb");
    if (f == nullptr) return;
    const size_t rowBytes = size_t(width) * (alpha ? 4 : 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(pixels + y * rowBytes));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}
