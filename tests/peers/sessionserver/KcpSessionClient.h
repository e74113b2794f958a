// The client end of a type-0 session over UDP, written from the wire format: the accepting
// side runs such a session over KCP, but no connector of ours makes one (type 0 connects over
// TCP only). It sends the session request, then runs KCP with the session layer's settings
// inside type-0 data packets, answers the server's heartbeats, and records every message.
//
//   zmpeer::KcpSessionClient peer(server.UdpPort(), 700);
//   peer.Connect();            // the server's application sees SESSION_EVENT_ACCEPTED
//   peer.Send("hello");
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct IKCPCB;

namespace zmpeer {

class KcpSessionClient {
public:
    KcpSessionClient(uint16_t serverPort, uint16_t appId);
    ~KcpSessionClient();
    KcpSessionClient(const KcpSessionClient&) = delete;
    KcpSessionClient& operator=(const KcpSessionClient&) = delete;

    // Session request and ack, then a heartbeat that makes the server create the session.
    bool Connect();
    uint16_t ServerSessionId() const { return m_serverId.load(); }
    // False while KCP's send queue is full.
    bool Send(const std::string& message);
    std::vector<std::string> Received();
    size_t ReceivedCount();

private:
    void Loop();
    void SendPacket(const std::string& bytes);
    static int Output(const char* data, int length, IKCPCB* kcp, void* user);

    uint16_t m_serverPort;
    uint16_t m_appId;
    int m_fd = -1;
    std::atomic<uint16_t> m_serverId{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;  // the control block and what was received
    IKCPCB* m_kcp = nullptr;
    std::vector<std::string> m_received;
    std::thread m_thread;
};

}  // namespace zmpeer
