// Reads arbitrary bytes as a received media protocol message: parses them into a packet that is
// reused from input to input, as a media session does, asks for every tag with every typed read
// and the protocol's readers, then serialises what was kept and checks that it reads back the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/SSProtocol.h"

using avqos_transfer::CTlvPacket;
using wmultiavmp::SSProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CTlvPacket reused;
    if (size > 0xFFFFFFFFu) return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    if (!reused.Parse(data, length)) {
        if (reused.GetElementCount() != 0) std::abort();  // a refused input keeps nothing
        return 0;
    }
    uint64_t sum = 0;
    for (int tag = 0; tag < 256; ++tag) {
        uint8_t u8 = 0;
        uint16_t u16 = 0;
        std::string text;
        const uint8_t* value = nullptr;
        uint32_t n = 0;
        if (reused.GetZbUint8(uint8_t(tag), u8)) sum += u8;
        if (reused.GetZbUint16(uint8_t(tag), u16)) sum += u16;
        if (reused.GetString(uint8_t(tag), text)) sum += text.size();
        if (reused.GetBytesPtr(uint8_t(tag), value, n)) {
            if (n > 0 && (value < data || value + n > data + size)) std::abort();  // must point into the input
            for (uint32_t i = 0; i < n; ++i) sum += value[i];
        }
    }
    uint8_t type = 0;
    const uint8_t* unit = nullptr;
    uint32_t unitLength = 0;
    SSProtocol::GetMsgType(reused, type);
    SSProtocol::GetResCode(reused, type);
    SSProtocol::GetAVData(reused, unit, unitLength);
    SSProtocol::GetAVQosData(reused, unit, unitLength);
    SSProtocol::GetVNCData(reused, unit, unitLength);

    // What was kept serialises to exactly its length and parses back to the same values.
    if (!reused.Serialize()) return 0;
    const uint32_t written = reused.GetSerializedLength();
    if (written > length) std::abort();
    std::string copy(reinterpret_cast<const char*>(reused.GetSerializedBuffer()), written);
    CTlvPacket again;
    if (!again.Parse(reinterpret_cast<const uint8_t*>(copy.data()), written)) std::abort();
    if (again.GetElementCount() != reused.GetElementCount() || again.GetSerializedLength() != written) std::abort();
    for (int tag = 0; tag < 256; ++tag) {
        const uint8_t *a = nullptr, *b = nullptr;
        uint32_t na = 0, nb = 0;
        const bool hasA = reused.GetBytesPtr(uint8_t(tag), a, na);
        const bool hasB = again.GetBytesPtr(uint8_t(tag), b, nb);
        if (hasA != hasB || na != nb || (na > 0 && std::memcmp(a, b, na) != 0)) std::abort();
    }
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}
