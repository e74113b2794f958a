#include "tests/peers/ping/SessionPingResponder.h"

#include <chrono>
#include <string>

namespace zmpeer {

namespace {
constexpr size_t kPingSize = 13;
constexpr uint8_t kTypePing = 7;
constexpr uint8_t kTypePingReply = 8;
}  // namespace

SessionPingResponder::SessionPingResponder(const char* ip, uint16_t port, uint32_t delayMs)
    : m_udp(port, ip), m_delayMs(delayMs) {
    m_thread = std::thread([this] { Loop(); });
}

SessionPingResponder::~SessionPingResponder() { Stop(); }

void SessionPingResponder::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void SessionPingResponder::Loop() {
    while (!m_stop) {
        auto d = m_udp.Receive(std::chrono::milliseconds(20));
        if (!d) continue;
        const auto* p = reinterpret_cast<const uint8_t*>(d->data.data());
        if (d->data.size() != kPingSize || (p[4] >> 4) != kTypePing) {
            ++m_ignored;
            continue;
        }
        const uint32_t delay = m_delayMs.load();
        if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        {
            std::lock_guard<std::mutex> lock(m_hookLock);
            if (m_beforeReply) m_beforeReply();
        }
        std::string reply = d->data;
        reply[4] = char((kTypePingReply << 4) | (p[4] & 0x0F));
        m_udp.SendTo(reply, d->port, d->ip);
        ++m_answered;
    }
}

}  // namespace zmpeer
