// One client of VNCServerST on top of the server handshake: the client's pending update and
// requested region, updates written only while the client has asked for one, its input passed to
// the desktop, and the idle and socket time-outs. Every rdr::Exception while reading or writing
// closes this connection with the exception's text; the server deletes it in removeSocket.
// Used from the server's thread only; nothing is locked.
#pragma once

#include <exception>
#include <set>

#include "ZODudu/rfb/SConnection.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/Socket.h"
#include "ZODudu/rfb/TransImageGetter.h"
#include "ZODudu/rfb/UpdateTracker.h"

namespace rfb {

class VNCServerST;

class VNCSConnectionST : public SConnection, public WriteSetCursorCallback {
public:
    // Registers at the front of the server's clients.
    VNCSConnectionST(VNCServerST* server, network::Socket* s, bool reverse);
    // Releases the keys still pressed and the pointer, and leaves the server's clients.
    ~VNCSConnectionST() override;

    // Starts the handshake; false (the connection closed) when that fails.
    bool init();
    // Keeps the first reason, shuts the socket down and enters the closing state.
    void close(const char* reason);
    // Handles all the input waiting on the socket. What handling it throws closes this client
    // with the exception's text as the reason: the core's exceptions and any std::exception (a
    // size the client chose that cannot be allocated), which is logged as an error too.
    // On a socket that refills, a message of the normal phase is handled only once all of it
    // has arrived: the rest of a message is waited for without holding up the server's other
    // clients (a clipboard text over MaxCutText is dropped as it arrives).
    void processMessages();

    void writeFramebufferUpdateOrClose();
    void pixelBufferChange();
    void setColourMapEntriesOrClose(int first, int n);
    void bell();
    void serverCutText(const char* str, int len);
    void setCursor();
    // Milliseconds until the next check, 0 for none; closes with "Idle timeout" when idle.
    int checkIdleTimeout();
    void renderedCursorChange();
    virtual bool needRenderedCursor();
    void setSocketTimeouts();

    network::Socket* getSock() { return sock; }
    bool readyForUpdate() const { return !requested.is_empty(); }
    const char* getCloseReason() const { return closeReason; }
    const char* getPeerEndpoint() const { return peerEndpoint; }
    void setAccess(rdr::U16 access) override { accessRights = access; }

    // SConnection and message handlers.
    void authSuccess() override;
    void queryConnection(const char* userName) override;
    void clientInit(bool shared) override;
    void setPixelFormat(const PixelFormat& pf) override;
    void framebufferUpdateRequest(const Rect& r, bool incremental, bool fromClient) override;
    void setInitialColourMap() override;
    void supportsLocalCursor() override;
    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* str, int len) override;
    void writeSetCursorCallback() override;

protected:
    friend class VNCServerST;
    virtual void writeFramebufferUpdate();
    void writeRenderedCursorRect();
    long long nowSeconds() const;
    // For connections that replace the handlers above: the server's state they reach.
    void clearPeerBlackmark();
    VNCSConnectionST* pointerHolder() const;
    void setPointerHolder(VNCSConnectionST* c);
    void closeOnSize(const std::exception& e);
    // Whether the next message of the normal phase is all there (reading what the socket has
    // without waiting); drops an over-long clipboard text as it comes.
    bool wholeMessageBuffered();

    network::Socket* sock;
    char* peerEndpoint;
    VNCServerST* server;
    SimpleUpdateTracker updates;
    TransImageGetter image_getter;
    Region requested;
    bool drawRenderedCursor = false;
    bool removeRenderedCursor = false;
    Rect renderedCursorRect;
    std::set<rdr::U32> pressedKeys;
    long long lastEventTime;
    long long lastPointerEventTime = 0;
    Point pointerEventPos;
    rdr::U16 accessRights = AccessDefault;
    char* closeReason = nullptr;
    rdr::U32 discardLeft = 0;  // bytes of a refused clipboard text still to drop
};

}  // namespace rfb
