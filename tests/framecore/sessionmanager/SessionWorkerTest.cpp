// The reconnector's schedule on a driven clock: how many attempts a time budget gives, how
// often each attempt repeats its request, the pause between attempts and when it gives up,
// checked against the clock readings at which each step happened.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WTime.h"
#include "framecore/sessionmanager/SessionConnector.h"
#include "SessionHarness.h"
#include "support/TestSupport.h"

using namespace sesstest;

namespace {

// What the reconnector did, with the clock reading of each step: "create", "send" (the
// reconnect request), "close" (the attempt's socket) and "failed" (its final report). Every
// step is taken on the reconnector's thread, whose kernel id is kept in worker.
class Steps {
public:
    void Add(const char* what) {
        worker.store(zmtest::CurrentThreadId());
        std::lock_guard<std::mutex> g(m_lock);
        m_steps.emplace_back(what, WBASELIB::GetTickCount());
    }
    std::atomic<int> worker{0};
    std::vector<std::pair<std::string, uint32_t>> All() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_steps;
    }

private:
    std::mutex m_lock;
    std::vector<std::pair<std::string, uint32_t>> m_steps;
};

// A server that never answers: every UDP socket is made, written to and closed.
class SilentNetwork : public FakeSocketLayer {
public:
    explicit SilentNetwork(Steps& steps) : m_steps(steps) {}
    uint32_t UDP_Create(uint32_t, uint16_t, const WBASE_NOTIFY*, uint64_t) override {
        m_steps.Add("create");
        return 55;
    }
    uint32_t UDP_Send(uint32_t, const char* d, int32_t n, uint32_t, uint16_t) override {
        if (n >= 5 && (uint8_t(d[4]) >> 4) == SESSION_PACKET_REREQUEST) m_steps.Add("send");
        return WNET_OK;
    }
    uint32_t UDP_Close(uint32_t) override {
        m_steps.Add("close");
        return WNET_OK;
    }

private:
    Steps& m_steps;
};

class Reporter : public IReconnectorNotify {
public:
    explicit Reporter(Steps& steps) : m_steps(steps) {}
    void OnSessionReconnectSucceed(const zmsession::SessionServerAddr&, ISessionSecurity*, uint8_t, uint16_t, uint32_t,
                                   uint32_t, uint16_t) override {
        m_steps.Add("succeeded");
    }
    void OnSessionReconnectFailed() override { m_steps.Add("failed"); }

private:
    Steps& m_steps;
};

// The schedule the rules give for a budget T: N = 1 attempt below 20000 ms, else T / 10000;
// each attempt lasts P = T / N and repeats its request every P / 5 ms (P below 5000 ms) or
// 1000 ms; 5000 ms pass between attempts; the reconnector gives up once T has passed at the
// end of an attempt or of a pause.
std::vector<std::pair<std::string, uint32_t>> Schedule(uint32_t budget) {
    const uint32_t attempts = budget < 20000 ? 1 : budget / 10000;
    const uint32_t per = budget / attempts;
    const uint32_t wait = per < 5000 ? per / 5 : 1000;
    std::vector<std::pair<std::string, uint32_t>> s;
    uint32_t t = 0;
    for (;;) {
        s.emplace_back("create", t);
        for (uint32_t at = t; at < t + per; at += wait) s.emplace_back("send", at);
        t += per;
        s.emplace_back("close", t);
        if (t >= budget) break;
        t += 5000;
        if (t >= budget) break;
    }
    s.emplace_back("failed", t);
    return s;
}

TEST(ReconnectorScheduleTest, AttemptsRequestsPausesAndGivingUpFollowTheBudget) {
    for (uint32_t budget : {45000u, 15000u, 4000u}) {
        SCOPED_TRACE(budget);
        Steps steps;
        SilentNetwork net(steps);
        LayerConfig layer(net);
        Reporter reporter(steps);

        WBASELIB::TestClock::Install(true);
        const uint32_t base = WBASELIB::GetTickCount();
        const auto expected = Schedule(budget);
        {
            CSessionReconnector reconnector;
            ASSERT_TRUE(reconnector.Init(&layer.cfg, &reporter));
            zmsession::SessionServerAddr server;
            server.dwIP = 0x0100007F;
            server.wPort = 9000;
            server.wAddrType = zmsession::SESSION_ADDRTYPE_UDP;
            ASSERT_TRUE(reconnector.Start(nullptr, server, SESSIONTYPE_1, 9, 4242, 777, 3, 0, 0xFFFF, budget, 0,
                                          false));
            // The clock moves only to the next step's time, once everything due before it has
            // happened and the thread sleeps in its next timed wait: nothing runs between a step
            // and that wait that could sleep, so a thread seen asleep after the step has read the
            // clock its wait counts from. Moved earlier, the wait would start from the moved
            // reading and its step would never come on a clock that then stands.
            const std::chrono::milliseconds bound(30000);  // generous: the host may be busy
            uint32_t now = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                const uint32_t at = expected[i].second;
                if (at > now) {
                    ASSERT_TRUE(zmtest::WaitUntilAsleep(steps.worker, bound)) << "before step " << i;
                    WBASELIB::TestClock::Advance(at - now);
                    now = at;
                }
                ASSERT_TRUE(zmtest::WaitUntil([&] { return steps.All().size() > i; }, bound)) << "step " << i;
            }
            // Nothing follows the final report.
            ASSERT_TRUE(zmtest::WaitUntil([&] { return reconnector.HasEnded(); }, bound));
        }
        WBASELIB::TestClock::Uninstall();
        std::vector<std::pair<std::string, uint32_t>> seen;
        for (auto& [what, tick] : steps.All()) seen.emplace_back(what, tick - base);
        EXPECT_EQ(seen, expected);
    }
}

}  // namespace
