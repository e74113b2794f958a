// The update reply reader: the bytes arrive in pieces whose size the first input byte picks;
// each reply is compared with the client's version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "meetingcore/core/ClientUpdate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = (data[0] % 64) + 1;
    ++data;
    --size;
    for (size_t offset = 0; offset < size;) {
        ClientUpdate reader;
        int result = -1;
        bool over = false;
        while (!over && offset < size) {
            const size_t n = size - offset < piece ? size - offset : piece;
            over = reader.OnRecvComplete(data + offset, static_cast<uint32_t>(n), result);
            offset += n;
        }
        if (over && (result < 0 || result > 4 || result == 1)) __builtin_trap();
        if (!over) break;
        ClientUpdate::ContrastVersion(reader.strLastVersion.c_str(), reader.strMinVersion.c_str());
    }
    return 0;
}
