// Buffered output byte stream: the base of every stream the RFB core writes to.
//
// A stream holds a window [ptr, end) of free space in a buffer of its own. Writes fill it; when it
// is short, the stream's overrun makes room (sends, compresses or grows the buffer) or throws.
// All multi-byte values are big-endian. No stream is safe for use by two threads at once.
#pragma once

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {

class OutStream {
public:
    virtual ~OutStream() = default;

    // Makes room for at least one item of itemSize bytes and returns how many of the nItems fit
    // (cut to whole items).
    int check(int itemSize, int nItems = 1) {
        long avail = end - ptr;
        if (itemSize > avail) {
            nItems = overrun(itemSize, nItems);
            if (end - ptr < itemSize) throw Exception("OutStream: overrun made no room");
            return nItems;
        }
        if (long(itemSize) * nItems > avail) nItems = int(avail / itemSize);
        return nItems;
    }

    void writeU8(U8 v) { check(1); *ptr++ = v; }
    void writeU16(U16 v) {
        check(2);
        *ptr++ = U8(v >> 8);
        *ptr++ = U8(v);
    }
    void writeU32(U32 v) {
        check(4);
        *ptr++ = U8(v >> 24);
        *ptr++ = U8(v >> 16);
        *ptr++ = U8(v >> 8);
        *ptr++ = U8(v);
    }
    void writeS8(S8 v) { writeU8(U8(v)); }
    void writeS16(S16 v) { writeU16(U16(v)); }
    void writeS32(S32 v) { writeU32(U32(v)); }
    // n zero bytes.
    void pad(int n) {
        while (n-- > 0) writeU8(0);
    }

    virtual void writeBytes(const void* data, int length);
    // Bytes written since the stream was made (or last reset by its owner).
    virtual int length() = 0;
    virtual void flush() {}

    // The window, for streams that write their output straight into another stream's buffer.
    U8* getptr() const { return ptr; }
    U8* getend() const { return end; }
    void setptr(U8* p) { ptr = p; }

protected:
    OutStream() = default;

    // Makes room for at least one item of itemSize bytes and returns how many of the nItems now
    // fit, or throws. Called only when fewer than itemSize bytes are free.
    virtual int overrun(int itemSize, int nItems) = 0;
    // For overruns: how many whole items of itemSize fit in the free space, at most nItems.
    int itemsFit(int itemSize, int nItems) const {
        long fit = (end - ptr) / itemSize;
        return fit < nItems ? int(fit) : nItems;
    }

    U8* ptr = nullptr;
    U8* end = nullptr;
};

}  // namespace rdr
