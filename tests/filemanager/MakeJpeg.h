// JPEG pictures written with libjpeg, for the picture size probe.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cstdio>
#include <jpeglib.h>

namespace fmtest {

// A w x h grey JPEG, as bytes.
inline std::string MakeJpeg(uint32_t w, uint32_t h) {
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(w, 128);
    while (info.next_scanline < h) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(out), size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

}  // namespace fmtest
