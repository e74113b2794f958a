// PNG through libpng's simplified interface, JPEG through libjpeg with an error handler that
// returns (libjpeg's own ends the process).
#include <png.h>
#include <stdio.h>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "platform/quartz/Image.h"

namespace zmplatform {

namespace {

uint32_t Premultiply(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    if (a == 255) return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    const auto m = [a](uint8_t c) { return (uint32_t(c) * a + 127) / 255; };
    return (uint32_t(a) << 24) | (m(r) << 16) | (m(g) << 8) | m(b);
}

void Unpremultiply(uint32_t px, uint8_t* bgra) {
    const uint32_t a = px >> 24;
    uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    if (a != 255) {
        const auto u = [a](uint32_t c) { return a == 0 ? 0u : std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        r = u(r);
        g = u(g);
        b = u(b);
    }
    bgra[0] = static_cast<uint8_t>(b);
    bgra[1] = static_cast<uint8_t>(g);
    bgra[2] = static_cast<uint8_t>(r);
    bgra[3] = static_cast<uint8_t>(a);
}

}  // namespace

bool DecodePng(std::string_view bytes, Bitmap& out, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        error = std::string("PNG: ") + image.message;
        return false;
    }
    if (uint64_t(image.width) * image.height > UIImage::kMaxPixels || image.width == 0 || image.height == 0) {
        error = "PNG: " + std::to_string(image.width) + " x " + std::to_string(image.height) + " is too large";
        png_image_free(&image);
        return false;
    }
    // A 16-bit file without gAMA or sRGB holds sRGB values as 8-bit ones do; libpng would take
    // them as linear and brighten every mid tone.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> straight(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, straight.data(), 0, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return false;
    }
    Bitmap bm(static_cast<int>(image.width), static_cast<int>(image.height));
    for (size_t i = 0; i < bm.pixels.size(); ++i) {
        const uint8_t* p = &straight[i * 4];
        bm.pixels[i] = Premultiply(p[0], p[1], p[2], p[3]);
    }
    png_image_free(&image);
    out = std::move(bm);
    return true;
}

std::string EncodePng(const Bitmap& bm) {
    if (bm.width <= 0 || bm.height <= 0) return {};
    std::vector<uint8_t> straight(bm.pixels.size() * 4);
    for (size_t i = 0; i < bm.pixels.size(); ++i) Unpremultiply(bm.pixels[i], &straight[i * 4]);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bm.width);
    image.height = static_cast<png_uint_32>(bm.height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr)) return {};
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    longjmp(err->jump, 1);
}

// Warnings (a truncated scan, bad data in a scan) are kept: a picture that raised one is refused
// rather than shown half grey. Stray bytes before a marker are skipped and lose no pixel, so they
// do not count.
void JpegWarning(j_common_ptr info, int level) {
    auto* err = reinterpret_cast<JpegError*>(info->err);
    if (level >= 0 || err->mgr.msg_code == JWRN_EXTRANEOUS_DATA) return;
    if (err->mgr.num_warnings++ == 0) (*info->err->format_message)(info, err->message);
}

// Everything that must survive a longjmp lives outside this function's C++ objects: the
// caller owns the buffers, libjpeg's state is plain C.
bool DecodeJpegInto(const unsigned char* data, unsigned long size, std::vector<uint8_t>& pixels, int& w, int& h,
                    char* message) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegWarning;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (uint64_t(cinfo.image_width) * cinfo.image_height > UIImage::kMaxPixels) {
        std::snprintf(message, JMSG_LENGTH_MAX, "%u x %u is too large", cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    w = static_cast<int>(cinfo.output_width);
    h = static_cast<int>(cinfo.output_height);
    pixels.resize(size_t(w) * h * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &pixels[size_t(cinfo.output_scanline) * w * 4];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    const bool clean = err.mgr.num_warnings == 0;
    if (!clean) std::strncpy(message, err.message, JMSG_LENGTH_MAX);
    jpeg_destroy_decompress(&cinfo);
    return clean;
}

bool EncodeJpegInto(const uint8_t* bgrx, int w, int h, int quality, unsigned char** out, unsigned long* outSize) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegWarning;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&bgrx[size_t(cinfo.next_scanline) * w * 4]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(std::string_view bytes, Bitmap& out, std::string& error) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    char message[JMSG_LENGTH_MAX] = {0};
    if (bytes.empty()) {
        error = "JPEG: no data";
        return false;
    }
    if (!DecodeJpegInto(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pixels, w, h, message)) {
        error = std::string("JPEG: ") + message;
        return false;
    }
    Bitmap bm(w, h);
    for (size_t i = 0; i < bm.pixels.size(); ++i) {
        const uint8_t* p = &pixels[i * 4];
        bm.pixels[i] = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    out = std::move(bm);
    return true;
}

std::string EncodeJpeg(const Bitmap& bm, int quality) {
    if (bm.width <= 0 || bm.height <= 0) return {};
    std::vector<uint8_t> bgrx(bm.pixels.size() * 4);
    for (size_t i = 0; i < bm.pixels.size(); ++i) {
        const uint32_t px = bm.pixels[i];
        bgrx[i * 4] = px & 0xFF;
        bgrx[i * 4 + 1] = (px >> 8) & 0xFF;
        bgrx[i * 4 + 2] = (px >> 16) & 0xFF;
        bgrx[i * 4 + 3] = 0xFF;
    }
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    const bool ok = EncodeJpegInto(bgrx.data(), bm.width, bm.height, std::clamp(quality, 1, 100), &buf, &size);
    std::string out;
    if (ok) out.assign(reinterpret_cast<const char*>(buf), size);
    std::free(buf);
    return out;
}

}  // namespace zmplatform
