// A UDP relay on 127.0.0.1 for tests: datagrams sent to it are relayed to a target port on
// 127.0.0.1 and the answers back. Each client address gets its own upstream socket, so the
// target sees a new address when a client comes from a new port (as after a reconnection).
// While cut, every datagram either way is dropped, as on a broken network path.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace zmpeer {

class UdpRelay {
public:
    explicit UdpRelay(uint16_t targetPort);
    ~UdpRelay();
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    uint16_t Port() const { return m_port; }
    void Cut(bool cut) { m_cut.store(cut); }
    // Client addresses relayed so far.
    int Clients() const { return m_clients.load(); }

private:
    void Loop();

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_front = -1;
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clients{0};
    std::thread m_thread;
};

}  // namespace zmpeer
