// What a screen-share host sends a viewer's RFB connection, block by block: after a scripted
// handshake (version 3.8, security None, ServerInit of a 64 x 48 screen in the format the first
// byte picks), framed updates and the other server messages.
// Input: one byte of settings (bit 0: data-sink mode, else the in-memory window; bits 1-2: the
// pixel format: 32 bpp, 16 bpp 5-6-5, 8 bpp bgr233, 8 bpp colour map), then blocks: a U16
// little-endian length and that many bytes (cut short at the end of the input).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZODudu/ROdaVU/VNCViewConnection.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/MemOutStream.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "tests/ZODudu/ROdaVU/FramingLoopback.h"

namespace {

class DiscardSink : public IVNCDataSink {
public:
    void OnVncFrame(uint32_t, uint32_t, uint32_t bytes, unsigned char* data) override {
        if (bytes > 0) sum += data[bytes - 1];
    }
    void OnVncVideoData(unsigned char* data, uint32_t length, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {
        if (length > 0) sum += data[length - 1];
    }
    void OnVncImageRect(unsigned char* data, uint32_t length) override {
        if (length > 0) sum += data[length - 1];
    }
    unsigned sum = 0;
};

std::string serverInit(const rfb::PixelFormat& pf) {
    rdr::MemOutStream os;
    os.writeU16(64);
    os.writeU16(48);
    pf.write(&os);
    os.writeU32(4);
    os.writeBytes("fuzz", 4);
    return std::string(static_cast<const char*>(os.data()), size_t(os.length()));
}

bool feed(vncview::CVNCViewConnection& conn, const std::string& block) {
    try {
        conn.OnData(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
    } catch (rdr::Exception&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const rfb::PixelFormat formats[4] = {
        rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
        rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
        rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6),
        rfb::PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0),
    };
    vnctest::NullAllocator alloc;
    vnctest::NullWriter writer;
    vnctest::CountingReader reader;
    vncmp::CVncMPMsgProcessor processor;
    if (!processor.Init(&alloc, &reader, &writer, 2048, false)) return 0;
    DiscardSink sink;
    vncview::CVNCViewConnection conn;
    VNCViewConfig_S config;
    config.bServerCutText = true;
    conn.SetConfig(config, (data[0] & 1) ? 1 : 2, &sink);
    conn.Init(&processor);
    const std::string handshake[] = {std::string("RFB 003.008\n"), std::string("\x01\x01", 2),
                                     std::string(4, '\0'), serverInit(formats[(data[0] >> 1) & 3])};
    for (const std::string& block : handshake)
        if (!feed(conn, block)) return 0;
    size_t at = 1;
    while (at + 2 <= size) {
        size_t len = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (len > size - at) len = size - at;
        if (!feed(conn, std::string(reinterpret_cast<const char*>(data + at), len))) break;
        at += len;
    }
    return 0;
}
