// An in-memory datagram link for KCP tests: seeded loss, delay and jitter (which reorders),
// driven by a virtual millisecond clock.
#pragma once

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "framecore/sessionmanager/ikcp.h"

struct LinkProfile {
    double loss = 0;      // probability a datagram is dropped
    uint32_t delay = 20;  // one-way ms
    uint32_t jitter = 0;  // extra 0..jitter ms per datagram; reorders datagrams
};

class SimLink {
public:
    SimLink(const LinkProfile& profile, uint64_t seed) : m_profile(profile), m_rng(seed) {}

    void Send(uint32_t now, const char* data, int len) {
        if (onSend) onSend(data, len);
        ++sent;
        if (std::uniform_real_distribution<double>(0, 1)(m_rng) < m_profile.loss) {
            ++dropped;
            return;
        }
        uint32_t extra = m_profile.jitter ? uint32_t(m_rng() % (m_profile.jitter + 1)) : 0;
        m_queue.push({now + m_profile.delay + extra, m_order++, std::vector<char>(data, data + len)});
    }
    bool HasDue(uint32_t now) const { return !m_queue.empty() && int32_t(m_queue.top().at - now) <= 0; }
    std::vector<char> Pop() {
        std::vector<char> b = m_queue.top().bytes;
        m_queue.pop();
        return b;
    }
    bool Empty() const { return m_queue.empty(); }
    uint32_t NextAt() const { return m_queue.top().at; }

    uint64_t sent = 0, dropped = 0;
    // Sees every datagram handed to the link, before loss decides its fate.
    std::function<void(const char*, int)> onSend;

private:
    struct Item {
        uint32_t at;
        uint64_t order;
        std::vector<char> bytes;
        bool operator<(const Item& o) const { return at != o.at ? int32_t(at - o.at) > 0 : order > o.order; }
    };
    LinkProfile m_profile;
    std::mt19937_64 m_rng;
    std::priority_queue<Item> m_queue;
    uint64_t m_order = 0;
};

// One KCP end whose output goes into a link.
struct KcpEnd {
    ikcpcb* kcp = nullptr;
    SimLink* out = nullptr;
    const uint32_t* clock = nullptr;

    KcpEnd(uint32_t conv, SimLink* link, const uint32_t* now) : out(link), clock(now) {
        kcp = ikcp_create(conv, this);
        kcp->output = [](const char* buf, int len, ikcpcb*, void* user) {
            auto* self = static_cast<KcpEnd*>(user);
            self->out->Send(*self->clock, buf, len);
            return 0;
        };
    }
    ~KcpEnd() { ikcp_release(kcp); }
    KcpEnd(const KcpEnd&) = delete;
    KcpEnd& operator=(const KcpEnd&) = delete;
};
