#include "ZODudu/rfb/ZlibOutStream.h"

#include <cstdio>
#include <cstring>

namespace rdr {

ZlibOutStream::ZlibOutStream(OutStream* os, int bufSize, int compressLevel)
    : underlying(os), bufSize(bufSize > 0 ? bufSize : 16384) {
    if (deflateInit(&zs, compressLevel) != Z_OK) throw Exception("ZlibOutStream: deflateInit failed");
    start.reset(new U8[size_t(this->bufSize)]);
    ptr = start.get();
    end = start.get() + this->bufSize;
}

ZlibOutStream::~ZlibOutStream() {
    try {
        flush();
    } catch (Exception&) {
    }
    deflateEnd(&zs);
}

int ZlibOutStream::length() { return addToCount(offset, ptr - start.get()); }

void ZlibOutStream::flush() {
    if (ptr == start.get() && !flushUnfinished) return;
    deflateBuffered(Z_FULL_FLUSH);
}

int ZlibOutStream::overrun(int itemSize, int nItems) {
    if (itemSize > bufSize) throw Exception("ZlibOutStream overrun: max itemSize exceeded");
    while (end - ptr < itemSize) deflateBuffered(Z_NO_FLUSH);
    return itemsFit(itemSize, nItems);
}

void ZlibOutStream::deflateBuffered(int flushMode) {
    if (!underlying) throw Exception("ZlibOutStream: no underlying stream");
    zs.next_in = start.get();
    zs.avail_in = uInt(ptr - start.get());
    try {
        do {
            underlying->check(1);
            U8* out = underlying->getptr();
            zs.next_out = out;
            zs.avail_out = uInt(underlying->getend() - out);
            int rc = deflate(&zs, flushMode);
            // Z_BUF_ERROR only says that a step had nothing left to do.
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && zs.avail_in == 0))
                throw Exception("ZlibOutStream: deflate failed");
            underlying->setptr(zs.next_out);
        } while (zs.avail_out == 0 || (flushMode != Z_NO_FLUSH && zs.avail_in != 0));
    } catch (...) {
        // Deflate holds what it took: keep only the rest, and finish the flush next time.
        dropConsumed();
        if (flushMode != Z_NO_FLUSH) flushUnfinished = true;
        throw;
    }
    if (zs.next_in != ptr) std::fprintf(stderr, "z out buf not full, but in data not consumed\n");
    dropConsumed();
    if (flushMode != Z_NO_FLUSH) flushUnfinished = false;
}

void ZlibOutStream::dropConsumed() {
    size_t consumed = size_t(zs.next_in - start.get());
    size_t buffered = size_t(ptr - start.get());
    if (consumed < buffered) std::memmove(start.get(), start.get() + consumed, buffered - consumed);
    offset = addToCount(offset, long(consumed));
    ptr = start.get() + (buffered - consumed);
}

}  // namespace rdr
