#include "ZODudu/rfb/InStream.h"

#include <climits>
#include <cstring>
#include <memory>

namespace rdr {

U32 InStream::maxStringLength = 65535;

void InStream::moveUnreadToStart(U8* bufStart, int* offset) {
    size_t unread = size_t(end - ptr);
    if (unread) std::memmove(bufStart, ptr, unread);
    *offset = addToCount(*offset, ptr - bufStart);
    ptr = bufStart;
    end = bufStart + unread;
}

void InStream::skip(int n) {
    while (n > 0) {
        if (ptr == end && (overrun(1, n, true) == 0 || ptr == end))
            throw BadDataException("InStream: skip past the end of the data");
        int step = int(end - ptr) < n ? int(end - ptr) : n;
        ptr += step;
        n -= step;
    }
}

int InStream::readBytes(void* data, int length) {
    U8* out = static_cast<U8*>(data);
    int done = 0;
    while (done < length) {
        if (ptr == end && (overrun(1, length - done, true) == 0 || ptr == end)) break;
        int step = int(end - ptr) < length - done ? int(end - ptr) : length - done;
        std::memcpy(out + done, ptr, size_t(step));
        ptr += step;
        done += step;
    }
    return done;
}

char* InStream::readString() {
    U32 len = readU32();
    if (len > maxStringLength || len >= U32(INT_MAX))
        throw Exception("InStream max string length exceeded");
    std::unique_ptr<char[]> s(new char[len + 1]);
    if (readBytes(s.get(), int(len)) != int(len))
        throw BadDataException("InStream: string longer than the data");
    s[len] = '\0';
    return s.release();
}

}  // namespace rdr
