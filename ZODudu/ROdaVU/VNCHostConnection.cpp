#include "ZODudu/ROdaVU/VNCHostConnection.h"

#include <cstring>
#include <vector>

#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/OutStream.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/SecTypes.h"
#include "ZODudu/rfb/ServerCore.h"
#include "ZODudu/rfb/Video.h"

namespace vnchost {

namespace {

constexpr int32_t kHostHugeFrame = 0x100000;

VNCHostConfig zeroHostConfig() {
    VNCHostConfig c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    return c;
}

bool sameHostRect(const VNCHostRect& a, const VNCHostRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// -- writer

void CVNCHostMsgWriter::patchU32(int pos, rdr::U32 v) {
    rdr::U8* cur = os->getptr();
    os->setptr(cur - (os->length() - pos));
    os->writeU32(v);
    os->setptr(cur);
}

void CVNCHostMsgWriter::writePendingDesktopSize() {
    if (!needSetDesktopSize) return;
    if (!cp->supportsDesktopResize)
        throw rdr::Exception("CVNCHostMsgWriter::writeFramebufferUpdateEnd Client does not support desktop resize");
    if (++nRectsInUpdate > nRectsInHeader && nRectsInHeader)
        throw rdr::Exception("SMsgWriterV3 setDesktopSize: nRects out of sync");
    os->writeS16(0);
    os->writeS16(0);
    os->writeU16(rdr::U16(cp->width));
    os->writeU16(rdr::U16(cp->height));
    os->writeU32(rdr::U32(rfb::pseudoEncodingDesktopSize));
    needSetDesktopSize = false;
}

void CVNCHostMsgWriter::writeFramebufferUpdateStart() {
    nRectsInUpdate = nRectsInHeader = 0;
    headerPos = os->length();
    os->writeU32(0);
    if (wsccb) {
        rfb::WriteSetCursorCallback* cb = wsccb;
        wsccb = nullptr;
        cb->writeSetCursorCallback();
    }
    writePendingDesktopSize();
}

void CVNCHostMsgWriter::writeFramebufferUpdateStart(int nRects) {
    headerPos = -1;
    rfb::SMsgWriterV3::writeFramebufferUpdateStart(nRects);
}

void CVNCHostMsgWriter::writeFramebufferUpdateEnd() {
    if (headerPos < 0) {
        rfb::SMsgWriterV3::writeFramebufferUpdateEnd();
        return;
    }
    writePendingDesktopSize();
    if (nRectsInHeader == 0xFFFF) writeLastRect();
    if (nRectsInUpdate != nRectsInHeader && nRectsInHeader && nRectsInHeader != 0xFFFF)
        throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");
    const int pos = headerPos;
    headerPos = -1;
    if (nRectsInHeader == 0) {
        // The header holds 16 bits: a larger count would make the client read pixels as headers.
        if (nRectsInUpdate > 0xFFFF)
            throw rdr::Exception("SMsgWriterV3::writeFramebufferUpdateEnd: too many rectangles");
        patchU32(pos, rdr::U32(rfb::msgTypeFramebufferUpdate) << 24 | rdr::U32(nRectsInUpdate));
    }
    updatesSent++;
    endMsg();
}

void CVNCHostMsgWriter::startRect(const rfb::Rect& r, unsigned int encoding) {
    rfb::SMsgWriterV3::startRect(r, encoding);
    rectLengthPos = os->length();
    os->writeU32(0);
    inRect = true;
}

void CVNCHostMsgWriter::endRect() {
    inRect = false;
    patchU32(rectLengthPos, rdr::U32(os->length() - rectLengthPos - 4));
    rfb::SMsgWriterV3::endRect();
}

void CVNCHostMsgWriter::writeSetPixelFormat(const rfb::PixelFormat& pf) {
    startMsg(rfb::msgTypeServerPixelFormat);
    os->pad(3);
    pf.write(os);
    endMsg();
}

// -- connection

CVNCHostConnection::CVNCHostConnection(rfb::VNCServerST* server_, H264BufferPool* framePool, network::Socket* sock_)
    : rfb::VNCSConnectionST(server_, sock_, true),
      m_pool(framePool),
      m_hostSock(dynamic_cast<CVNCHostSocket*>(sock_)),
      m_config(zeroHostConfig()) {}

uint32_t CVNCHostConnection::queuedPackets() const {
    return m_hostSock ? m_hostSock->hostOutStream().queuedPackets() : 0;
}

bool CVNCHostConnection::SetConfig(VNCHostConfig* config) {
    ApplyConfig(config);
    return true;
}

void CVNCHostConnection::ApplyConfig(VNCHostConfig* config) {
    rfb::Server::acceptKeyEvents.setParam(config->bAcceptKeyboardEvent != 0);
    rfb::Server::acceptPointerEvents.setParam(config->bAcceptPointerEvent != 0);
    rfb::Server::acceptCutText.setParam(config->bAcceptClipboard != 0);
    rfb::Server::sendCutText.setParam(config->bSendClipboard != 0);
    if (state() != RFBSTATE_NORMAL) {
        m_config = *config;
        return;
    }
    if (config->nShareMode != kVncShareDesktop) config->bUseCopyRect = 0;

    bool copyRect = false, cursor = false, desktopSize = false;
    for (int i = 0; i < cp.nEncodings(); i++) {
        const rdr::S32 e = rdr::S32(cp.encodings()[i]);
        if (e == rfb::encodingCopyRect) copyRect = true;
        if (e == rfb::pseudoEncodingCursor) cursor = true;
        if (e == rfb::pseudoEncodingDesktopSize) desktopSize = true;
    }
    if (copyRect != (config->bUseCopyRect != 0) || cursor != (config->bSupportsLocalCursor != 0) ||
        desktopSize != (config->bSupportsDesktopResize != 0)) {
        std::vector<rdr::U32> list;
        if (config->bUseCopyRect) list.push_back(rdr::U32(rfb::encodingCopyRect));
        if (config->bSupportsLocalCursor) list.push_back(rdr::U32(rfb::pseudoEncodingCursor));
        if (config->bSupportsDesktopResize) list.push_back(rdr::U32(rfb::pseudoEncodingDesktopSize));
        list.push_back(rdr::U32(rfb::encodingVideo));
        setEncodings(int(list.size()), list.data());
    }

    rfb::PixelBuffer* pb = server->getPixelBuffer();
    // A viewer's format held back for the next update is the one to replace.
    if (pb && !pb->getPF().equal(m_formatHeld ? m_heldFormat : cp.pf())) {
        const rfb::PixelFormat serverPF = pb->getPF();
        hostWriter()->writeSetPixelFormat(serverPF);
        setPixelFormat(serverPF);
        updates.add_changed(rfb::Region(pb->getRect()));
    }

    const uint32_t mode = config->nShareMode;
    bool refresh = mode != m_config.nShareMode;
    if (!refresh) {
        if (mode == kVncShareProcess) refresh = config->dwSharedProcessID != m_config.dwSharedProcessID;
        if (mode == kVncShareWindow) refresh = config->hSharedWnd != m_config.hSharedWnd;
        if (mode == kVncShareRect || mode == kVncShareH264) refresh = !sameHostRect(config->rcShare, m_config.rcShare);
    }
    if (refresh) {
        const rfb::Region whole(rfb::Rect(0, 0, cp.width, cp.height));
        updates.add_changed(whole);
        server->add_changed(whole);
    }
    m_config = *config;
}

void CVNCHostConnection::queryConnection(const char*) {
    clearPeerBlackmark();
    approveConnection(true, nullptr);
}

void CVNCHostConnection::approveConnection(bool, const char*) {
    if (state() != RFBSTATE_QUERYING) throw rdr::Exception("SConnection::approveConnection: invalid state");
    const bool v38 = cp.majorVersion > 3 || cp.minorVersion >= 8;
    if (v38 || securityType() != rfb::secTypeNone) {
        getOutStream()->writeU32(rfb::secResultOK);
        getOutStream()->flush();
    }
    setState(RFBSTATE_INITIALISATION);
    reader_ = new CVNCHostMsgReader(this, getInStream());
    writer_ = new CVNCHostMsgWriter(&cp, getOutStream());
    authSuccess();
}

void CVNCHostConnection::authSuccess() { rfb::VNCSConnectionST::authSuccess(); }

void CVNCHostConnection::clientInit(bool shared) {
    rfb::VNCSConnectionST::clientInit(shared);
    ApplyConfig(&m_config);
}

void CVNCHostConnection::framebufferUpdateRequest(const rfb::Rect& r, bool incremental, bool fromClient) {
    if (!incremental) m_allIncremental = false;
    // The host's own pushes can come before the viewer's handshake has reached the session (the
    // server has no screen yet) or after the connection closed: nothing to request then.
    if (state() != RFBSTATE_NORMAL) return;
    rfb::Rect clipped = r;
    if (clipped.br.x > cp.width) clipped.br.x = cp.width;
    if (clipped.br.y > cp.height) clipped.br.y = cp.height;
    rfb::VNCSConnectionST::framebufferUpdateRequest(clipped, incremental, fromClient);
}

void CVNCHostConnection::pointerEvent(const rfb::Point& pos, int buttonMask) {
    lastEventTime = lastPointerEventTime = nowSeconds();
    if (!(accessRights & AccessPtrEvents) || !rfb::Server::acceptPointerEvents) return;
    if (m_config.nShareMode != kVncShareDesktop) {
        // Cut to the shared area's bounds first: a region cannot hold a square far off the screen.
        const rfb::Rect spot =
            rfb::Rect(pos.x, pos.y, pos.x + 5, pos.y + 5).intersect(m_lastShare.get_bounding_rect());
        if (spot.is_empty() || rfb::Region(spot).intersect(m_lastShare).is_empty()) return;
    }
    if (pointerHolder() && pointerHolder() != this) return;
    pointerEventPos = pos;
    setPointerHolder(buttonMask ? this : nullptr);
}

void CVNCHostConnection::setPixelFormat(const rfb::PixelFormat& pf) {
    // A colour-mapped format writes the colour map at once; while the queue is long it waits for
    // the next update instead, so that a viewer repeating it adds nothing to the queue. (One the
    // core refuses, of other than 8 bits per pixel, is refused at once as always.)
    if (!pf.trueColour && pf.bpp == 8 && queuedPackets() >= kHostSendQueueHold) {
        m_heldFormat = pf;
        m_formatHeld = true;
        return;
    }
    m_formatHeld = false;
    rfb::VNCSConnectionST::setPixelFormat(pf);
}

void CVNCHostConnection::writeFramebufferUpdate() {
    if (state() != RFBSTATE_NORMAL || (requested.is_empty() && !m_formatHeld)) return;
    const uint32_t queued = queuedPackets();
    if (queued >= kHostSendQueueHold) {
        if (requested.is_empty()) return;
        if (!m_updateHeld) VNCMP_LOG("update held back, %u packets wait for the transport.\n", queued);
        m_updateHeld = true;
        return;
    }
    if (m_formatHeld) {
        // Its colour map goes before the update in that format (which the format's change may
        // have written already, for a client of the cursor pseudo-encoding).
        m_formatHeld = false;
        rfb::VNCSConnectionST::setPixelFormat(m_heldFormat);
        if (state() != RFBSTATE_NORMAL || requested.is_empty()) return;
    }
    m_updateHeld = false;
    if (m_config.nShareMode == kVncShareH264)
        WriteRawH264Buffer();
    else
        WriteDesktopFrameBuffer();
}

void CVNCHostConnection::ResumeHeldUpdate() {
    if ((!m_updateHeld && !m_formatHeld) || queuedPackets() >= kHostSendQueueHold) return;
    writeFramebufferUpdateOrClose();
}

void CVNCHostConnection::WriteRawH264Buffer() {
    bool keyFrame = false;
    const int32_t len = m_pool ? m_pool->readFrameDataToBuffer(&m_frame, &keyFrame) : 0;
    // Without a new frame nothing goes out: the last one again, as a frame that is not a key
    // frame, would be decoded on top of itself and spoil the viewer's picture.
    if (len <= 0) return;
    if (len >= kHostHugeFrame) VNCMP_LOG("WriteRawH264Buffer,huge frame,frame len = %d.\n", int(len));
    hostWriter()->writeFramebufferUpdateStart();
    writer()->writeH264Rect(rfb::Rect(0, 0, cp.width, cp.height), m_frame.GetPtr(), int(len), keyFrame);
    hostWriter()->writeFramebufferUpdateEnd();
    requested.clear();
}

void CVNCHostConnection::GetShareRgn(rfb::Region* out) {
    rfb::Region share;
    const uint32_t mode = m_config.nShareMode;
    if (mode == kVncShareRect || mode == kVncShareH264)
        share = rfb::Region(
            rfb::Rect(m_config.rcShare.left, m_config.rcShare.top, m_config.rcShare.right, m_config.rcShare.bottom));
    else if (mode == kVncShareDesktop)
        share = requested;
    *out = share.intersect(requested);
}

void CVNCHostConnection::WriteDesktopFrameBuffer() {
    rfb::Region share;
    GetShareRgn(&share);
    rfb::PixelBuffer* pb = server->getPixelBuffer();
    if (pb) pb->grabRegion(share);

    updates.enable_copyrect(cp.useCopyRect);
    rfb::UpdateInfo ui;
    updates.getUpdateInfo(&ui, share);
    if (cp.currentEncoding() == rfb::encodingVideo) {
        // An H.264 picture is the whole screen: the client's decoder keeps no other picture.
        ui.copied.clear();
        ui.changed = rfb::Region(rfb::Rect(0, 0, cp.width, cp.height)).intersect(requested);
        if (!m_allIncremental) rfb::VideoEncoder::forceKeyFrame.setParam(true);
    }

    hostWriter()->writeFramebufferUpdateStart();
    rfb::Region updated;
    writer()->writeRects(ui, &image_getter, &updated);
    updates.subtract(updated);
    if (drawRenderedCursor) writeRenderedCursorRect();
    writer()->writeFramebufferUpdateEnd();

    requested.clear();
    m_allIncremental = true;
    m_lastShare = share;
}

}  // namespace vnchost
