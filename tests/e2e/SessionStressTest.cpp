// Sessions of every type over every transport between two session managers (and a type-0
// session over KCP with a client written from the wire format), each sent on by several
// threads from both ends at once, while the KCP update thread runs, heartbeats go on a
// driven clock, another thread keeps making and closing sessions, and the application reads
// and sets its sessions' state. Bounded: a hang ends the program. Nothing may be lost,
// doubled or reordered on the reliable sessions, and nothing damaged on the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "peers/sessionserver/HangGuard.h"
#include "peers/sessionserver/KcpSessionClient.h"
#include "peers/sessionserver/SessionServer.h"
#include "SessionTestParts.h"
#include "support/TestSupport.h"

using namespace zmpeer;
using namespace e2e;
using std::chrono::milliseconds;

namespace {

constexpr uint16_t kApp = 700;
constexpr int kPerSender = 2000;
// How much faster than real time the clock runs. A heartbeat unanswered for 15 s of it
// declares the transport dead, and a TCP session of type 1 or 2 loses what was in flight:
// the sanitizers slow every thread down too much to run it faster.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kClockSpeed = 1;
#else
constexpr uint32_t kClockSpeed = 2;
#endif

std::vector<std::string> WithTag(const std::vector<std::string>& got, char tag) {
    std::vector<std::string> out;
    for (const std::string& m : got)
        if (!m.empty() && m[0] == tag) out.push_back(m);
    return out;
}

struct Pair {
    const char* proto = "";
    SESSIONTYPE type = SESSIONTYPE_0;
    bool reliable = false;
    uint16_t c = 0, s = 0;
    std::vector<char> clientTags, serverTags;
};

TEST(SessionStressTest, ManySendersOnEveryPairWhileUpdatesHeartbeatsAndClosesRun) {
    SessionStack stack;
    ASSERT_TRUE(stack.Ok());
    Recorder serverSeen, clientSeen;
    SessionServer server(stack, [&](const SessionEvent& e) { serverSeen(e); });
    SessionEndpoint client(stack, [&](const SessionEvent& e) { clientSeen(e); });
    ASSERT_TRUE(server.Start(kApp, 0));
    ASSERT_TRUE(client.Start());
    WBASELIB::TestClock::Install(false);

    size_t known = 0;
    auto newAccepted = [&]() -> uint16_t { return serverSeen.WaitAccepted(known++); };
    const Pair kinds[] = {{"TCP", SESSIONTYPE_0, true, 0, 0, {}, {}},  {"TCP", SESSIONTYPE_1, true, 0, 0, {}, {}},
                          {"TCP", SESSIONTYPE_2, true, 0, 0, {}, {}},  {"UDP", SESSIONTYPE_1, false, 0, 0, {}, {}},
                          {"KCP", SESSIONTYPE_2, true, 0, 0, {}, {}}};
    std::vector<Pair> pairs(std::begin(kinds), std::end(kinds));
    char tag = 'A';
    for (Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.proto) + " type " + std::to_string(int(p.type)));
        p.c = client.Connect(server.AddrLink(p.proto), p.type, kApp);
        ASSERT_NE(p.c, 0);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return clientSeen.HasEvent(p.c, SESSION_EVENT_CREATED); }));
        // The first message makes the server's side over UDP.
        ASSERT_TRUE(SendAll(client, clientSeen, p.c, 0, 1, '*'));
        p.s = newAccepted();
        ASSERT_NE(p.s, 0);
        p.clientTags = {tag, char(tag + 1)};
        p.serverTags = {char(tag + 2), char(tag + 3)};
        tag = char(tag + 4);
    }
    KcpSessionClient raw(server.UdpPort(), kApp);
    ASSERT_TRUE(raw.Connect());
    const uint16_t rawServer = newAccepted();
    ASSERT_NE(rawServer, 0);
    const std::vector<char> rawServerTags = {char(tag), char(tag + 1)};
    const char rawTag = char(tag + 2);

    std::atomic<bool> stop{false};
    std::atomic<int> churned{0};
    std::vector<std::thread> senders, helpers;
    {
        HangGuard guard(std::chrono::seconds(240), "the session stress test");
        for (Pair& p : pairs) {
            for (char t : p.clientTags)
                senders.emplace_back([&, t] { EXPECT_TRUE(SendAll(client, clientSeen, p.c, 0, kPerSender, t)); });
            for (char t : p.serverTags)
                senders.emplace_back([&, t] { EXPECT_TRUE(SendAll(server, serverSeen, p.s, 0, kPerSender, t)); });
        }
        for (char t : rawServerTags)
            senders.emplace_back([&, t] { EXPECT_TRUE(SendAll(server, serverSeen, rawServer, 0, kPerSender, t)); });
        senders.emplace_back([&] {
            for (int i = 0; i < kPerSender; ++i)
                while (!raw.Send(Message(i, rawTag))) WBASELIB::Sleep(1);
        });
        const uint32_t started = WBASELIB::GetTickCount();
        helpers.emplace_back([&] {  // heartbeats every 5 s of the clock
            while (!stop) {
                WBASELIB::TestClock::Advance((kClockSpeed - 1) * 10);
                WBASELIB::Sleep(10);
            }
        });
        helpers.emplace_back([&] {  // sessions made and closed beside the others
            const char* links[] = {"TCP", "UDP", "KCP"};
            for (int i = 0; !stop; ++i) {
                const uint16_t c = client.Connect(server.AddrLink(links[i % 3]), SESSIONTYPE_1, kApp);
                if (c && i % 2) {
                    zmtest::WaitUntil([&] { return clientSeen.HasEvent(c, SESSION_EVENT_CREATED); }, milliseconds(500));
                    client.Send(c, "churn");
                }
                if (c) client.Close(c);
                ++churned;
                WBASELIB::Sleep(5);
            }
        });
        helpers.emplace_back([&] {  // the server closes what the churn left it
            while (!stop) {
                for (uint16_t id : serverSeen.Accepted()) {
                    bool stressed = id == rawServer;
                    for (const Pair& p : pairs) stressed |= id == p.s;
                    if (!stressed) server.Close(id);
                }
                WBASELIB::Sleep(20);
            }
        });
        helpers.emplace_back([&] {  // the application reads and sets its sessions' state
            for (uint64_t n = 0; !stop; ++n)
                for (const Pair& p : pairs) {
                    SESSIONINFO info;
                    client.Manager().GetSessionInfo(p.c, &info);
                    client.Manager().SetUserData(p.c, n, n);
                    server.Manager().GetSessionInfo(p.s, &info);
                    WBASELIB::Sleep(1);
                }
        });
        for (auto& t : senders) t.join();
        for (const Pair& p : pairs) {
            if (!p.reliable) continue;
            EXPECT_TRUE(AllArrive(serverSeen, p.s, 1 + kPerSender * p.clientTags.size()));
            EXPECT_TRUE(AllArrive(clientSeen, p.c, kPerSender * p.serverTags.size()));
        }
        EXPECT_TRUE(zmtest::WaitUntil([&] { return raw.ReceivedCount() >= 2 * size_t(kPerSender); }, milliseconds(60000)));
        EXPECT_TRUE(AllArrive(serverSeen, rawServer, kPerSender));
        // Closes and heartbeats go on for a few periods at least.
        zmtest::WaitUntil([&] { return WBASELIB::GetTickCount() - started >= 16000; }, milliseconds(30000));
        stop = true;
        for (auto& t : helpers) t.join();
    }
    EXPECT_GT(churned.load(), 0);

    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.proto) + " type " + std::to_string(int(p.type)));
        for (char t : p.clientTags) {
            if (p.reliable)
                EXPECT_TRUE(AllInOrder(WithTag(serverSeen.Data(p.s), t), kPerSender, t));
            else
                EXPECT_TRUE(IntactOnce(serverSeen.Data(p.s), t));
        }
        for (char t : p.serverTags) {
            if (p.reliable)
                EXPECT_TRUE(AllInOrder(WithTag(clientSeen.Data(p.c), t), kPerSender, t));
            else
                EXPECT_TRUE(IntactOnce(clientSeen.Data(p.c), t));
        }
        // Nothing was lost under the load either: no transport was declared dead.
        EXPECT_EQ(clientSeen.StateEvents(p.c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
    }
    for (char t : rawServerTags) EXPECT_TRUE(AllInOrder(WithTag(raw.Received(), t), kPerSender, t));
    EXPECT_TRUE(AllInOrder(WithTag(serverSeen.Data(rawServer), rawTag), kPerSender, rawTag));

    client.Stop();
    server.Stop();
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
