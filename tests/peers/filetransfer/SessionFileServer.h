// The fake file server on the real session layer: a zmpeer::SessionServer listening on
// 127.0.0.1 hands every session event to the server (on the endpoint's thread), and a thread
// of its own pumps the downloads while any has data to send and room for it.
//
//   zmpeer::SessionStack stack;
//   zmpeer::SessionFileServer files(stack);
//   files.Start();
//   ... transfers connect to files.AddrLink() (or through a TcpRelay to files.TcpPort()).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tests/peers/filetransfer/FakeFileServer.h"
#include "tests/peers/sessionserver/SessionServer.h"

namespace zmpeer {

class SessionFileServer {
public:
    static constexpr uint16_t kAppId = 0x51;
    // The stack must outlive the server.
    explicit SessionFileServer(SessionStack& stack);
    ~SessionFileServer();
    SessionFileServer(const SessionFileServer&) = delete;
    SessionFileServer& operator=(const SessionFileServer&) = delete;

    // Listens and starts the pump; false when the endpoint could not start.
    bool Start();
    // Stops the pump, then the endpoint (its sessions close).
    void Stop();

    FakeFileServer& Server() { return m_server; }
    uint16_t TcpPort() const { return m_endpoint.TcpPort(); }
    // "TCP:127.0.0.1:<port>"; port 0 names the server's own.
    std::string AddrLink(uint16_t port = 0) const;

private:
    void OnEvent(const SessionEvent& e);
    void Kick();
    void Run();

    FakeFileServer m_server;
    SessionServer m_endpoint;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_kicked = false;
    bool m_stop = false;
    std::thread m_pump;
};

}  // namespace zmpeer
