// Buffered input byte stream: the base of every stream the RFB core reads from.
//
// A stream holds a window [ptr, end) of buffered, unread bytes in a buffer of its own. Reads take
// their bytes from the window; when it is short, the stream's refill (overrun) is asked for more.
// A stream that has nothing more to give (a stream over one whole message) reports 0 from its
// refill: readBytes then stops short, and typed reads, skip and readString throw
// rdr::BadDataException, so nothing past the received data is ever read or handed out.
// All multi-byte values are big-endian. No stream is safe for use by two threads at once.
#pragma once

#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/RdrTypes.h"

namespace rdr {

class InStream {
public:
    virtual ~InStream() = default;

    // Makes sure that at least one item of itemSize bytes is buffered and returns how many of the
    // nItems are (cut to whole items). 0 means the refill found no more data: the stream has
    // none left, or wait is false and none has arrived yet.
    int check(int itemSize, int nItems = 1, bool wait = true) {
        long avail = end - ptr;
        if (itemSize > avail) return overrun(itemSize, nItems, wait);
        if (long(itemSize) * nItems > avail) nItems = int(avail / itemSize);
        return nItems;
    }

    U8 readU8() { need(1); return *ptr++; }
    U16 readU16() {
        need(2);
        U16 v = U16(ptr[0] << 8 | ptr[1]);
        ptr += 2;
        return v;
    }
    U32 readU32() {
        need(4);
        U32 v = U32(ptr[0]) << 24 | U32(ptr[1]) << 16 | U32(ptr[2]) << 8 | ptr[3];
        ptr += 4;
        return v;
    }
    S8 readS8() { return S8(readU8()); }
    S16 readS16() { return S16(readU16()); }
    S32 readS32() { return S32(readU32()); }

    // Advances past n bytes; throws rdr::BadDataException when the stream has fewer.
    void skip(int n);

    // Copies up to length bytes, refilling as the stream allows, and returns how many were copied
    // (fewer than length when the data ends). The rest of data is left untouched.
    virtual int readBytes(void* data, int length);

    // A 32-bit length, then that many bytes. A length above maxStringLength throws
    // "InStream max string length exceeded" before anything is allocated; fewer bytes than the
    // length throws rdr::BadDataException. The caller owns the result (delete[]).
    char* readString();

    // Bytes consumed since the stream was made.
    virtual int pos() = 0;

    // The window, for streams that take their input straight from another stream's buffer.
    const U8* getptr() const { return ptr; }
    const U8* getend() const { return end; }
    void setptr(const U8* p) { ptr = p; }

    static U32 maxStringLength;

protected:
    InStream() = default;

    // Refill: makes at least itemSize bytes available and returns the number of whole items now
    // buffered (cut to nItems), or 0 when no more data can be had. Called only when fewer than
    // itemSize bytes are buffered.
    virtual int overrun(int itemSize, int nItems, bool wait) = 0;

    // For refills: moves the unread bytes to the start of the stream's buffer and counts the read
    // ones into *offset.
    void moveUnreadToStart(U8* bufStart, int* offset);
    // For refills: how many whole items of itemSize the window holds, at most nItems.
    int itemsBuffered(int itemSize, int nItems) const {
        long fit = (end - ptr) / itemSize;
        return fit < nItems ? int(fit) : nItems;
    }

    void need(int n) {
        if (end - ptr < n && (overrun(n, 1, true) == 0 || end - ptr < n))
            throw BadDataException("InStream: read past the end of the data");
    }

    const U8* ptr = nullptr;
    const U8* end = nullptr;
};

}  // namespace rdr
