// What the end-to-end session suites share: numbered messages, an application that records
// what each endpoint saw (and can hold back taking data, as a lagging application does), a
// sender that sends as fast as Send takes messages and waits for send-ready after E_PENDING,
// and the checks of what arrived.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "peers/sessionserver/SessionServer.h"
#include "support/TestSupport.h"

namespace e2e {

// Message i of a sender: one tag byte (who sent it), its index, then a body whose length and
// bytes follow from both.
inline std::string Message(int i, char tag) {
    std::string m(5 + (i * 7) % 300, '\0');
    m[0] = tag;
    m[1] = char(i >> 24);
    m[2] = char(i >> 16);
    m[3] = char(i >> 8);
    m[4] = char(i);
    for (size_t k = 5; k < m.size(); ++k) m[k] = char(tag + i + int(k));
    return m;
}

inline int IndexOf(const std::string& m) {
    if (m.size() < 5) return -1;
    return int(uint8_t(m[1])) << 24 | int(uint8_t(m[2])) << 16 | int(uint8_t(m[3])) << 8 | int(uint8_t(m[4]));
}

// What one endpoint's application saw, per session. While held, it takes no data events
// (its endpoint's thread waits in the handler, so the session's queue fills up).
class Recorder {
public:
    void operator()(const zmpeer::SessionEvent& e) {
        std::unique_lock<std::mutex> g(m_lock);
        if (e.code == SESSION_EVENT_DATA) {
            m_cv.wait_for(g, std::chrono::seconds(30), [this] { return !m_hold; });
            m_data[e.session].push_back(e.data);
        } else {
            m_events[e.session].push_back(e.code);
            if (e.code == SESSION_EVENT_SENDREADY) ++m_ready[e.session];
            if (e.code == SESSION_EVENT_ACCEPTED) m_accepted.push_back(e.session);
        }
        m_cv.notify_all();
    }
    void Hold(bool hold) {
        std::lock_guard<std::mutex> g(m_lock);
        m_hold = hold;
        m_cv.notify_all();
    }
    size_t DataCount(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_data[s].size();
    }
    std::vector<std::string> Data(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_data[s];
    }
    std::vector<uint32_t> Events(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events[s];
    }
    // The events of s other than send-ready, in order.
    std::vector<uint32_t> StateEvents(uint16_t s) {
        std::vector<uint32_t> out;
        for (uint32_t c : Events(s))
            if (c != SESSION_EVENT_SENDREADY) out.push_back(c);
        return out;
    }
    bool HasEvent(uint16_t s, uint32_t code) {
        std::lock_guard<std::mutex> g(m_lock);
        for (uint32_t c : m_events[s])
            if (c == code) return true;
        return false;
    }
    // Accepted sessions, in the order they were accepted.
    std::vector<uint16_t> Accepted() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_accepted;
    }
    // The session accepted after the first `known` ones (0 when none comes within the bound).
    uint16_t WaitAccepted(size_t known, std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
        std::unique_lock<std::mutex> g(m_lock);
        if (!m_cv.wait_for(g, bound, [&] { return m_accepted.size() > known; })) return 0;
        return m_accepted[known];
    }
    size_t ReadyCount(uint16_t s) {
        std::lock_guard<std::mutex> g(m_lock);
        return m_ready[s];
    }
    // Waits until s reported more than `seen` send-ready events.
    bool WaitReady(uint16_t s, size_t seen, std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, bound, [&] { return m_ready[s] > seen; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_hold = false;
    std::map<uint16_t, std::vector<std::string>> m_data;
    std::map<uint16_t, std::vector<uint32_t>> m_events;
    std::map<uint16_t, size_t> m_ready;
    std::vector<uint16_t> m_accepted;
};

struct FlowStats {
    int pending = 0;  // E_PENDING answers
    int ready = 0;    // send-ready events that followed one
};

// Sends messages [from, to) of tag as fast as Send takes them: after E_PENDING it waits for
// the session's send-ready (seen by own) and tries the same message again. onPending runs at
// every E_PENDING.
inline ::testing::AssertionResult SendAll(zmpeer::SessionEndpoint& ep, Recorder& own, uint16_t session, int from,
                                          int to, char tag, FlowStats* stats = nullptr,
                                          const std::function<void()>& onPending = {}) {
    for (int i = from; i < to; ++i) {
        for (;;) {
            const size_t seen = own.ReadyCount(session);
            const HRESULT hr = ep.Send(session, Message(i, tag));
            if (hr == S_OK) break;
            if (hr != E_PENDING)
                return ::testing::AssertionFailure() << "send " << i << " failed: " << std::hex << hr;
            if (stats) ++stats->pending;
            if (onPending) onPending();
            if (!own.WaitReady(session, seen, std::chrono::seconds(20)))
                return ::testing::AssertionFailure() << "no send-ready after E_PENDING at message " << i;
            if (stats) ++stats->ready;
        }
    }
    return ::testing::AssertionSuccess();
}

// Waits (bounded) until at least count messages of session s were seen.
inline bool AllArrive(Recorder& seen, uint16_t s, size_t count) {
    return zmtest::WaitUntil([&] { return seen.DataCount(s) >= count; }, std::chrono::milliseconds(60000));
}

// Exactly messages [0, count) of tag, in order.
inline ::testing::AssertionResult AllInOrder(const std::vector<std::string>& got, int count, char tag) {
    for (size_t i = 0; i < got.size() && i < size_t(count); ++i)
        if (got[i] != Message(int(i), tag))
            return ::testing::AssertionFailure() << "message " << i << " differs: it is message " << IndexOf(got[i]);
    if (got.size() != size_t(count))
        return ::testing::AssertionFailure() << got.size() << " of " << count << " messages";
    return ::testing::AssertionSuccess();
}

// Of the messages of tag among got: each intact and arrived once (datagrams may be lost).
inline ::testing::AssertionResult IntactOnce(const std::vector<std::string>& got, char tag, size_t* count = nullptr) {
    std::set<int> seen;
    for (const std::string& m : got) {
        if (m.empty() || m[0] != tag) continue;
        const int i = IndexOf(m);
        if (m != Message(i, tag)) return ::testing::AssertionFailure() << "message " << i << " damaged";
        if (!seen.insert(i).second) return ::testing::AssertionFailure() << "message " << i << " twice";
    }
    if (count) *count = seen.size();
    return ::testing::AssertionSuccess();
}

}  // namespace e2e
