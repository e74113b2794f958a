// One session reached by every thread that reaches it in the session manager at once: sends
// from application threads, the KCP update thread, timer expiries, received datagrams,
// parameter and user-data calls, and the application's close while sends go on. Bounded: a
// deadlock ends the program with a message instead of stalling the suite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "peers/sessionserver/HangGuard.h"
#include "SessionHarness.h"

using namespace sesstest;

namespace {

// Sessions of type 0 and 2 accepted over UDP run KCP: the type-0 one takes the ack-buffer
// rule for flow control, so its sends take both of the session's inner locks.
TEST(SessionConcurrencyTest, KcpSessionTakesSendsUpdatesTimersInputAndCloseAtOnce) {
    for (uint8_t type : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(type));
        FakeSocketLayer net;
        net.sendResult = WNET_ERR_FAILED;  // nothing kept: the packets' contents do not matter here
        LayerConfig layer(net);
        zmsession::SessionConfig& cfg = layer.cfg;
        FakeTimerManager& timers = layer.timers;
        App app;
        WBASELIB::TestClock::Install(false);
        CWSession session;
        session.SetSessionID(kLocal);
        WBASE_NOTIFY none{};
        ASSERT_TRUE(session.Init(&cfg, &app.queue, none, none, none));
        ASSERT_TRUE(session.Accept(kPeer, 3, type, 0, &app.notify, false, kSock, kRemoteIP, 5000, kRemoteIP,
                                   kRemotePort, 1));
        ASSERT_TRUE(session.RunsKcp());
        const uint32_t heartbeat = timers.Heartbeat().id(), check = timers.Check().id();

        std::atomic<bool> stop{false};
        std::atomic<int> accepted{0}, refused{0}, readies{0};
        std::atomic<uint32_t> rounds{0};
        std::vector<std::thread> threads;
        {
            zmpeer::HangGuard guard(std::chrono::seconds(60), "a KCP session under concurrent calls");
            const std::string payload(100, 'p');
            for (int i = 0; i < 2; ++i)
                threads.emplace_back([&] {
                    while (!stop) {
                        HRESULT hr = session.Send(reinterpret_cast<const uint8_t*>(payload.data()), 100);
                        if (hr == S_OK) ++accepted;
                        if (hr == E_PENDING) ++refused;
                    }
                });
            // The KCP update thread, every update due. The clock moves one step for each round of
            // heartbeats and acknowledgements the working thread delivered: however seldom that
            // thread runs, the peer never looks silent and the first data never late, so the
            // session stays open (and takes sends) until the test closes it.
            threads.emplace_back([&] {
                for (uint32_t seen = 0; !stop;) {
                    if (const uint32_t r = rounds.load(); r != seen) {
                        seen = r;
                        WBASELIB::TestClock::Advance(10);
                    }
                    session.KcpUpdate();
                }
            });
            threads.emplace_back([&] {  // the manager thread's timers
                while (!stop) {
                    session.OnTimer(heartbeat);
                    session.OnTimer(check);
                }
            });
            threads.emplace_back([&] {  // the working thread: heartbeats and acknowledgements
                for (uint32_t una = 1; !stop; una += 16) {
                    RecvEvent hb(Control(SESSION_PACKET_HEARTBEAT, kLocal), kSock, false, kRemoteIP, kRemotePort);
                    RecvEvent ack(KcpAck(kLocal, type, una), kSock, false, kRemoteIP, kRemotePort);
                    bool free = true;
                    session.OnUdpRecvComplete(kSock, &hb.ev, &free);
                    session.OnUdpRecvComplete(kSock, &ack.ev, &free);
                    ++rounds;
                }
            });
            threads.emplace_back([&] {  // the application: its own calls, and its queue
                const int32_t limit = 64 * 1024;
                while (!stop) {
                    SESSIONINFO info;
                    session.GetSessionInfo(&info);
                    session.SetUserData(1, 2);
                    session.SetSessionParam(SESSION_PARAM_ACK_BUFFER_LIMIT, reinterpret_cast<const char*>(&limit), 4);
                    while (SESSION_EVENT2* e = app.queue.Pop()) {
                        if (e->nEvent == SESSION_EVENT_SENDREADY) ++readies;
                        cfg.FreeEvent(e);
                    }
                }
            });
            // At least 400 ms of everything at once, and on a loaded machine until the senders
            // and the working thread have had their turn (bounded: it ends early on success).
            const auto start = std::chrono::steady_clock::now();
            const auto ran = [&] { return std::chrono::steady_clock::now() - start; };
            while (ran() < std::chrono::seconds(30) &&
                   (ran() < std::chrono::milliseconds(400) || accepted == 0 || rounds == 0))
                WBASELIB::Sleep(5);
            EXPECT_TRUE(session.PreClose());  // not reliable TCP: closed at once, sends go on failing
            WBASELIB::Sleep(50);
            stop = true;
            for (auto& t : threads) t.join();
        }
        EXPECT_GT(accepted.load(), 0);
        EXPECT_EQ(session.Send(reinterpret_cast<const uint8_t*>("x"), 1), E_FAIL);
        EXPECT_EQ(session.GetState(), SESSION_STATE_CLOSED);
        session.Close();
        WBASELIB::TestClock::Uninstall();
    }
}

}  // namespace
