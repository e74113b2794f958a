// Delivery through the pooled executor threads: 40 base sessions on the shared executor threads
// exchange stamped messages with an echo server over loopback TCP, beside the same 40 sessions
// drained by one SessionEndpoint thread (the yardstick). Each message is stamped just before its
// send is first tried; its delivery latency is taken when the echo is handed to the session's
// handler. Both sides alternate run by run, five runs each; prints messages per second and the
// p99 latency per side and the pooled/yardstick ratios of the best and of the median runs.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/GlobalInterface.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "peers/sessionserver/SessionServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSessions = 40;
constexpr int kPerSession = 400;
constexpr int kInFlight = 16;  // per session
constexpr int kRuns = 5;
constexpr size_t kMessageSize = 200;
constexpr uint16_t kApp = 901;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Delivered echoes of one run, across all sessions.
struct Deliveries {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<int> perSession = std::vector<int>(kSessions, 0);
    int total = 0;
    std::vector<double> latencyUs;

    void Take(int session, const char* data, size_t length) {
        if (length < sizeof(int64_t)) return;
        int64_t t;
        std::memcpy(&t, data, sizeof(t));
        const double us = (NowNs() - t) / 1000.0;
        std::lock_guard<std::mutex> g(lock);
        latencyUs.push_back(us);
        ++perSession[session];
        ++total;
        cv.notify_all();
    }
};

class PooledSession : public wmultiavmp::CBaseSession {
public:
    PooledSession(int index, Deliveries& d)
        : CBaseSession(wmultiavmp::SESSION_USAGE_RECEIVER, SESSIONTYPE_0), m_index(index), m_d(d) {}
    ~PooledSession() override { Detach(); }
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t) override {
        m_d.Take(m_index, reinterpret_cast<const char*>(data), length);
        return true;
    }

private:
    int m_index;
    Deliveries& m_d;
};

struct Figures {
    double perSecond = 0;
    double p99Us = 0;
};

double P99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

