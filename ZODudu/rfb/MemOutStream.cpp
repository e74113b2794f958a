#include "ZODudu/rfb/MemOutStream.h"

#include <climits>
#include <cstring>

namespace rdr {

MemOutStream::MemOutStream(int initialSize) {
    if (initialSize < 1) initialSize = 1;
    start = ptr = new U8[size_t(initialSize)];
    end = start + initialSize;
}

MemOutStream::~MemOutStream() { delete[] start; }

void MemOutStream::writeBytes(const void* data, int length) {
    if (length <= 0) return;
    check(length);
    std::memcpy(ptr, data, size_t(length));
    ptr += length;
}

int MemOutStream::overrun(int itemSize, int nItems) {
    long long used = ptr - start;
    long long want = used + (long long)itemSize * nItems;
    long long twice = 2LL * (end - start);
    long long size = want > twice ? want : twice;
    if (size > INT_MAX) {
        if (used + itemSize > INT_MAX) throw Exception("MemOutStream overrun: buffer too large");
        size = INT_MAX;
    }
    U8* grown = new U8[size_t(size)];
    std::memcpy(grown, start, size_t(used));
    delete[] start;
    start = grown;
    ptr = start + used;
    end = start + size;
    return itemsFit(itemSize, nItems);
}

}  // namespace rdr
