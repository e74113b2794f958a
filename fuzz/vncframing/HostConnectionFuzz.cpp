// What a viewer sends the screen-share host's RFB connection, block by block as the framing hands
// them over: the handshake, then client messages read in place, with the host's own pushes (ready
// H.264 frames or the desktop's pixels), new configurations and share-rectangle changes between
// the blocks.
// Input: one byte of settings (bit 0: ready H.264 frames, else the owner's picture; bits 1-2: the
// share rectangle's size), then steps: one byte of actions (bit 0: a push, incremental when bit 1;
// bit 2: a ready frame into the pool first, a key frame when bit 3; bit 4: SetConfig after the
// block; bit 5: a new share rectangle), a U16 little-endian length and that many bytes of the block
// (cut short at the end of the input).
//
// The framing, the frame pool, the host socket with its 4 MiB output buffer and the desktop are
// made once and kept from input to input (emptied for each); each input gets a server and a
// connection of its own, which starts with the handshake.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ZODudu/ROdaVU/H264BufferPool.h"
#include "ZODudu/ROdaVU/VNCHostConnection.h"
#include "ZODudu/ROdaVU/VNCHostSocket.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/SCustomDesktop.h"
#include "ZODudu/rfb/VNCServerST.h"
#include "tests/ZODudu/ROdaVU/FramingLoopback.h"

namespace {

uint32_t g_hostFuzzPicture[96 * 80];

void* hostFuzzImageSource(int32_t* w, int32_t* h, int32_t* stride) {
    *w = 96;
    *h = 80;
    *stride = 96;
    return g_hostFuzzPicture;
}

}  // namespace

namespace {

// The host socket, opened again for the next input's connection.
class HostFuzzSocket : public vnchost::CVNCHostSocket {
public:
    explicit HostFuzzSocket(vncmp::CVncMPMsgProcessor* processor) : vnchost::CVNCHostSocket(processor, 0x400000) {}
    void reopen() {
        isShutdown_ = false;
        hostInStream().SetData(nullptr, 0);
        hostOutStream().flush();
    }
};

struct HostFuzzParts {
    HostFuzzParts() : ready(processor.Init(&alloc, &reader, &writer, 2048, false)), sock(&processor) {}
    vnctest::NullAllocator alloc;
    vnctest::NullWriter writer;
    vnctest::CountingReader reader;
    vncmp::CVncMPMsgProcessor processor;
    bool ready;
    vnchost::H264BufferPool pool;
    HostFuzzSocket sock;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    for (int i = 0; i < 96 * 80; i++) g_hostFuzzPicture[i] = uint32_t(i * 2654435761u);
    VNCHostConfig config;
    config.nShareMode = data[0] & 1 ? kVncShareH264 : kVncShareRect;
    const int side = 16 << ((data[0] >> 1) & 3);
    config.rcShare = {0, 0, side, side * 3 / 4};
    if (config.nShareMode == kVncShareRect) config.imageSource = hostFuzzImageSource;

    static HostFuzzParts parts;
    if (!parts.ready) return 0;
    parts.processor.DataUninit();
    parts.pool.emptyAllBuffer();
    parts.sock.reopen();
    vnchost::H264BufferPool& pool = parts.pool;
    vnchost::CVNCHostSocket& sock = parts.sock;
    rfb::SCustomDesktop desktop;
    desktop.setShareRect(
        rfb::Rect(config.rcShare.left, config.rcShare.top, config.rcShare.right, config.rcShare.bottom));
    desktop.setImageSource(config.imageSource);
    {
        rfb::VNCServerST server("fuzz", &desktop);
        auto* conn = new vnchost::CVNCHostConnection(&server, &pool, &sock);  // the server's from now on
        conn->init();
        conn->SetConfig(&config);

        size_t i = 1;
        std::string frame(64, '\x42');
        frame[0] = frame[1] = frame[2] = 0;
        while (i + 3 <= size && conn->state() != rfb::SConnection::RFBSTATE_CLOSING) {
            const uint8_t op = data[i];
            size_t len = data[i + 1] | (data[i + 2] << 8);
            i += 3;
            if (len > size - i) len = size - i;
            sock.hostInStream().SetData(data + i, uint32_t(len));
            conn->processMessages();
            i += len;
            try {
                if (op & 0x20) desktop.setShareRect(rfb::Rect(0, 0, 8 + (op >> 6) * 24, 8 + (op >> 6) * 16));
                if (op & 0x10) conn->SetConfig(&config);
                if (op & 4) {
                    frame[3] = 1;  // a start code, then the NAL header
                    frame[4] = op & 8 ? 0x65 : 0x41;
                    pool.writeOneFrameData(reinterpret_cast<const uint8_t*>(frame.data()), int32_t(frame.size()));
                }
                if (op & 1)
                    conn->framebufferUpdateRequest(rfb::Rect(0, 0, conn->cp.width, conn->cp.height), (op & 2) != 0,
                                                   false);
            } catch (rdr::Exception& e) {
                // The host's own calls end the connection on an RFB error, as its thread does.
                conn->close(e.str());
            }
        }
        sock.hostInStream().SetData(nullptr, 0);
    }
    return 0;
}
