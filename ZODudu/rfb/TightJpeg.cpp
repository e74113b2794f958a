#include "ZODudu/rfb/TightJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace rfb {

namespace {

// An error manager that jumps back to the caller instead of exiting.
struct ErrorTrap {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void trapError(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->jump, 1); }
void quietMessage(j_common_ptr) {}

void setTrap(ErrorTrap* trap) {
    jpeg_std_error(&trap->pub);
    trap->pub.error_exit = trapError;
    trap->pub.output_message = quietMessage;
}

struct Destination {
    jpeg_destination_mgr pub;
    rdr::U8* start;
    int room;
    bool full;
};

void initDestination(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->pub.next_output_byte = d->start;
    d->pub.free_in_buffer = size_t(d->room);
}

// More room asked for: the picture does not fit. Start over in the same space so that libjpeg can
// finish; the result is dropped.
boolean emptyOutput(j_compress_ptr cinfo) {
    Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->full = true;
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr) {}

struct Source {
    jpeg_source_mgr pub;
    bool error;
};

void initSource(j_decompress_ptr) {}

// Asked for more than the data holds: mark the error and end the picture.
boolean fillInput(j_decompress_ptr cinfo) {
    static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
    Source* s = reinterpret_cast<Source*>(cinfo->src);
    s->error = true;
    s->pub.next_input_byte = endOfImage;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long n) {
    Source* s = reinterpret_cast<Source*>(cinfo->src);
    if (n <= 0) return;
    if (size_t(n) > s->pub.bytes_in_buffer) {
        s->error = true;
        s->pub.next_input_byte += s->pub.bytes_in_buffer;
        s->pub.bytes_in_buffer = 0;
        return;
    }
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= size_t(n);
}

void termSource(j_decompress_ptr) {}

}  // namespace

int tightJpegCompress(int w, int h, int quality, const std::function<void(int, rdr::U8*)>& row, rdr::U8* dst,
                      int room) {
    jpeg_compress_struct cinfo;
    ErrorTrap trap;
    Destination dest;
    dest.start = dst;
    dest.room = room;
    dest.full = false;
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutput;
    dest.pub.term_destination = termDestination;
    std::vector<rdr::U8> rgb(size_t(w) * 3);

    setTrap(&trap);
    cinfo.err = &trap.pub;
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_create_compress(&cinfo);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dest = &dest.pub;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        row(int(cinfo.next_scanline), rgb.data());
        JSAMPROW rows[1] = {rgb.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
        if (dest.full) break;
    }
    if (dest.full) {
        jpeg_destroy_compress(&cinfo);
        return -1;
    }
    jpeg_finish_compress(&cinfo);
    const bool full = dest.full;
    const int length = room - int(dest.pub.free_in_buffer);
    jpeg_destroy_compress(&cinfo);
    return full ? -1 : length;
}

bool tightJpegDecompress(const rdr::U8* data, int len, int w, int h,
                         const std::function<void(int, const rdr::U8*)>& row) {
    jpeg_decompress_struct cinfo;
    ErrorTrap trap;
    Source src;
    src.error = false;
    src.pub.init_source = initSource;
    src.pub.fill_input_buffer = fillInput;
    src.pub.skip_input_data = skipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = termSource;
    src.pub.next_input_byte = data;
    src.pub.bytes_in_buffer = size_t(len);
    std::vector<rdr::U8> rgb(size_t(w) * 3);

    setTrap(&trap);
    cinfo.err = &trap.pub;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.src = &src.pub;
    jpeg_read_header(&cinfo, TRUE);
    if (src.error || cinfo.image_width != JDIMENSION(w) || cinfo.image_height != JDIMENSION(h) ||
        cinfo.num_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    try {
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            JSAMPROW rows[1] = {rgb.data()};
            jpeg_read_scanlines(&cinfo, rows, 1);
            if (src.error) break;
            row(y, rgb.data());
        }
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    const bool ok = !src.error;
    if (ok) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

}  // namespace rfb
