// A server's answer to session pings on a loopback UDP address: every 13-byte ping (type 7)
// gets a ping reply (type 8) that echoes the pinged address and the sender's time, after a
// chosen delay. Other datagrams are counted and ignored.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/TestSupport.h"

namespace zmpeer {

class SessionPingResponder {
public:
    // Binds ip ("127.0.0.x") and port (0: any free port).
    SessionPingResponder(const char* ip, uint16_t port, uint32_t delayMs);
    ~SessionPingResponder();
    SessionPingResponder(const SessionPingResponder&) = delete;
    SessionPingResponder& operator=(const SessionPingResponder&) = delete;

    uint16_t port() const { return m_udp.port(); }
    void SetDelay(uint32_t ms) { m_delayMs.store(ms); }
    // Runs on the responder's thread before each reply (after the delay), e.g. to hold the reply
    // until the test is ready for it and then move the test clock.
    void SetBeforeReply(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(m_hookLock);
        m_beforeReply = std::move(hook);
    }
    int Answered() const { return m_answered.load(); }
    int Ignored() const { return m_ignored.load(); }
    void Stop();

private:
    void Loop();

    zmtest::RawUdpPeer m_udp;
    std::atomic<uint32_t> m_delayMs;
    std::mutex m_hookLock;  // guards m_beforeReply, held while it runs
    std::function<void()> m_beforeReply;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::atomic<int> m_ignored{0};
    std::thread m_thread;
};

}  // namespace zmpeer
