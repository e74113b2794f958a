#include "filemanager/JpegSize.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace filemanager {

namespace {

// libjpeg's own error handler ends the process on a damaged file; this one returns to the
// reader instead, and keeps libjpeg's messages off stderr.
struct ErrorReturn {
    jpeg_error_mgr mgr;
    jmp_buf back;
};

void ReturnOnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorReturn*>(info->err);
    longjmp(err->back, 1);
}

void NoMessage(j_common_ptr) {}

// Reads the header; kept apart from ReadJpegSize so that no object with a destructor lives
// across the setjmp.
bool ReadHeader(FILE* file, uint32_t& width, uint32_t& height) {
    jpeg_decompress_struct info{};
    ErrorReturn err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ReturnOnError;
    err.mgr.output_message = NoMessage;
    if (setjmp(err.back) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    const int read = jpeg_read_header(&info, TRUE);
    const bool ok = read == JPEG_HEADER_OK;
    if (ok) {
        width = info.image_width;
        height = info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

}  // namespace

bool ReadJpegSize(const char* path, uint32_t& width, uint32_t& height) {
    width = 0;
    height = 0;
    if (path == nullptr) return false;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    uint32_t w = 0, h = 0;
    const bool ok = ReadHeader(file, w, h);
    std::fclose(file);
    if (!ok) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace filemanager
