// The screen-share host's one RFB client: the screen-share server or media session that fans its
// updates out to the viewers, over the host socket (VNCHostSocket.h) instead of a network.
//
// The connection applies the host's configuration to the session (the input it accepts, the
// encodings it offers, the pixel format) and produces updates in two ways: share mode 4 sends the
// next ready H.264 frame of the host's frame pool as one H.264 rectangle; the other modes send
// the custom desktop's pixels of the shared area (rfb/SCustomDesktop.h) in the client's encoding.
//
// The host's writer writes the framed form of every rectangle: after the 12-byte header of each
// rectangle written through startRect and endRect (every encoding, CopyRect and H.264) a U32 with
// the length of the payload that follows; the DesktopSize and LastRect pseudo-rectangles carry
// none. An update is built once in the output buffer, its header patched in when it ends, and
// leaves as one block.
//
// Everything here runs on the host's thread; the frame pool is the one object another thread
// touches, and it locks itself (H264BufferPool.h).
#pragma once

#include <cstdint>

#include "ZODudu/ROdaVU/H264BufferPool.h"
#include "ZODudu/ROdaVU/VNCHostConfig.h"
#include "ZODudu/ROdaVU/VNCHostSocket.h"
#include "ZODudu/rfb/SMsgReader.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/VNCSConnectionST.h"
#include "ZODudu/rfb/VNCServerST.h"

namespace vnchost {

class CVNCHostMsgReader : public rfb::SMsgReaderV3 {
public:
    CVNCHostMsgReader(rfb::SMsgHandler* handler, rdr::InStream* is) : rfb::SMsgReaderV3(handler, is) {}
};

class CVNCHostMsgWriter : public rfb::SMsgWriterV3 {
public:
    CVNCHostMsgWriter(rfb::ConnParams* cp, rdr::OutStream* os) : rfb::SMsgWriterV3(cp, os) {}

    // The update's header goes in place when it ends, with the rectangles written; a pending
    // DesktopSize pseudo-rectangle is written at once, first. A client without DesktopSize throws
    // "CVNCHostMsgWriter::writeFramebufferUpdateEnd Client does not support desktop resize".
    void writeFramebufferUpdateStart() override;
    // A counted update, as the plain writer writes it (with the rectangles' lengths).
    void writeFramebufferUpdateStart(int nRects) override;
    // Patches the header of an update begun above and flushes it as one block; an update begun
    // with a count ends as the plain writer ends it.
    void writeFramebufferUpdateEnd() override;
    // The header, then the payload length (patched in by endRect).
    void startRect(const rfb::Rect& r, unsigned int encoding) override;
    void endRect() override;
    // Message 10: three padding bytes and pf, then a flush.
    virtual void writeSetPixelFormat(const rfb::PixelFormat& pf);

private:
    void writePendingDesktopSize();
    // Writes v at byte pos of what has been written since the last flush.
    void patchU32(int pos, rdr::U32 v);

    int headerPos = -1;
    int rectLengthPos = -1;
    bool inRect = false;
};

// Framed packets waiting for the transport at which the host holds back its next update (about
// 4 MB of 64512-byte packets). A viewer's requests, answered at once, would otherwise add a whole
// screen to the queue each while the transport takes nothing, hundreds of megabytes for a viewer
// that never drains. A held-back update is not lost: the request and the changed region stay, and
// the update that goes out once the queue is short again carries the screen as it is then. A
// viewer's colour-mapped pixel format, whose colour map would go out at once, waits the same way
// (the last one chosen) and goes before that update. The queue stays below this plus one update
// (a block is below 255 packets) and the host's own small messages.
inline constexpr uint32_t kHostSendQueueHold = 64;

class CVNCHostConnection : public rfb::VNCSConnectionST {
public:
    // A reverse connection on the host's server over sock's streams; framePool is the host's
    // (share mode 4). None of the three is owned. The owner then calls init and SetConfig.
    CVNCHostConnection(rfb::VNCServerST* server, H264BufferPool* framePool, network::Socket* sock);

    // ApplyConfig; true.
    bool SetConfig(VNCHostConfig* config);
    // The input rules, then, once the session runs: the encodings (CopyRect only in mode 0, the
    // cursor and desktop-size pseudo-encodings as configured, then H.264), the server's pixel
    // format for the client and a full refresh when what is shared changed. config->bUseCopyRect
    // is cleared for modes other than 0. The connection keeps a copy.
    void ApplyConfig(VNCHostConfig* config);
    // The shared part of the requested region: rcShare for modes 3 and 4, the requested region
    // for mode 0, nothing for the others.
    void GetShareRgn(rfb::Region* out);
    // Mode 4: the next frame of the pool, when one came, as one update; else nothing is sent.
    void WriteRawH264Buffer();
    // Other modes: the shared pixels as one update in the client's encoding.
    void WriteDesktopFrameBuffer();
    // Once the send queue is below kHostSendQueueHold again, writes the update (and the viewer's
    // pixel format) held back for it (closing the connection on failure, as every update does);
    // nothing when none was.
    void ResumeHeldUpdate();
    bool updateHeld() const { return m_updateHeld; }

    const VNCHostConfig& config() const { return m_config; }
    bool allIncremental() const { return m_allIncremental; }
    const rfb::Point& pointerPos() const { return pointerEventPos; }
    bool holdsPointer() const { return pointerHolder() == this; }

    // Admits at once.
    void queryConnection(const char* userName) override;
    // Always admits: the security result when due, the host's reader and writer, authSuccess.
    // Outside the querying state throws "SConnection::approveConnection: invalid state".
    void approveConnection(bool accept, const char* reason = nullptr) override;
    void authSuccess() override;
    void clientInit(bool shared) override;
    // Ignored (but for the all-incremental flag) outside the normal state: the host pushes on its
    // own clock, also while the handshake runs or once the connection closed.
    void framebufferUpdateRequest(const rfb::Rect& r, bool incremental, bool fromClient) override;
    // Only the pointer state: nothing reaches the device.
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    // A colour-mapped format while kHostSendQueueHold packets wait is kept for the next update.
    void setPixelFormat(const rfb::PixelFormat& pf) override;

protected:
    void writeFramebufferUpdate() override;

private:
    CVNCHostMsgWriter* hostWriter() { return static_cast<CVNCHostMsgWriter*>(writer()); }

    // Packets in the framing's send queue (0 over a socket that is not the host's).
    uint32_t queuedPackets() const;

    H264BufferPool* m_pool;
    CVNCHostSocket* m_hostSock;  // sock as the host's socket, or null
    bool m_updateHeld = false;
    bool m_formatHeld = false;
    rfb::PixelFormat m_heldFormat;
    VNCHostConfig m_config;
    rfb::Region m_lastShare;
    bool m_allIncremental = true;
    WBASELIB::WFlexBuffer m_frame;
};

}  // namespace vnchost
