#include "ZODudu/rfb/VNCSConnectionST.h"

#include <climits>
#include <new>
#include <stdexcept>

#include "ZODudu/rfb/Encoder.h"
#include "ZODudu/rfb/Encodings.h"
#include "ZODudu/rfb/KeyRemapper.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/MsgTypes.h"
#include "ZODudu/rfb/SMsgReader.h"
#include "ZODudu/rfb/ServerCore.h"
#include "ZODudu/rfb/StringUtil.h"
#include "ZODudu/rfb/VNCServerST.h"
#include "framecore/base/WTime.h"

namespace rfb {

extern LogWriter connectionsLog;  // VNCServerST.cpp

namespace {
LogWriter vlog("VNCSConnST");

const rdr::U32 keyLeftTab = 0xFE20;
const rdr::U32 keyTab = 0xFF09;
const rdr::U32 keyShiftL = 0xFFE1;
const rdr::U32 keyShiftR = 0xFFE2;
}  // namespace

VNCSConnectionST::VNCSConnectionST(VNCServerST* server_, network::Socket* s, bool reverse)
    : SConnection(server_->securityFactory, reverse),
      sock(s),
      peerEndpoint(s->getPeerEndpoint()),
      server(server_),
      updates(false),
      image_getter(server_->useEconomicTranslate) {
    setStreams(&sock->inStream(), &sock->outStream());
    connectionsLog.write(1, "accepted: %s", peerEndpoint);
    setSocketTimeouts();
    lastEventTime = nowSeconds();
    server->clients.push_front(this);
}

VNCSConnectionST::~VNCSConnectionST() {
    connectionsLog.write(1, "closed: %s (%s)", peerEndpoint, closeReason ? closeReason : "");
    // The desktop must not be left with keys held down.
    for (rdr::U32 key : pressedKeys) server->desktop->keyEvent(key, false);
    if (server->pointerClient == this) server->pointerClient = nullptr;
    server->clients.remove(this);
    strFree(peerEndpoint);
    strFree(closeReason);
}

long long VNCSConnectionST::nowSeconds() const { return (long long)(WBASELIB::GetTickCount64() / 1000); }

bool VNCSConnectionST::init() {
    try {
        initialiseProtocol();
    } catch (rdr::Exception& e) {
        close(e.str());
        return false;
    }
    return true;
}

void VNCSConnectionST::close(const char* reason) {
    vlog.debug("VNCSConnectionST::close %s", reason);
    if (closeReason)
        vlog.debug("second close: %s (%s)", peerEndpoint, reason);
    else
        closeReason = strDup(reason);
    sock->shutdown();
    setState(RFBSTATE_CLOSING);
}

void VNCSConnectionST::processMessages() {
    if (state() == RFBSTATE_CLOSING) return;
    try {
        setSocketTimeouts();
        const bool clientsReadyBefore = server->clientsReadyForUpdate();
        while (state() != RFBSTATE_CLOSING) {
            if (state() == RFBSTATE_NORMAL && sock->inStream().refills()) {
                if (!wholeMessageBuffered()) break;
            } else if (!getInStream()->check(1, 1, false)) {
                break;
            }
            processMsg();
        }
        if (!clientsReadyBefore && !requested.is_empty()) server->desktop->clientsWantUpdate();
    } catch (rdr::EndOfStream&) {
        close("Clean disconnection");
    } catch (rdr::Exception& e) {
        close(e.str());
    } catch (std::bad_alloc& e) {
        closeOnSize(e);
    } catch (std::length_error& e) {
        closeOnSize(e);
    }
}

namespace {
rdr::U32 bigEndian32(const rdr::U8* p) {
    return rdr::U32(p[0]) << 24 | rdr::U32(p[1]) << 16 | rdr::U32(p[2]) << 8 | p[3];
}
}  // namespace

bool VNCSConnectionST::wholeMessageBuffered() {
    rdr::FdInStream& in = sock->inStream();
    while (discardLeft > 0) {
        if (!in.fillWithoutWaiting(1)) return false;
        const rdr::U32 held = rdr::U32(in.getend() - in.getptr());
        const rdr::U32 step = held < discardLeft ? held : discardLeft;
        in.setptr(in.getptr() + step);
        discardLeft -= step;
    }
    // The size of the message from what its head tells, asking for more of the head as needed.
    int need = 1;
    for (;;) {
        if (!in.fillWithoutWaiting(need)) return false;
        const rdr::U8* p = in.getptr();
        const int held = int(in.getend() - p);
        int size = 1;  // an unknown type: the reader refuses it
        switch (p[0]) {
            case msgTypeSetPixelFormat: size = 20; break;
            case msgTypeSetEncodings: size = held < 4 ? 4 : 4 + 4 * (int(p[2]) << 8 | p[3]); break;
            case msgTypeFramebufferUpdateRequest: size = 10; break;
            case msgTypeKeyEvent: size = 8; break;
            case msgTypePointerEvent: size = 6; break;
            case msgTypeClientCutText: {
                if (held < 8) {
                    size = 8;
                    break;
                }
                const rdr::U32 len = bigEndian32(p + 4);
                const int limit = maxCutText;
                if (limit < 0 || len > rdr::U32(limit) || len > rdr::U32(INT_MAX - 8)) {
                    // Refused as the reader refuses it, but dropped as it arrives rather than
                    // waited for.
                    in.setptr(p + 8);
                    discardLeft = len;
                    return wholeMessageBuffered();
                }
                size = 8 + int(len);
                break;
            }
            default: break;
        }
        if (held >= size) return true;
        need = size;
    }
}

// A size the client chose that cannot be had ends this client as bad data does, not the server
// and its other clients. Other standard exceptions are faults of this code and reach the caller.
void VNCSConnectionST::closeOnSize(const std::exception& e) {
    vlog.error("%s: %s while handling its messages", peerEndpoint, e.what());
    close(e.what());
}

void VNCSConnectionST::setSocketTimeouts() {
    int timeoutms = Server::clientWaitTimeMillis;
    const int idle = Server::idleTimeout;
    const int idlems = idle < 0 || idle > INT_MAX / 1000 ? INT_MAX : idle * 1000;
    if (idlems != 0 && (timeoutms == 0 || idlems < timeoutms)) timeoutms = idlems;
    if (timeoutms == 0) timeoutms = -1;
    sock->inStream().setTimeout(timeoutms);
    sock->outStream().setTimeout(timeoutms);
}

int VNCSConnectionST::checkIdleTimeout() {
    int idle = Server::idleTimeout;
    if (idle == 0) return 0;
    if (state() != RFBSTATE_NORMAL && idle < 15) idle = 15;  // the handshake gets at least 15 s
    const long long now = nowSeconds();
    if (now < lastEventTime) {
        vlog.info("Time has gone backwards - resetting idle timeout");
        lastEventTime = now;
    }
    const long long left = lastEventTime + idle - now;
    if (left < -60) {
        vlog.info("Time has gone forwards - resetting idle timeout");
        lastEventTime = now;
        return idle > INT_MAX / 1000 ? INT_MAX : idle * 1000;
    }
    if (left <= 0) {
        close("Idle timeout");
        return 0;
    }
    return left > INT_MAX / 1000 ? INT_MAX : int(left * 1000);
}

void VNCSConnectionST::authSuccess() {
    lastEventTime = nowSeconds();
    server->startDesktop();
    PixelBuffer* pb = server->pb;
    cp.width = pb->width();
    cp.height = pb->height();
    cp.setPF(pb->getPF());
    cp.setName(server->name);
    char buffer[256];
    cp.pf().print(buffer, sizeof buffer);
    vlog.info("Server default pixel format %s", buffer);
    image_getter.init(pb, cp.pf(), nullptr);
    updates.add_changed(Region(pb->getRect()));
}

void VNCSConnectionST::clearPeerBlackmark() {
    char* address = sock->getPeerAddress();
    server->blHosts->clearBlackmark(address);
    strFree(address);
}

VNCSConnectionST* VNCSConnectionST::pointerHolder() const { return server->pointerClient; }

void VNCSConnectionST::setPointerHolder(VNCSConnectionST* c) { server->pointerClient = c; }

void VNCSConnectionST::queryConnection(const char* userName) {
    clearPeerBlackmark();

    if (Server::neverShared && !Server::disconnectClients && server->authClientCount() > 0) {
        approveConnection(false, "The server is already in use");
        return;
    }
    if (isReverseConnection() || !(Server::queryConnect || sock->requiresQuery()) || (accessRights & AccessNoQuery)) {
        approveConnection(true);
        return;
    }
    char* reason = nullptr;
    const int answer = server->queryClient(sock, userName, &reason);
    if (answer == 2) {
        strFree(reason);
        return;  // a later approveConnection decides
    }
    try {
        approveConnection(answer == 0, reason);
    } catch (...) {
        strFree(reason);
        throw;
    }
    strFree(reason);
}

void VNCSConnectionST::clientInit(bool shared) {
    lastEventTime = nowSeconds();
    if (Server::alwaysShared || isReverseConnection()) shared = true;
    if (Server::neverShared) shared = false;
    if (!shared) {
        if (Server::disconnectClients) {
            vlog.debug("non-shared connection - closing clients");
            server->closeClients("Non-shared connection requested", getSock());
        } else if (server->authClientCount() > 1) {
            close("Server is already in use");
            return;
        }
    }
    SConnection::clientInit(shared);
}

void VNCSConnectionST::setPixelFormat(const PixelFormat& pf) {
    SConnection::setPixelFormat(pf);
    char buffer[256];
    pf.print(buffer, sizeof buffer);
    vlog.info("Client pixel format %s", buffer);
    image_getter.init(server->pb, pf, writer());
    setCursor();
}

void VNCSConnectionST::framebufferUpdateRequest(const Rect& r, bool incremental, bool fromClient) {
    if (!(accessRights & AccessView)) return;
    SConnection::framebufferUpdateRequest(r, incremental, fromClient);
    // Only the part on the screen: a request that crossed a resize may reach past it, and the
    // pixels there cannot be read.
    const Rect safeRect = r.intersect(Rect(0, 0, cp.width, cp.height));
    requested.assign_union(Region(safeRect));
    if (!incremental) {
        // The client has no picture of the rectangle, changed or not.
        const Region reqRgn(safeRect);
        updates.add_changed(reqRgn);
        server->comparer->add_changed(reqRgn);
    }
    writeFramebufferUpdate();
}

void VNCSConnectionST::setInitialColourMap() { setColourMapEntriesOrClose(0, 0); }

void VNCSConnectionST::supportsLocalCursor() {
    if (cp.supportsLocalCursor) {
        removeRenderedCursor = true;
        drawRenderedCursor = false;
        setCursor();
    }
}

void VNCSConnectionST::keyEvent(rdr::U32 key, bool down) {
    lastEventTime = nowSeconds();
    if (!(accessRights & AccessKeyEvents) || !Server::acceptKeyEvents) return;
    key = server->keyRemapper->remapKey(key);

    // A left tab (shift-tab) is a tab with a shift held: add the shift when none is down.
    bool fakeShift = false;
    if (key == keyLeftTab) {
        if (!pressedKeys.count(keyShiftL) && !pressedKeys.count(keyShiftR)) {
            fakeShift = true;
            server->desktop->keyEvent(keyShiftL, true);
        }
        key = keyTab;
    }

    bool pass = true;
    if (down) {
        pressedKeys.insert(key);
    } else if (!pressedKeys.erase(key)) {
        pass = false;  // a release without its press
    }
    if (pass) server->desktop->keyEvent(key, down);
    if (fakeShift) server->desktop->keyEvent(keyShiftL, false);
}

void VNCSConnectionST::pointerEvent(const Point& pos, int buttonMask) {
    lastEventTime = lastPointerEventTime = nowSeconds();
    if (!(accessRights & AccessPtrEvents) || !Server::acceptPointerEvents) return;
    if (server->pointerClient && server->pointerClient != this) return;
    pointerEventPos = pos;
    server->pointerClient = buttonMask ? this : nullptr;
    server->desktop->pointerEvent(pos, buttonMask);
}

void VNCSConnectionST::clientCutText(const char* str, int len) {
    if (!(accessRights & AccessCutText) || !Server::acceptCutText) return;
    server->desktop->clientCutText(str, len);
}

void VNCSConnectionST::writeFramebufferUpdateOrClose() {
    try {
        writeFramebufferUpdate();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::writeFramebufferUpdate() {
    if (state() != RFBSTATE_NORMAL || requested.is_empty()) return;

    server->checkUpdate();
    PixelBuffer* pb = server->pb;

    // A copy that lands on the cursor drawn for this client would copy the cursor too.
    if (!updates.get_copied().is_empty() && !renderedCursorRect.is_empty()) {
        Rect bogus = renderedCursorRect;
        bogus.tl.x += updates.get_delta().x;
        bogus.tl.y += updates.get_delta().y;
        bogus.br.x += updates.get_delta().x;
        bogus.br.y += updates.get_delta().y;
        bogus = bogus.intersect(pb->getRect());
        if (!updates.get_copied().intersect(Region(bogus)).is_empty()) updates.add_changed(Region(bogus));
    }

    if (removeRenderedCursor) {
        updates.add_changed(Region(renderedCursorRect));
        renderedCursorRect = Rect();
        removeRenderedCursor = false;
    }

    if (updates.isEmpty() && !writer()->needFakeUpdate() && !drawRenderedCursor) return;

    if (needRenderedCursor()) {
        const Rect cursorRect(server->renderedCursorTL.x, server->renderedCursorTL.y,
                              server->renderedCursorTL.x + server->renderedCursor.width(),
                              server->renderedCursorTL.y + server->renderedCursor.height());
        renderedCursorRect = cursorRect.intersect(requested.get_bounding_rect());
        if (renderedCursorRect.is_empty()) {
            drawRenderedCursor = false;
        } else if (!updates.get_changed().union_(updates.get_copied()).intersect(Region(renderedCursorRect)).is_empty()) {
            drawRenderedCursor = true;
        }
    }

    // An H.264 client's drawn cursor goes out in Tight; without a Tight encoder it is left out
    // rather than failing the update half written.
    if (drawRenderedCursor && cp.currentEncoding() == encodingVideo && !Encoder::supported(encodingTight))
        drawRenderedCursor = false;

    updates.enable_copyrect(cp.useCopyRect);
    UpdateInfo ui;
    updates.getUpdateInfo(&ui, requested);
    if (ui.is_empty() && !writer()->needFakeUpdate() && !drawRenderedCursor) return;

    if (cp.currentEncoding() == encodingVideo) {
        // H.264 pictures reach the client another way; the screen stays pending.
        ui.changed.clear();
        ui.copied.clear();
        updates.add_changed(Region(Rect(0, 0, cp.width, cp.height)));
    }

    // Tight writes a rectangle of 4096 pixels or more in as many pieces as its content asks for:
    // such an update is ended by LastRect instead of counted, also for an H.264 client's cursor.
    const bool cursorInPieces = drawRenderedCursor && cp.currentEncoding() == encodingVideo &&
                                renderedCursorRect.area() >= 4096;
    const int nRects = cp.currentEncoding() == encodingTight || cursorInPieces
                           ? 0xFFFF
                           : ui.copied.numRects() + ui.changed.numRects() + (drawRenderedCursor ? 1 : 0);
    writer()->writeFramebufferUpdateStart(nRects);
    Region updated;
    writer()->writeRects(ui, &image_getter, &updated);
    updates.subtract(updated);
    if (drawRenderedCursor) writeRenderedCursorRect();
    writer()->writeFramebufferUpdateEnd();
    requested.clear();
}

void VNCSConnectionST::writeRenderedCursorRect() {
    if (renderedCursorRect.is_empty()) return;
    image_getter.setPixelBuffer(&server->renderedCursor);
    image_getter.setOffset(server->renderedCursorTL.negate());
    Rect actual;
    const unsigned encoding = cp.currentEncoding() == encodingVideo ? unsigned(encodingTight) : unsigned(cp.currentEncoding());
    writer()->writeRect(renderedCursorRect, encoding, &image_getter, &actual);
    image_getter.setPixelBuffer(server->pb);
    image_getter.setOffset(Point(0, 0));
    drawRenderedCursor = false;
}

void VNCSConnectionST::pixelBufferChange() {
    try {
        if (state() != RFBSTATE_INITIALISATION && state() != RFBSTATE_NORMAL) return;
        PixelBuffer* pb = server->pb;
        if (pb->width() != cp.width || pb->height() != cp.height) {
            renderedCursorRect = renderedCursorRect.intersect(pb->getRect());
            cp.width = pb->width();
            cp.height = pb->height();
            if (state() == RFBSTATE_NORMAL && !writer()->writeSetDesktopSize()) {
                close("VNCSConnectionST::pixelBufferChange Client does not support desktop resize");
                return;
            }
        }
        updates.clearAll();
        updates.add_changed(Region(pb->getRect()));
        vlog.debug("pixel buffer changed - re-initialising image getter");
        image_getter.init(pb, cp.pf(), writer());
        if (writer()->needFakeUpdate()) writeFramebufferUpdate();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::setColourMapEntriesOrClose(int first, int n) {
    try {
        if (!readyForSetColourMapEntries || server->pb->getPF().trueColour) return;
        image_getter.setColourMapEntries(first, n, writer());
        if (cp.pf().trueColour) updates.add_changed(Region(server->pb->getRect()));
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::bell() {
    try {
        if (state() == RFBSTATE_NORMAL) writer()->writeBell();
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::serverCutText(const char* str, int len) {
    try {
        if (!(accessRights & AccessCutText) || !Server::sendCutText) return;
        if (state() == RFBSTATE_NORMAL) writer()->writeServerCutText(str, len);
    } catch (rdr::Exception& e) {
        close(e.str());
    }
}

void VNCSConnectionST::setCursor() {
    if (state() != RFBSTATE_NORMAL || !cp.supportsLocalCursor) return;
    writer()->cursorChange(this);
    if (writer()->needFakeUpdate()) writeFramebufferUpdate();
}

void VNCSConnectionST::writeSetCursorCallback() {
    Cursor& cursor = server->cursor;
    const int w = cursor.width(), h = cursor.height();
    rdr::U8* buf = writer()->getImageBuf(w * h);
    if (w > 0 && h > 0) {
        image_getter.setPixelBuffer(&cursor);
        image_getter.getImage(buf, cursor.getRect());
        image_getter.setPixelBuffer(server->pb);
    }
    writer()->writeSetCursor(w, h, cursor.hotspot, buf, cursor.mask);
}

void VNCSConnectionST::renderedCursorChange() {
    if (state() != RFBSTATE_NORMAL) return;
    removeRenderedCursor = true;
    if (needRenderedCursor()) drawRenderedCursor = true;
}

bool VNCSConnectionST::needRenderedCursor() {
    if (state() != RFBSTATE_NORMAL) return false;
    if (!cp.supportsLocalCursor) return true;
    const Point& p = server->cursorPos;
    return (p.x != pointerEventPos.x || p.y != pointerEventPos.y) && lastPointerEventTime < nowSeconds();
}

}  // namespace rfb
