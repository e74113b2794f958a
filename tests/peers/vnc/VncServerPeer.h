// Our RFB server on 127.0.0.1 for the tests: a desktop whose screen the test draws and whose
// input it records, and a loop that serves the server's sockets and the clients' connections from
// the test's own thread, the way the server's owner does.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/SDesktop.h"
#include "ZODudu/rfb/VNCServerST.h"
#include "tests/peers/vnc/VncSocket.h"
#include "tests/peers/vnc/VncViewer.h"

namespace vncpeer {

class TestDesktop : public rfb::SDesktop {
public:
    TestDesktop(const rfb::PixelFormat& pf, int w, int h);
    // Gives the server the screen, unless givePixels is false.
    void start(rfb::VNCServer* vs) override;
    void stop() override { stops++; }
    void clientsWantUpdate() override { wants++; }
    // Recorded as "key ff09 down", "pointer 3,4 1", "cut <text>".
    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const rfb::Point& pos, int buttonMask) override;
    void clientCutText(const char* text, int len) override;

    rfb::ManagedPixelBuffer screen;
    bool givePixels = true;
    rfb::VNCServer* server = nullptr;
    std::vector<std::string> events;
    // When set, called with each client text before it is recorded (it may throw).
    std::function<void(const std::string&)> onCutText;
    int starts = 0, stops = 0, wants = 0;
};

class LoopbackServer {
public:
    struct Client {
        std::unique_ptr<network::TcpSocket> served;  // the server's end
        std::unique_ptr<network::TcpSocket> sock;    // the client's end
        std::unique_ptr<rfb::CConnection> conn;
        std::string error;  // what ended the client's connection
        bool removed = false;
        std::string closeReason;  // the server connection's, kept when the socket is removed
    };

    // sf null: the server's standard security factory.
    explicit LoopbackServer(rfb::SDesktop* desktop, rfb::SSecurityFactory* sf = nullptr);
    ~LoopbackServer();

    // Connects conn to the server over TCP as a shared client and starts both ends. Without conn the client's end
    // is connected and left silent.
    Client& connect(std::unique_ptr<rfb::CConnection> conn);
    // Serves the next connection on the listener, made by another client of this process (a
    // client library on a thread of its own); only the server's end is driven.
    Client& acceptExternal();
    // Serves both ends until done() holds; false when 5 s pass first.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    // Serves whatever is waiting now (for checks that something does not happen).
    void pumpIdle(int rounds = 5);
    // The server's connection for client c (null once removed).
    rfb::VNCSConnectionST* connectionOf(const Client& c);

    network::TcpListener listener;
    rfb::VNCServerST server;
    // The owner removes the sockets the server shut down after each round; false leaves them.
    bool removeClosed = true;
    std::vector<std::unique_ptr<Client>> clients;

private:
    bool pumpOnce(int waitMs);
};

}  // namespace vncpeer
