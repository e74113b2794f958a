// The client end of an RFB connection fed by a server: version, security types or type,
// VNC authentication challenge, security result, ServerInit, then server messages.
#include <cstddef>
#include <cstdint>

#include "ZODudu/rfb/MemOutStream.h"
#include "fuzz/rfb/RfbFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::vector<rdr::U8> offered;
    if (data[0] & 1) offered.push_back(1);
    if (data[0] & 2) offered.push_back(2);
    vncpeer::FeedInStream in;
    rdr::MemOutStream out;
    vncpeer::TestCConnection conn(offered, "fuzzpass");
    conn.setStreams(&in, &out);
    conn.initialiseProtocol();
    rfbfuzz::feedChunks(data + 1, size - 1, &in, &conn);
    return 0;
}
