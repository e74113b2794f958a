// The two ends of a screen-share RFB session joined in memory, each over a framing processor of
// its own (ZODudu/ROdaVU/VncMPMsgProcessor.h): the host's end (our server with the custom
// desktop, the H.264 frame pool, the host socket and connection) and a viewer (our client,
// vncpeer::ViewerConnection). Framed packets wait in each side's outbox until the test delivers
// them, one at a time, so no side runs inside the other's call.
//
// The viewer's client reads the handshake; after it, every RFB block the host sends is kept raw
// (the host writes the framed rectangles, which the plain client reader does not read).
//
// Everything runs on the test's thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZODudu/ROdaVU/H264BufferPool.h"
#include "ZODudu/ROdaVU/VNCHostConnection.h"
#include "ZODudu/ROdaVU/VNCHostSocket.h"
#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/rfb/SCustomDesktop.h"
#include "ZODudu/rfb/VNCServerST.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "tests/peers/vnc/VncPeers.h"
#include "tests/peers/vnc/VncViewer.h"

namespace sspeer {

// Checked for null by the processor, never used.
class UnusedAllocator : public IMemoryAllocator {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(uint32_t, IWBuffer**) override { return E_FAIL; }
};

// Keeps every framed packet it is given (answering 0) until the test takes it; while full is set
// it keeps nothing and answers that the transport is full.
class Outbox : public vncmp::IVncMPMsgWriter {
public:
    HRESULT OnProcessRFBData(const uint8_t* data, uint32_t length) override;
    int32_t OnKeyFrameEvent() override { return 0; }
    int32_t OnRenderFirstFrameEvent() override { return 0; }
    std::deque<std::vector<uint8_t>> packets;
    bool full = false;
};

// Takes every framed block and report and does nothing with it (answering 0).
class IgnoredReader : public vncmp::IVncMPMsgReader {
public:
    HRESULT OnHostRep(const _GUID&, uint32_t, uint16_t, uint8_t) override { return 0; }
    HRESULT OnHostBye(const _GUID&, uint32_t) override { return 0; }
    HRESULT OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 0; }
    HRESULT OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 0; }
    HRESULT OnData(const uint8_t*, uint32_t) override { return 0; }
    HRESULT OnFeedBack(uint16_t, uint16_t, uint16_t, uint16_t) override { return 0; }
};

class HostEnd : public vncmp::IVncMPMsgReader {
public:
    // The connection is made, started and given config, as the host does at its first login; the
    // desktop gets rcShare for modes 3 and 4 and the image source for the others than 4 first.
    explicit HostEnd(const VNCHostConfig& config);
    ~HostEnd() override;

    HRESULT OnHostRep(const _GUID&, uint32_t, uint16_t, uint8_t) override { return 1; }
    HRESULT OnHostBye(const _GUID&, uint32_t) override { return 1; }
    HRESULT OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 0; }
    HRESULT OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 0; }
    // The viewer's block into the connection.
    HRESULT OnData(const uint8_t* data, uint32_t length) override;
    HRESULT OnFeedBack(uint16_t, uint16_t, uint16_t, uint16_t) override { return 1; }

    VNCHostConfig config;
    rfb::SCustomDesktop desktop;
    vnchost::H264BufferPool pool;
    UnusedAllocator allocator;
    Outbox outbox;
    vncmp::CVncMPMsgProcessor processor;
    std::unique_ptr<vnchost::CVNCHostSocket> sock;
    std::unique_ptr<rfb::VNCServerST> server;
    vnchost::CVNCHostConnection* conn = nullptr;  // the server's; null once it is gone
};

class FramedViewer : public vncmp::IVncMPMsgReader {
public:
    explicit FramedViewer(std::unique_ptr<vncpeer::ViewerConnection> client);

    HRESULT OnHostRep(const _GUID&, uint32_t, uint16_t, uint8_t) override { return 0; }
    HRESULT OnHostBye(const _GUID&, uint32_t) override { return 0; }
    HRESULT OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 1; }
    HRESULT OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 1; }
    HRESULT OnData(const uint8_t* data, uint32_t length) override;
    HRESULT OnFeedBack(uint16_t, uint16_t, uint16_t, uint16_t) override { return 0; }

    bool inSession() const { return client->state() == rfb::CConnection::RFBSTATE_NORMAL; }
    // Raw client messages, each flushed as one block.
    void sendPointer(int x, int y, int mask);
    void sendEncodings(const std::vector<rdr::S32>& encodings);

    UnusedAllocator allocator;
    Outbox outbox;
    vncmp::CVncMPMsgProcessor processor;
    vnchost::CVNCHostOutStream out;
    vncpeer::FeedInStream in;
    std::unique_ptr<vncpeer::ViewerConnection> client;
    std::vector<std::string> blocks;  // every block after the handshake, as received
    std::string error;                // what the client threw during the handshake
    // When set, told of every block before it is read: during the handshake or after it.
    std::function<void(const std::string& block, bool handshake)> onBlock;
};

// Delivers waiting packets, one at a time (the host's first), until done() holds (true) or
// nothing is waiting (false unless done() holds then). Without done, delivers everything.
bool pump(HostEnd& host, FramedViewer& viewer, const std::function<bool()>& done = {});
// The same between any two framed ends: the host's outbox to the viewer's processor and back.
bool pump(Outbox& fromHost, vncmp::CVncMPMsgProcessor& toViewer, Outbox& fromViewer,
          vncmp::CVncMPMsgProcessor& toHost, const std::function<bool()>& done = {});

}  // namespace sspeer
