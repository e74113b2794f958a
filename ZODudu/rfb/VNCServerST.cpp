#include "ZODudu/rfb/VNCServerST.h"

#include <cstring>

#include "ZODudu/rfb/KeyRemapper.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/SSecurityFactoryStandard.h"
#include "ZODudu/rfb/ServerCore.h"
#include "ZODudu/rfb/StringUtil.h"
#include "ZODudu/rfb/VNCSConnectionST.h"

namespace rfb {

namespace {
LogWriter slog("VNCServerST");
}  // namespace

// "accepted", "closed" and "blacklisted" lines of the server and its connections.
LogWriter connectionsLog("Connections");

SSecurityFactory* VNCServerST::defaultFactory() {
    static SSecurityFactoryStandard standard;
    return &standard;
}

VNCServerST::VNCServerST(const char* name_, SDesktop* desktop_, SSecurityFactory* sf)
    : blHosts(&blacklist),
      desktop(desktop_),
      name(strDup(name_)),
      securityFactory(sf ? sf : defaultFactory()),
      keyRemapper(&KeyRemapper::defInstance) {
    slog.debug("creating single-threaded server %s", name);
}

VNCServerST::~VNCServerST() {
    slog.debug("shutting down server %s", name);
    closeClients("Server shutdown");
    while (!clients.empty()) delete clients.front();  // each one leaves the list
    if (desktopStarted) {
        desktopStarted = false;
        desktop->stop();
    }
    delete comparer;
    delete secondBuffer;
    strFree(name);
}

void VNCServerST::addSocket(network::Socket* sock, bool outgoing) {
    char* address = sock->getPeerAddress();
    const bool blocked = blHosts->isBlackmarked(address);
    if (blocked) {
        connectionsLog.error("blacklisted: %s", address);
        try {
            SConnection::writeConnFailedFromScratch("Too many security failures", &sock->outStream());
        } catch (rdr::Exception&) {
        }
        sock->shutdown();
        closingSockets.push_back(sock);
    }
    strFree(address);
    if (blocked) return;

    VNCSConnectionST* client = new VNCSConnectionST(this, sock, outgoing);
    client->init();
}

void VNCServerST::removeSocket(network::Socket* sock) {
    bool hadClient = false;
    for (VNCSConnectionST* client : clients) {
        if (client->getSock() == sock) {
            delete client;  // leaves the list; stop walking it
            hadClient = true;
            break;
        }
    }
    if (!hadClient) closingSockets.remove(sock);
    if (authClientCount() == 0 && desktopStarted) {
        slog.debug("no authenticated clients - stopping desktop");
        desktopStarted = false;
        desktop->stop();
    }
}

void VNCServerST::processSocketEvent(network::Socket* sock) {
    for (VNCSConnectionST* client : clients) {
        if (client->getSock() == sock) {
            client->processMessages();
            return;
        }
    }
    throw rdr::Exception("invalid Socket in VNCServerST");
}

int VNCServerST::checkTimeouts() {
    int timeout = 0;
    for (auto it = clients.begin(); it != clients.end();) {
        VNCSConnectionST* client = *it++;
        int t = client->checkIdleTimeout();
        if (t > 0 && (timeout == 0 || t < timeout)) timeout = t;
    }
    return timeout;
}

int VNCServerST::queryClient(network::Socket*, const char*, char**) { return 0; }

void VNCServerST::add_changed(const Region& region) {
    if (comparer) comparer->add_changed(region);
}

void VNCServerST::add_copied(const Region& dest, const Point& delta) {
    // Without a screen nothing has been sent that could be copied.
    if (comparer) comparer->add_copied(dest, delta);
}

void VNCServerST::setPixelBuffer(PixelBuffer* pb_, PixelBuffer* second) {
    if (second != secondBuffer) delete secondBuffer;
    secondBuffer = second;
    // Refused before the screen and its comparer go: the clients keep being served from them.
    if (!pb_ && desktopStarted) throw rdr::Exception("setPixelBuffer: null PixelBuffer when desktopStarted?");

    pb = pb_;
    delete comparer;
    comparer = nullptr;
    if (!pb) return;

    comparer = new ComparingUpdateTracker(pb);
    cursor.setPF(pb->getPF());
    renderedCursor.setPF(pb->getPF());
    for (auto it = clients.begin(); it != clients.end();) (*it++)->pixelBufferChange();
}

void VNCServerST::setColourMapEntries(int first, int n) {
    for (auto it = clients.begin(); it != clients.end();) (*it++)->setColourMapEntriesOrClose(first, n);
}

void VNCServerST::serverCutText(const char* str, int len) {
    for (auto it = clients.begin(); it != clients.end();) (*it++)->serverCutText(str, len);
}

void VNCServerST::bell() {
    for (auto it = clients.begin(); it != clients.end();) (*it++)->bell();
}

bool VNCServerST::clientsReadyForUpdate() {
    for (VNCSConnectionST* client : clients)
        if (client->readyForUpdate()) return true;
    return false;
}

void VNCServerST::closeClients(const char* reason, network::Socket* except) {
    for (auto it = clients.begin(); it != clients.end();) {
        VNCSConnectionST* client = *it++;
        if (client->getSock() != except) client->close(reason);
    }
}

void VNCServerST::tryUpdate() {
    for (auto it = clients.begin(); it != clients.end();) (*it++)->writeFramebufferUpdateOrClose();
}

void VNCServerST::setCursor(int width, int height, const Point& hotspot, void* data, void* mask) {
    cursor.hotspot = hotspot;
    cursor.setSize(width, height);
    if (width > 0 && height > 0) {
        cursor.imageRect(Rect(0, 0, width, height), data);
        std::memcpy(cursor.mask, mask, size_t(cursor.maskLen()));
    }
    cursor.crop();
    renderedCursorInvalid = true;
    for (auto it = clients.begin(); it != clients.end();) (*it++)->renderedCursorChange();
}

void VNCServerST::setCursorPos(const Point& p) {
    if (p.x == cursorPos.x && p.y == cursorPos.y) return;
    cursorPos = p;
    renderedCursorInvalid = true;
    for (auto it = clients.begin(); it != clients.end();) (*it++)->renderedCursorChange();
}

void VNCServerST::setDesktopName(const char* name_) {
    strFree(name);
    name = strDup(name_);
}

int VNCServerST::authClientCount() {
    int n = 0;
    for (VNCSConnectionST* client : clients)
        if (client->state() == SConnection::RFBSTATE_INITIALISATION || client->state() == SConnection::RFBSTATE_NORMAL)
            n++;
    return n;
}

void VNCServerST::startDesktop() {
    if (!desktopStarted) {
        slog.debug("starting desktop");
        desktop->start(this);
        desktopStarted = true;
    }
    // Checked for every client: a later one must not go on without a screen either.
    if (!pb) throw rdr::Exception("SDesktop::start() did not set a valid PixelBuffer");
}

void VNCServerST::checkUpdate() {
    bool renderCursor = false;
    for (VNCSConnectionST* client : clients)
        if (client->needRenderedCursor()) renderCursor = true;

    if (!comparer) return;
    if (comparer->isEmpty() && !(renderCursor && renderedCursorInvalid)) return;

    Region toCheck = comparer->get_changed().union_(comparer->get_copied());

    if (renderCursor) {
        Rect clippedCursorRect =
            Rect(cursorPos.x - cursor.hotspot.x, cursorPos.y - cursor.hotspot.y,
                 cursorPos.x - cursor.hotspot.x + cursor.width(), cursorPos.y - cursor.hotspot.y + cursor.height())
                .intersect(pb->getRect());
        if (!renderedCursorInvalid && toCheck.intersect(Region(clippedCursorRect)).is_empty()) {
            renderCursor = false;
        } else {
            renderedCursorTL = clippedCursorRect.tl;
            renderedCursor.setSize(clippedCursorRect.width(), clippedCursorRect.height());
            toCheck = toCheck.union_(Region(clippedCursorRect));
        }
    }

    if (!toCheck.is_empty()) pb->grabRegion(toCheck);
    if (!compareDisabled && Server::compareFB) comparer->compare();
    if (renderCursor) updateCursorImage();

    for (VNCSConnectionST* client : clients) {
        client->updates.add_copied(comparer->get_copied(), comparer->get_delta());
        client->updates.add_changed(comparer->get_changed());
    }
    comparer->clearAll();
}

void VNCServerST::updateCursorImage() {
    const Rect r(renderedCursorTL.x, renderedCursorTL.y, renderedCursorTL.x + renderedCursor.width(),
                 renderedCursorTL.y + renderedCursor.height());
    if (!r.is_empty()) {
        int stride = 0;
        uint8_t* out = renderedCursor.getPixelsRW(renderedCursor.getRect(), &stride);
        pb->getImage(out, r, stride);
        const Rect cursorRect(cursorPos.x - cursor.hotspot.x - r.tl.x, cursorPos.y - cursor.hotspot.y - r.tl.y,
                              cursorPos.x - cursor.hotspot.x - r.tl.x + cursor.width(),
                              cursorPos.y - cursor.hotspot.y - r.tl.y + cursor.height());
        int cstride = 0;
        const uint8_t* pixels = cursor.getPixels(cursor.getRect(), &cstride);
        if (pixels) renderedCursor.maskRect(cursorRect, pixels, cursor.mask);
    }
    renderedCursorInvalid = false;
}

}  // namespace rfb
