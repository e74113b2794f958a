#include "ZODudu/rfb/OutStream.h"

#include <cstring>

namespace rdr {

void OutStream::writeBytes(const void* data, int length) {
    const U8* in = static_cast<const U8*>(data);
    while (length > 0) {
        int n = check(1, length);
        std::memcpy(ptr, in, size_t(n));
        ptr += n;
        in += n;
        length -= n;
    }
}

}  // namespace rdr