// Sends kPerSession stamped messages on every session, at most kInFlight unanswered per session,
// until every echo was delivered; false when a run stalls.
bool Drive(ISessionManager2& manager, const std::vector<uint16_t>& ids, Deliveries& d, Figures& out) {
    std::vector<int> sent(ids.size(), 0);
    std::string m(kMessageSize, 'x');
    const auto start = Clock::now();
    const int expected = kPerSession * static_cast<int>(ids.size());
    for (;;) {
        bool any = false;
        for (size_t i = 0; i < ids.size(); ++i) {
            int delivered;
            {
                std::lock_guard<std::mutex> g(d.lock);
                delivered = d.perSession[i];
            }
            while (sent[i] < kPerSession && sent[i] - delivered < kInFlight) {
                const int64_t t = NowNs();
                std::memcpy(&m[0], &t, sizeof(t));
                if (manager.Send(ids[i], reinterpret_cast<unsigned char*>(m.data()), kMessageSize) != S_OK) break;
                ++sent[i];
                any = true;
            }
        }
        std::unique_lock<std::mutex> l(d.lock);
        if (d.total == expected) break;
        if (!any && !d.cv.wait_for(l, std::chrono::seconds(10), [&] { return d.total > 0; })) return false;
        if (!any) d.cv.wait_for(l, std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.perSecond = expected / seconds;
    out.p99Us = P99(d.latencyUs);
    return true;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool RunPooled(zmpeer::SessionStack& stack, const std::string& link, Figures& out) {
    zmpeer::SessionEndpoint client(stack, [](const zmpeer::SessionEvent&) {});
    if (!client.Start()) return false;
    ISessionManager2& manager = client.Manager();
    wmultiavmp::CGlobalInterface global;
    global.m_pSessionManager = &manager;
    auto& center = wmultiavmp::CSessionExecutorCenter::GetInstance();
    center.CheckInit(&manager);
    Deliveries d;
    std::vector<std::unique_ptr<PooledSession>> sessions;
    std::vector<uint16_t> ids;
    bool ok = true;
    for (int i = 0; i < kSessions && ok; ++i) {
        sessions.push_back(std::make_unique<PooledSession>(i, d));
        sessions.back()->SetGlobalInterface(&global);
        ok = sessions.back()->Start(kApp, link.c_str(), 0);
        ids.push_back(sessions.back()->GetSessionID());
    }
    SESSIONINFO info;
    ok = ok && WaitFor([&] {
        for (uint16_t id : ids)
            if (manager.GetSessionInfo(id, &info) != S_OK || info.dwState != SESSION_STATE_CREATED) return false;
        return true;
    });
    ok = ok && Drive(manager, ids, d, out);
    sessions.clear();
    center.Destroy();
    client.Stop();
    return ok;
}

bool RunEndpoint(zmpeer::SessionStack& stack, const std::string& link, Figures& out) {
    Deliveries d;
    std::map<uint16_t, int> index;
    std::mutex indexLock;
    zmpeer::SessionEndpoint client(stack, [&](const zmpeer::SessionEvent& e) {
        if (e.code != SESSION_EVENT_DATA) return;
        int i;
        {
            std::lock_guard<std::mutex> g(indexLock);
            i = index[e.session];
        }
        d.Take(i, e.data.data(), e.data.size());
    });
    if (!client.Start()) return false;
    std::vector<uint16_t> ids;
    for (int i = 0; i < kSessions; ++i) {
        const uint16_t id = client.Connect(link, SESSIONTYPE_0, kApp);
        if (id == 0) return false;
        std::lock_guard<std::mutex> g(indexLock);
        index[id] = i;
        ids.push_back(id);
    }
    SESSIONINFO info;
    bool ok = WaitFor([&] {
        for (uint16_t id : ids)
            if (client.Manager().GetSessionInfo(id, &info) != S_OK || info.dwState != SESSION_STATE_CREATED) return false;
        return true;
    });
    ok = ok && Drive(client.Manager(), ids, d, out);
    for (uint16_t id : ids) client.Close(id);
    client.Stop();
    return ok;
}

double Best(const std::vector<Figures>& runs, double Figures::*field, bool highest) {
    double v = runs.front().*field;
    for (const Figures& r : runs) v = highest ? std::max(v, r.*field) : std::min(v, r.*field);
    return v;
}

double Median(const std::vector<Figures>& runs, double Figures::*field) {
    std::vector<double> v;
    for (const Figures& r : runs) v.push_back(r.*field);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    zmpeer::SessionStack stack;
    if (!stack.Ok()) return 1;
    zmpeer::SessionServer* serverPtr = nullptr;
    zmpeer::SessionServer server(stack, [&](const zmpeer::SessionEvent& e) {
        if (e.code == SESSION_EVENT_DATA) serverPtr->Send(e.session, e.data);
    });
    serverPtr = &server;
    if (!server.Start(kApp, 0)) return 1;
    const std::string link = server.AddrLink("TCP");

    std::vector<Figures> pooled, endpoint;
    for (int r = 0; r < kRuns; ++r) {
        Figures f;
        if (!RunPooled(stack, link, f)) {
            std::fprintf(stderr, "pooled run %d stalled\n", r);
            return 1;
        }
        pooled.push_back(f);
        if (!RunEndpoint(stack, link, f)) {
            std::fprintf(stderr, "endpoint run %d stalled\n", r);
            return 1;
        }
        endpoint.push_back(f);
    }
    server.Stop();

    std::printf("%d TCP sessions, %d messages of %u bytes each, %d in flight per session, %d runs per side:\n",
                kSessions, kPerSession, unsigned(kMessageSize), kInFlight, kRuns);
    for (const auto& [name, runs] : {std::make_pair("executor threads", &pooled), std::make_pair("one endpoint thread", &endpoint)}) {
        std::printf("%-20s msg/s best %9.0f median %9.0f | p99 delivery best %8.1f us median %8.1f us\n", name,
                    Best(*runs, &Figures::perSecond, true), Median(*runs, &Figures::perSecond),
                    Best(*runs, &Figures::p99Us, false), Median(*runs, &Figures::p99Us));
    }
    std::printf("executor / endpoint: msg/s best %.2f median %.2f; p99 delivery best %.2f median %.2f\n",
                Best(pooled, &Figures::perSecond, true) / Best(endpoint, &Figures::perSecond, true),
                Median(pooled, &Figures::perSecond) / Median(endpoint, &Figures::perSecond),
                Best(pooled, &Figures::p99Us, false) / Best(endpoint, &Figures::p99Us, false),
                Median(pooled, &Figures::p99Us) / Median(endpoint, &Figures::p99Us));
    return 0;
}
