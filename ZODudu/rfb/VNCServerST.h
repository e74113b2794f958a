// The single-threaded RFB server: its client connections, the desktop supplying the screen, the
// comparer finding what changed, the cursor drawn into the picture for clients that cannot draw
// it themselves, and the blacklist of peers.
//
// Threads: the server and all its connections are used from one thread, the owner's; nothing is
// locked. A connection that fails is closed (its socket shut down) and deleted when the owner
// calls removeSocket; the others go on.
#pragma once

#include <list>

#include "ZODudu/rfb/Blacklist.h"
#include "ZODudu/rfb/ComparingUpdateTracker.h"
#include "ZODudu/rfb/Cursor.h"
#include "ZODudu/rfb/SDesktop.h"
#include "ZODudu/rfb/Socket.h"
#include "ZODudu/rfb/VNCServer.h"

namespace rfb {

class KeyRemapper;
class VNCSConnectionST;

class VNCServerST : public VNCServer, public network::SocketServer {
public:
    // desktop is borrowed; sf (borrowed) null means the process-wide standard factory.
    VNCServerST(const char* name, SDesktop* desktop, SSecurityFactory* sf = nullptr);
    // Closes every client with "Server shutdown" and stops the desktop.
    ~VNCServerST() override;
    VNCServerST(const VNCServerST&) = delete;
    VNCServerST& operator=(const VNCServerST&) = delete;

    // A peer the blacklist holds back gets "Too many security failures" and its socket is shut
    // down; otherwise a connection is made for the socket (borrowed until removeSocket).
    void addSocket(network::Socket* sock, bool outgoing = false) override;
    void removeSocket(network::Socket* sock) override;
    // An unknown socket throws "invalid Socket in VNCServerST".
    void processSocketEvent(network::Socket* sock) override;
    // Every client's idle check; the smallest time until the next one, 0 for none.
    int checkTimeouts() override;
    // 0 accept, 1 reject (*reason set), 2 pending. Without a query handler: 0.
    virtual int queryClient(network::Socket* sock, const char* userName, char** reason);

    void add_changed(const Region& region) override;
    void add_copied(const Region& dest, const Point& delta) override;
    // Null while the desktop is started throws "setPixelBuffer: null PixelBuffer when
    // desktopStarted?" and keeps the screen in use.
    void setPixelBuffer(PixelBuffer* pb, PixelBuffer* second = nullptr) override;
    void setColourMapEntries(int first = 0, int n = 0) override;
    void serverCutText(const char* str, int len) override;
    void bell() override;
    bool clientsReadyForUpdate() override;
    void closeClients(const char* reason) override { closeClients(reason, nullptr); }
    void closeClients(const char* reason, network::Socket* except);
    void tryUpdate() override;
    void setCursor(int width, int height, const Point& hotspot, void* data, void* mask) override;
    void setCursorPos(const Point& p) override;
    void setSecurityFactory(SSecurityFactory* f) override { securityFactory = f ? f : defaultFactory(); }
    void setDesktopName(const char* name) override;

    // While true (the default) the comparer's pixel comparison is skipped.
    void setCompareDisabled(bool disabled) { compareDisabled = disabled; }
    void setEconomicTranslate(bool economic) { useEconomicTranslate = economic; }
    // Clients in the initialisation or normal state.
    int authClientCount();
    const std::list<VNCSConnectionST*>& getClients() const { return clients; }
    PixelBuffer* getPixelBuffer() const { return pb; }
    const char* getName() const { return name; }

protected:
    friend class VNCSConnectionST;

    static SSecurityFactory* defaultFactory();
    void startDesktop();
    // Brings the comparer's record up to date with the screen and hands it to every client.
    void checkUpdate();
    void updateCursorImage();

    PixelBuffer* pb = nullptr;
    PixelBuffer* secondBuffer = nullptr;
    Blacklist blacklist;
    Blacklist* blHosts;
    std::list<VNCSConnectionST*> clients;
    VNCSConnectionST* pointerClient = nullptr;
    SDesktop* desktop;
    bool desktopStarted = false;
    char* name;
    std::list<network::Socket*> closingSockets;
    ComparingUpdateTracker* comparer = nullptr;
    Point cursorPos;
    Cursor cursor;
    Point renderedCursorTL;
    ManagedPixelBuffer renderedCursor;
    bool renderedCursorInvalid = false;
    SSecurityFactory* securityFactory;
    KeyRemapper* keyRemapper;
    bool useEconomicTranslate = false;
    bool compareDisabled = true;
};

}  // namespace rfb
