// RFB message type numbers, both directions, and the reading helpers both ends share.
#pragma once

#include <vector>

#include "ZODudu/rfb/InStream.h"

namespace rfb {

// Client to server.
const int msgTypeSetPixelFormat = 0;
const int msgTypeSetEncodings = 2;
const int msgTypeFramebufferUpdateRequest = 3;
const int msgTypeKeyEvent = 4;
const int msgTypePointerEvent = 5;
const int msgTypeClientCutText = 6;

// Server to client.
const int msgTypeFramebufferUpdate = 0;
const int msgTypeSetColourMapEntries = 1;
const int msgTypeBell = 2;
const int msgTypeServerCutText = 3;
const int msgTypeServerPixelFormat = 10;  // the host tells the viewer the format of its rectangles

// Skips a length read from the wire, which may exceed what an int holds.
inline void skipU32Bytes(rdr::InStream* is, rdr::U32 len) {
    while (len > 0) {
        int step = len > 0x40000000u ? 0x40000000 : int(len);
        is->skip(step);
        len -= rdr::U32(step);
    }
}

// Exactly len bytes; fewer throw rdr::BadDataException.
inline void readExactly(rdr::InStream* is, void* data, int len) {
    if (len > 0 && is->readBytes(data, len) != len) throw rdr::BadDataException("InStream: read past the end of the data");
}

// Exactly len bytes from the wire, then `zeros` zero bytes. The buffer grows only as the bytes
// arrive (at most twice what was read), so a length field alone cannot make the reader allocate
// more than the peer has sent. Fewer bytes than len throw rdr::BadDataException.
inline std::vector<rdr::U8> readSized(rdr::InStream* is, size_t len, size_t zeros = 0) {
    const size_t firstChunk = size_t(1) << 16, maxChunk = size_t(1) << 30;
    std::vector<rdr::U8> out;
    out.reserve((len < firstChunk ? len : firstChunk) + zeros);
    while (out.size() < len) {
        size_t have = out.size();
        size_t step = have < firstChunk ? firstChunk : have < maxChunk ? have : maxChunk;
        if (step > len - have) step = len - have;
        out.resize(have + step);
        readExactly(is, out.data() + have, int(step));
    }
    out.resize(len + zeros);
    return out;
}

// A text of len bytes with a terminating zero.
inline std::vector<rdr::U8> readText(rdr::InStream* is, rdr::U32 len) { return readSized(is, len, 1); }

// The pixel buffer of a reader or writer: room for at least required pixels, requested ones when
// idealSize (bytes) allows. It only grows, without keeping its content. *nPixels, when given,
// gets the pixels it holds.
inline rdr::U8* growImageBuf(rdr::U8** buf, int* bufSize, int bytesPerPixel, int required, int requested,
                             int idealSize, int* nPixels) {
    if (bytesPerPixel <= 0) bytesPerPixel = 1;
    long want = long(requested) * bytesPerPixel;
    if (want > idealSize) want = idealSize;
    if (want < long(required) * bytesPerPixel) want = long(required) * bytesPerPixel;
    if (want > 0x7fffffffL) throw rdr::Exception("image buffer too large");
    if (*bufSize < want) {
        delete[] *buf;
        *buf = nullptr;
        *buf = new rdr::U8[size_t(want)];
        *bufSize = int(want);
    }
    if (nPixels) *nPixels = *bufSize / bytesPerPixel;
    return *buf;
}

}  // namespace rfb
