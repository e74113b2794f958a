// Input: one byte choosing the receive buffer (256 << (byte & 7) bytes), then messages, each a
// U16 little-endian length and that many bytes (cut short at the end of the input). Every
// message goes to ProcessMsg; a lost block (rdr::Exception) ends the connection as the host
// would, and the processor starts again as after a new login. Every complete block the reader
// gets is checked to lie inside what it was handed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/rfb/Exception.h"
#include "tests/ZODudu/ROdaVU/FramingLoopback.h"

namespace {

class Reader : public vnctest::CountingReader {
public:
    uint32_t limit = 0;
    HRESULT OnData(const uint8_t* data, uint32_t length) override {
        if (length == 0 || (length > limit && length > vncmp::VNCMP_MAX_PACKET_DATA)) std::abort();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + data[i]);  // reads every byte
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    vnctest::NullAllocator alloc;
    vnctest::NullWriter writer;
    Reader reader;
    vncmp::CVncMPMsgProcessor proc;
    reader.limit = 256u << (data[0] & 7);
    if (!proc.Init(&alloc, &reader, &writer, reader.limit, false)) std::abort();
    size_t i = 1;
    while (i + 2 <= size) {
        size_t len = data[i] | (data[i + 1] << 8);
        i += 2;
        if (len > size - i) len = size - i;
        // Each message in a buffer of its own, so a read past it shows.
        uint8_t* message = static_cast<uint8_t*>(std::malloc(len == 0 ? 1 : len));
        std::memcpy(message, data + i, len);
        try {
            proc.ProcessMsg(message, static_cast<uint32_t>(len));
        } catch (const rdr::Exception&) {
            proc.DataUninit();
        }
        std::free(message);
        i += len;
    }
    return 0;
}
