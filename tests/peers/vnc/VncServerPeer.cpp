#include "tests/peers/vnc/VncServerPeer.h"

#include <poll.h>

#include <chrono>
#include <cstdio>

#include "ZODudu/rfb/VNCSConnectionST.h"

namespace vncpeer {

namespace {
const int socketTimeoutMs = 5000;
}

TestDesktop::TestDesktop(const rfb::PixelFormat& pf, int w, int h) : screen(pf, w, h) {
    screen.fillRect(screen.getRect(), 0);
}

void TestDesktop::start(rfb::VNCServer* vs) {
    starts++;
    server = vs;
    if (givePixels) vs->setPixelBuffer(&screen);
}

void TestDesktop::keyEvent(rdr::U32 key, bool down) {
    char text[64];
    std::snprintf(text, sizeof text, "key %x %s", key, down ? "down" : "up");
    events.push_back(text);
}

void TestDesktop::pointerEvent(const rfb::Point& pos, int buttonMask) {
    events.push_back("pointer " + std::to_string(pos.x) + "," + std::to_string(pos.y) + " " + std::to_string(buttonMask));
}

void TestDesktop::clientCutText(const char* text, int len) {
    if (onCutText) onCutText(std::string(text, size_t(len)));
    events.push_back("cut " + std::string(text, size_t(len)));
}

LoopbackServer::LoopbackServer(rfb::SDesktop* desktop, rfb::SSecurityFactory* sf) : server("test desktop", desktop, sf) {}

LoopbackServer::~LoopbackServer() {
    for (auto& c : clients)
        if (!c->removed) server.removeSocket(c->served.get());
}

LoopbackServer::Client& LoopbackServer::connect(std::unique_ptr<rfb::CConnection> conn) {
    auto c = std::make_unique<Client>();
    c->sock = network::TcpSocket::connectLocal(listener.port(), socketTimeoutMs);
    c->served = listener.accept(socketTimeoutMs);
    c->conn = std::move(conn);
    if (c->conn) {
        c->conn->setShared(true);
        c->conn->setStreams(&c->sock->inStream(), &c->sock->outStream());
        c->conn->initialiseProtocol();
    }
    server.addSocket(c->served.get());
    clients.push_back(std::move(c));
    return *clients.back();
}

LoopbackServer::Client& LoopbackServer::acceptExternal() {
    auto c = std::make_unique<Client>();
    c->served = listener.accept(socketTimeoutMs);
    server.addSocket(c->served.get());
    clients.push_back(std::move(c));
    return *clients.back();
}

rfb::VNCSConnectionST* LoopbackServer::connectionOf(const Client& c) {
    for (rfb::VNCSConnectionST* s : server.getClients())
        if (s->getSock() == c.served.get()) return s;
    return nullptr;
}

bool LoopbackServer::pumpOnce(int waitMs) {
    std::vector<pollfd> fds;
    std::vector<std::pair<Client*, bool>> who;  // (client, server end)
    for (auto& c : clients) {
        if (!c->removed) {
            fds.push_back({c->served->getFd(), POLLIN, 0});
            who.emplace_back(c.get(), true);
        }
        if (c->conn && c->error.empty()) {
            fds.push_back({c->sock->getFd(), POLLIN, 0});
            who.emplace_back(c.get(), false);
        }
    }
    if (fds.empty()) return false;
    if (::poll(fds.data(), fds.size(), waitMs) <= 0) return false;
    for (size_t i = 0; i < fds.size(); i++) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        Client* c = who[i].first;
        if (who[i].second) {
            if (c->removed) continue;
            server.processSocketEvent(c->served.get());
        } else if (c->error.empty()) {
            try {
                do {
                    c->conn->processMsg();
                } while (c->sock->inStream().check(1, 1, false) > 0);
            } catch (rdr::Exception& e) {
                c->error = e.str();
            }
        }
    }
    // The owner removes the sockets the server has shut down.
    if (!removeClosed) return true;
    for (auto& c : clients)
        if (!c->removed && c->served->isShutdown()) {
            if (rfb::VNCSConnectionST* s = connectionOf(*c))
                c->closeReason = s->getCloseReason() ? s->getCloseReason() : "";
            server.removeSocket(c->served.get());
            c->removed = true;
        }
    return true;
}

bool LoopbackServer::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pumpOnce(20);
    }
    return true;
}

void LoopbackServer::pumpIdle(int rounds) {
    for (int i = 0; i < rounds; i++) pumpOnce(10);
}

}  // namespace vncpeer
