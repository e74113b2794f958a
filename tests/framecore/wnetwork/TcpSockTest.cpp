// TCP sockets of the socket layer on loopback: connecting, sending with its limits,
// receiving with one notification per batch, closing, and the bad-input answers.
#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "framecore/base/WTime.h"
#include "tests/framecore/wnetwork/TcpTestUtil.h"

using namespace WNET_NETWORK;
using namespace tcptest;
using namespace std::chrono_literals;

namespace {

// Waits until the bytes waiting in a socket's receive queue stop changing (50 ms unchanged).
bool WaitUntilSettled(int fd) {
    int last = -1, same = 0;
    return zmtest::WaitUntil([&] {
        int now = 0;
        ::ioctl(fd, FIONREAD, &now);
        same = now == last ? same + 1 : 0;
        last = now;
        std::this_thread::sleep_for(10ms);
        return same >= 5;
    });
}

class TcpSockTest : public ::testing::Test {
protected:
    // Connects a layer socket to the raw listener and accepts the other end.
    uint32_t ConnectPair(uint32_t timeoutMs, std::unique_ptr<zmtest::RawConn>* peer, uint64_t user = 0) {
        return ConnectPair(rec.Notify(), timeoutMs, peer, user);
    }
    uint32_t ConnectPair(WBASE_NOTIFY n, uint32_t timeoutMs, std::unique_ptr<zmtest::RawConn>* peer,
                         uint64_t user = 0) {
        uint32_t id = layer.tcp.Connect(Loopback(), listener.port(), timeoutMs, &n, user);
        if (id == 0) return 0;
        *peer = listener.Accept();
        return *peer ? id : 0;
    }
    // Notifications by callback to an owner of the test's own.
    template <class Owner>
    static WBASE_NOTIFY CallbackNotify(WBASE_NOTIFY_CALLBACK callback, uint32_t msgId,
                                       Owner* owner) {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = callback;
        n.nMsgID = msgId;
        n.dwUserData = reinterpret_cast<uint64_t>(owner);
        return n;
    }

    // A connection to `small` whose peer reads nothing, with a send queue limit of 1000 bytes
    // and a kernel send buffer of 4096, filled with 4000-byte pieces until a send is refused.
    // `sent` holds every byte the layer took. Use with ASSERT_NO_FATAL_FAILURE.
    void FillUntilRefused(RawListener& small, uint32_t* id, std::unique_ptr<zmtest::RawConn>* peer,
                          std::string* sent) {
        WBASE_NOTIFY n = rec.Notify();
        *id = layer.tcp.Connect(Loopback(), small.port(), 3000, &n, 0);
        ASSERT_NE(*id, 0u);
        *peer = small.Accept();
        ASSERT_NE(*peer, nullptr);
        int32_t v = 1000, len = 4;
        ASSERT_EQ(layer.tcp.SetParam(*id, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), WNET_OK);
        v = 4096;
        ASSERT_EQ(layer.tcp.SetParam(*id, WNET_PARAM_SO_SNDBUF, &v, &len), WNET_OK);
        uint32_t r = WNET_OK;
        for (int i = 0; i < 20000 && r == WNET_OK; ++i) {
            std::string chunk = Pattern(4000, sent->size());
            r = layer.tcp.Send(*id, chunk.data(), 4000, false);
            if (r == WNET_OK) *sent += chunk;
        }
        ASSERT_EQ(r, WNET_ERR_BUFFER_FULL);
    }

    // Declared first, destroyed last: work threads may notify until the layer stops.
    Recorder rec;
    Layer layer;
    RawListener listener;
};

TEST_F(TcpSockTest, AsynchronousConnectQueuesConnectedOnceWithBothEnds) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(0, &peer, 77);
    ASSERT_GE(id, WNET_TCP_SOCKID_BASE);
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CONNECTED, id));

    WNET_EVENT* ev = layer.tcp.PopupMsg(id, 0);
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->nEventType, WNET_EVENT_TCP_CONNECTED);
    EXPECT_EQ(ev->nSockID, id);
    EXPECT_EQ(ev->nRemoteIP, Loopback());
    EXPECT_EQ(ev->nRemotePort, listener.port());
    EXPECT_EQ(ev->nLocalIP, Loopback());
    EXPECT_NE(ev->nLocalPort, 0);
    EXPECT_EQ(ev->nUserData, 77u);
    EXPECT_EQ(ev->pData, nullptr);
    EXPECT_EQ(ev->pBuffer, nullptr);
    layer.tcp.FreeMsg(ev);

    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(layer.tcp.PopupMsg(id, 0), nullptr);
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_CONNECTED, id), 1u);
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

TEST_F(TcpSockTest, ConnectWithTimeOutReturnsAConnectedSocketAndQueuesNothing) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    // Usable at once: no connected event to wait for.
    char hello[] = "hello";
    EXPECT_EQ(layer.tcp.Send(id, hello, 5, false), WNET_OK);
    EXPECT_EQ(peer->ReadExact(5), std::optional<std::string>("hello"));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(layer.tcp.PopupMsg(id, 0), nullptr);
    EXPECT_EQ(rec.Count(), 0u);
}

TEST_F(TcpSockTest, ConnectToAClosedPortFails) {
    const uint16_t closed = zmtest::FreeTcpPort();
    WBASE_NOTIFY n = rec.Notify();
    // With a time-out the caller learns it at once.
    EXPECT_EQ(layer.tcp.Connect(Loopback(), closed, 2000, &n, 0), 0u);
    // Asynchronously, through a connect-failed event (or at once when the refusal is
    // already known when connect returns).
    uint32_t id = layer.tcp.Connect(Loopback(), closed, 0, &n, 0);
    if (id != 0) {
        ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CONNECT_FAILED, id));
        EXPECT_EQ(layer.Drain(id), std::vector<uint32_t>{WNET_EVENT_TCP_CONNECT_FAILED});
        EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
    }
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 0u);
}

TEST_F(TcpSockTest, ConnectRefusesMissingArguments) {
    WBASE_NOTIFY n = rec.Notify();
    struct Case {
        uint32_t ip;
        uint16_t port;
        WBASE_NOTIFY* notify;
    } cases[] = {{0, listener.port(), &n}, {Loopback(), 0, &n}, {Loopback(), listener.port(), nullptr}};
    for (const auto& c : cases) EXPECT_EQ(layer.tcp.Connect(c.ip, c.port, 1000, c.notify, 0), 0u);
    EXPECT_EQ(layer.tcp.GetOpenSockets(), 0u);
    EXPECT_EQ(listener.Accept(50ms), nullptr);
}

TEST_F(TcpSockTest, SendLengthLimitsAndNotConnected) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    std::string big = Pattern(65536);
    EXPECT_EQ(layer.tcp.Send(id, big.data(), 65536, false), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(layer.tcp.Send(id, big.data(), 0, false), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(layer.tcp.Send(id, big.data(), -1, false), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(layer.tcp.Send(id, nullptr, 10, false), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(layer.tcp.Send(id, big.data(), 65535, false), WNET_OK);
    EXPECT_EQ(peer->ReadExact(65535), std::optional<std::string>(big.substr(0, 65535)));

    // A socket still connecting refuses to send.
    RawListener full(0);
    auto first = zmtest::RawConn::Connect(full.port());  // fills the accept queue
    ASSERT_NE(first, nullptr);
    WBASE_NOTIFY n = rec.Notify();
    uint32_t pending = layer.tcp.Connect(Loopback(), full.port(), 0, &n, 0);
    ASSERT_NE(pending, 0u);
    EXPECT_EQ(layer.tcp.Send(pending, big.data(), 10, false), WNET_ERR_NOT_CONNECTED);
}

TEST_F(TcpSockTest, QueueLimitRefusesThenReportsSendCompleteOnceAndForcedSendsQueue) {
    RawListener small(4, 4096);
    uint32_t id = 0;
    std::unique_ptr<zmtest::RawConn> peer;
    std::string sent;
    // The peer does not read: fill the kernel buffers until the queue passes its limit.
    ASSERT_NO_FATAL_FAILURE(FillUntilRefused(small, &id, &peer, &sent));
    // Forced sends still queue. Queue far more than the kernel can still take (a late
    // acknowledgement or window update frees some of its space after the refusal), so the
    // queue stays over its limit until the peer reads. A completion for a queue that drained
    // before this point is not the one checked below.
    for (int i = 0; i < 16; ++i) {
        std::string chunk = Pattern(4000, sent.size());
        ASSERT_EQ(layer.tcp.Send(id, chunk.data(), 4000, true), WNET_OK);
        sent += chunk;
    }
    // The kernel may still take a little (the peer's buffer being compacted reopens its window
    // a crack, and a send buffer takes bytes before it is reported writable); a buffer that
    // leaves the queue then rightly reports a completion. Wait until nothing moves any more and
    // let a refused send push what still fits, so that the connection is stuck for the checks.
    ASSERT_TRUE(WaitUntilSettled(peer->fd()));
    {
        std::string probe = Pattern(500, 0);
        ASSERT_EQ(layer.tcp.Send(id, probe.data(), 500, false), WNET_ERR_BUFFER_FULL);
    }
    const size_t early = rec.Count(WNET_EVENT_TCP_SEND_COMPLETE, id);
    for (uint32_t kind : layer.Drain(id)) EXPECT_EQ(kind, WNET_EVENT_TCP_SEND_COMPLETE);
    // Refused again while stuck, but a forced send still queues.
    std::string chunk = Pattern(500, sent.size());
    EXPECT_EQ(layer.tcp.Send(id, chunk.data(), 500, false), WNET_ERR_BUFFER_FULL);
    EXPECT_EQ(layer.tcp.Send(id, chunk.data(), 500, true), WNET_OK);
    sent += chunk;
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_SEND_COMPLETE, id), early);

    // Once the peer reads, everything arrives in order and one completion is reported.
    auto got = peer->ReadExact(sent.size(), 10s);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == sent);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return rec.Count(WNET_EVENT_TCP_SEND_COMPLETE, id) > early; }, 20s));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(layer.Drain(id), std::vector<uint32_t>{WNET_EVENT_TCP_SEND_COMPLETE});
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_SEND_COMPLETE, id), early + 1);
}

TEST_F(TcpSockTest, ConnectedSocketsSendWithoutNagleDelay) {
    for (uint32_t timeoutMs : {uint32_t{0}, uint32_t{3000}, uint32_t{WNET_TIMEOUT_NONE}}) {
        std::unique_ptr<zmtest::RawConn> peer;
        uint32_t id = ConnectPair(timeoutMs, &peer);
        ASSERT_NE(id, 0u) << timeoutMs;
        EXPECT_EQ(NoDelayOfOtherEnd(*peer), 1) << "connect time-out " << timeoutMs;
        layer.tcp.Close(id);
    }
}

// A thread outside any send batch does not wait behind bytes another thread's batch holds
// back on the same socket: its send writes them, and its own, at once.
TEST_F(TcpSockTest, ASendOutsideABatchWritesWhatABatchHoldsOnTheSocket) {
    std::unique_ptr<zmtest::RawConn> peer;
    const uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    std::string held = Pattern(32, 0), direct = Pattern(32, 32);
    std::mutex m;
    std::condition_variable cv;
    bool queued = false, release = false;
    uint32_t heldResult = 0;
    std::thread holder([&] {
        TcpSendBatch batch;
        heldResult = layer.tcp.Send(id, held.data(), int32_t(held.size()), false);
        std::unique_lock<std::mutex> lk(m);
        queued = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });  // the batch stays open until the check is done
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return queued; });
    }
    const uint32_t before = layer.tcp.GetWriteCalls(id);
    EXPECT_EQ(layer.tcp.Send(id, direct.data(), int32_t(direct.size()), false), WNET_OK);
    // Without the write here, both would wait for the batch's end or the work thread's pass.
    const uint32_t calls = layer.tcp.GetWriteCalls(id) - before;
    {
        std::lock_guard<std::mutex> lk(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_EQ(heldResult, uint32_t(WNET_OK));
    EXPECT_GE(calls, 1u) << "the direct send left the batch's bytes waiting";
    auto got = peer->ReadExact(held.size() + direct.size(), 10s);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == held + direct);
    layer.tcp.Close(id);
}

// A burst of small messages queued behind a socket the kernel takes nothing more from leaves
// in a few write calls once the peer reads, not one call (and one segment) per message.
TEST_F(TcpSockTest, BurstQueuedBehindAFullSocketIsWrittenInFewCalls) {
    RawListener small(4, 4096);
    uint32_t id = 0;
    std::unique_ptr<zmtest::RawConn> peer;
    std::string sent;
    // The peer does not read: fill the kernel until the socket queues and refuses.
    ASSERT_NO_FATAL_FAILURE(FillUntilRefused(small, &id, &peer, &sent));
    ASSERT_TRUE(WaitUntilSettled(peer->fd()));
    // Under the limit again, so that the burst only queues.
    int32_t v = 262144, len = 4;
    ASSERT_EQ(layer.tcp.SetParam(id, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), WNET_OK);

    constexpr int kBurst = 200, kSmall = 32;
    const uint32_t before = layer.tcp.GetWriteCalls(id);
    for (int i = 0; i < kBurst; ++i) {
        std::string m = Pattern(kSmall, sent.size());
        ASSERT_EQ(layer.tcp.Send(id, m.data(), kSmall, false), WNET_OK);
        sent += m;
    }
    auto got = peer->ReadExact(sent.size(), 10s);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == sent);
    const uint32_t calls = layer.tcp.GetWriteCalls(id) - before;
    EXPECT_GE(calls, 1u);
    EXPECT_LE(calls, static_cast<uint32_t>(kBurst / 8)) << "write calls for the burst and the rest before it";
}

// A thread's send batch holds back the sends it makes on an idle socket and writes them
// together when it ends (the socket's work thread, waking meanwhile, may write what is queued
// by then); a close inside the batch writes them first. Either way the peer gets every byte
// once and in order.
TEST_F(TcpSockTest, SendBatchWritesItsSendsTogetherWhenItEndsOrTheSocketCloses) {
    for (const bool closeInside : {false, true}) {
        SCOPED_TRACE(closeInside ? "closed inside the batch" : "batch ended");
        std::unique_ptr<zmtest::RawConn> peer;
        const uint32_t id = ConnectPair(3000, &peer);
        ASSERT_NE(id, 0u);
        constexpr int kSends = 100, kSmall = 32;
        std::string sent;
        const uint32_t before = layer.tcp.GetWriteCalls(id);
        {
            TcpSendBatch batch;
            for (int i = 0; i < kSends; ++i) {
                TcpSendBatch nested;  // an inner batch's end writes nothing yet
                std::string m = Pattern(kSmall, sent.size());
                ASSERT_EQ(layer.tcp.Send(id, m.data(), kSmall, false), WNET_OK);
                sent += m;
            }
            if (closeInside) {
                ASSERT_EQ(layer.tcp.Close(id), WNET_OK);
            }
        }
        auto got = peer->ReadExact(sent.size(), 10s);
        ASSERT_TRUE(got.has_value());
        EXPECT_TRUE(*got == sent);
        if (closeInside) {
            EXPECT_TRUE(peer->WaitClosed(10s));
        } else {
            const uint32_t calls = layer.tcp.GetWriteCalls(id) - before;
            EXPECT_GE(calls, 1u);
            EXPECT_LE(calls, uint32_t(kSends / 10)) << "write calls for " << kSends << " sends in one batch";
            layer.tcp.Close(id);
        }
    }
}

// One thread sends in batches it opens and ends again and again, another sends on the same
// socket without one, a third closes the socket meanwhile: every message the layer took
// before the close reaches the peer whole, each thread's in the order it sent them.
TEST_F(TcpSockTest, BatchedAndDirectSendersOnOneSocketKeepEachMessageWholeAndInOrder) {
    for (const bool closeMidway : {false, true}) {
        SCOPED_TRACE(closeMidway ? "closed while both send" : "both finish");
        std::unique_ptr<zmtest::RawConn> peer;
        const uint32_t id = ConnectPair(3000, &peer);
        ASSERT_NE(id, 0u);
        int32_t v = 1 << 20, len = 4;
        ASSERT_EQ(layer.tcp.SetParam(id, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), WNET_OK);
        constexpr int kEach = 3000;
        constexpr size_t kRecord = 16;
        auto record = [](char who, int seq) {
            std::string r(kRecord, who);
            std::snprintf(&r[1], kRecord - 1, "%08d", seq);
            r[9] = who;
            return r;
        };
        std::atomic<int> taken[2] = {{0}, {0}};
        std::atomic<bool> stop{false};
        auto sender = [&](int who, bool batched) {
            for (int i = 0; i < kEach && !stop.load(); ++i) {
                std::optional<TcpSendBatch> batch;
                if (batched && i % 50 == 0) batch.emplace();
                std::string r = record(who ? 'B' : 'A', i);
                if (layer.tcp.Send(id, r.data(), int32_t(kRecord), true) != WNET_OK) return;
                taken[who].store(i + 1);
                if (batched && i % 50 == 49) batch.reset();
                if (batched && i % 7 == 0) std::this_thread::yield();
            }
        };
        // The batch of the last round ends with the sender's loop (std::optional in scope).
        std::thread a([&] {
            TcpSendBatch outer;
            sender(0, true);
        });
        std::thread b([&] { sender(1, false); });
        std::thread closer;
        if (closeMidway)
            closer = std::thread([&] {
                while (taken[0].load() + taken[1].load() < kEach) std::this_thread::yield();
                layer.tcp.Close(id);
                stop = true;
            });
        std::string stream;
        for (;;) {
            std::string more = peer->ReadSome(65536, 10s);
            if (more.empty()) break;
            stream += more;
            if (!closeMidway && stream.size() >= 2 * kEach * kRecord) break;
        }
        a.join();
        b.join();
        if (closer.joinable()) closer.join();
        ASSERT_EQ(stream.size() % kRecord, 0u);
        int next[2] = {0, 0};
        for (size_t at = 0; at < stream.size(); at += kRecord) {
            const std::string r = stream.substr(at, kRecord);
            const int who = r[0] == 'B' ? 1 : 0;
            ASSERT_EQ(r, record(who ? 'B' : 'A', next[who])) << "at byte " << at;
            ++next[who];
        }
        if (!closeMidway) {
            EXPECT_EQ(next[0], kEach);
            EXPECT_EQ(next[1], kEach);
            layer.tcp.Close(id);
        } else {
            // The close writes what a batch held: whatever either sender had handed over before
            // it is there, except what the other thread's open batch still holds is written too.
            EXPECT_GT(next[0] + next[1], 0);
        }
    }
}

// Messages of random sizes (1 byte to the largest) sent faster than a peer with a small
// window reads them in small random bites: the kernel takes part of a message, or parts of
// many queued together, at a time. Every byte arrives once and in order.
TEST_F(TcpSockTest, MessagesOfAnySizeThroughASmallWindowArriveOnceAndInOrder) {
    RawListener small(4, 4096);
    WBASE_NOTIFY n = rec.Notify();
    const uint32_t id = layer.tcp.Connect(Loopback(), small.port(), 3000, &n, 0);
    ASSERT_NE(id, 0u);
    std::unique_ptr<zmtest::RawConn> peer = small.Accept();
    ASSERT_NE(peer, nullptr);
    int32_t v = 4096, len = 4;
    ASSERT_EQ(layer.tcp.SetParam(id, WNET_PARAM_SO_SNDBUF, &v, &len), WNET_OK);

    std::mt19937 rng(28);
    std::vector<std::string> messages;
    size_t total = 0;
    for (int i = 0; i < 1500; ++i) {
        const uint32_t pick = rng() % 10;
        const size_t size = pick < 6 ? 1 + rng() % 64 : pick < 9 ? 1 + rng() % 8000 : 1 + rng() % kTcpMaxSendLength;
        std::string m(size, '\0');
        for (char& c : m) c = static_cast<char>(rng());
        total += size;
        messages.push_back(std::move(m));
    }
    std::string got;
    std::thread reader([&] {
        std::mt19937 bites(82);
        while (got.size() < total) {
            const std::string s = peer->ReadSome(1 + bites() % 3000, 10s);
            if (s.empty()) return;
            got += s;
        }
    });
    size_t taken = 0;
    for (const std::string& m : messages) {
        if (layer.tcp.Send(id, const_cast<char*>(m.data()), static_cast<int32_t>(m.size()), true) != WNET_OK) break;
        ++taken;
    }
    reader.join();
    ASSERT_EQ(taken, messages.size());
    std::string sent;
    for (const std::string& m : messages) sent += m;
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent) << "first difference at " << std::mismatch(got.begin(), got.end(), sent.begin()).first - got.begin();
}

TEST_F(TcpSockTest, SendsFromSeveralThreadsStayWhole) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    // Each message is 1000 copies of one letter; interleaving would mix letters.
    constexpr int kThreads = 4, kMessages = 200, kLen = 1000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string msg(kLen, static_cast<char>('a' + t));
            for (int i = 0; i < kMessages; ++i)
                if (layer.tcp.Send(id, msg.data(), kLen, true) != WNET_OK) ++failures;
        });
    }
    auto got = peer->ReadExact(static_cast<size_t>(kThreads) * kMessages * kLen, 10s);
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_TRUE(got.has_value());
    for (size_t off = 0; off < got->size(); off += kLen)
        ASSERT_GE(got->find_first_not_of((*got)[off], off), off + kLen) << "message at " << off << " is mixed";
}

TEST_F(TcpSockTest, DataEventsBeforeThePopCoalesceIntoOneNotification) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    // Each part waits in the queue as an event of its own before the next is written, and
    // nothing is popped until all three wait.
    uint32_t queued = 0;
    for (const char* part : {"one;", "two;", "three;"}) {
        ASSERT_TRUE(peer->Write(part));
        ++queued;
        ASSERT_TRUE(zmtest::WaitUntil([&] { return layer.tcp.GetQueuedEvents(id) >= queued; }, 30s)) << part;
    }
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data.size() == 14; }));
    EXPECT_EQ(data, "one;two;three;");
    EXPECT_EQ(rec.Count(WNET_EVENT_TCP_RECV_COMPLETE, id), 1u);

    // Drained: the next data notifies again, and the receive counters saw every event.
    ASSERT_TRUE(peer->Write("four"));
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, id, 2));
    data.clear();
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data == "four"; }));
    uint32_t sends, recvs, bytesOut, bytesIn;
    ASSERT_EQ(layer.tcp.GetNetworkStat(&sends, &recvs, &bytesOut, &bytesIn), WNET_OK);
    EXPECT_EQ(recvs, kinds.size());
    EXPECT_EQ(bytesIn, 18u);
    EXPECT_EQ(layer.tcp.GetNetworkStat(&sends, nullptr, &bytesOut, &bytesIn), WNET_ERR_FAILED);
}

// Data is announced once the read is over and the socket's locks are released: while the
// owner's notification runs, another thread may use the socket in every way (here the calls
// that take the event lock and the send lock), and the notification waits for it.
TEST_F(TcpSockTest, DataNotificationRunsWithTheSocketsLocksReleased) {
    struct Owner {
        std::mutex lock;
        std::condition_variable cv;
        bool notified = false;
        bool otherDone = false;
        bool waitedOut = false;
        static int Callback(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
            auto* self = reinterpret_cast<Owner*>(user);
            if (event != WNET_EVENT_TCP_RECV_COMPLETE) return 1;
            std::unique_lock<std::mutex> g(self->lock);
            if (self->notified) return 1;
            self->notified = true;
            self->cv.notify_all();
            // Bounded, so that a socket still holding a lock fails the test instead of hanging it.
            self->waitedOut = !self->cv.wait_for(g, 10s, [&] { return self->otherDone; });
            return 1;
        }
    } owner;
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(CallbackNotify(&Owner::Callback, 9, &owner), 3000, &peer);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(peer->Write("ping"));
    {
        std::unique_lock<std::mutex> g(owner.lock);
        ASSERT_TRUE(owner.cv.wait_for(g, 30s, [&] { return owner.notified; }));
    }
    // The notification is still running on the work thread.
    EXPECT_TRUE(layer.tcp.HasReceived(id));
    char pong[] = "pong";
    EXPECT_EQ(layer.tcp.Send(id, pong, 4, false), WNET_OK);
    Recorder other;
    WBASE_NOTIFY on = other.Notify();
    EXPECT_EQ(layer.tcp.SetNotify(id, &on), WNET_OK);
    {
        std::lock_guard<std::mutex> g(owner.lock);
        owner.otherDone = true;
    }
    owner.cv.notify_all();
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data == "ping"; }));
    EXPECT_EQ(peer->ReadExact(4).value_or(""), "pong");
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
    std::lock_guard<std::mutex> g(owner.lock);
    EXPECT_FALSE(owner.waitedOut);
}

TEST_F(TcpSockTest, UndeliveredNotificationIsRepeatedWithTheNextData) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    rec.SetDeliver(false);
    ASSERT_TRUE(peer->Write("a"));
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, id, 1));
    rec.SetDeliver(true);
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(peer->Write("b"));
    // The queue now holds two events, yet the owner is told again.
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, id, 2));
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data == "ab"; }));
}

TEST_F(TcpSockTest, SetNotifyWithPendingEventsNotifiesAtOnce) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(peer->Write("x"));
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_RECV_COMPLETE, id));
    Recorder other;
    WBASE_NOTIFY n = other.Notify();
    EXPECT_EQ(layer.tcp.SetNotify(id, &n), WNET_OK);
    EXPECT_EQ(other.Count(WNET_EVENT_TCP_RECV_COMPLETE, id), 1u);
    EXPECT_EQ(layer.tcp.SetNotify(id, nullptr), WNET_ERR_INVALID_PARAM);
    // Nothing may notify the local recorder once the test ends.
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

TEST_F(TcpSockTest, PeerCloseDeliversTheLastBytesThenClosed) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(peer->Write("bye"));
    peer->Close();
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return !kinds.empty() && kinds.back() == WNET_EVENT_TCP_CLOSED; }));
    EXPECT_EQ(data, "bye");
    EXPECT_EQ(kinds.front(), WNET_EVENT_TCP_RECV_COMPLETE);
    char x[] = "x";
    EXPECT_EQ(layer.tcp.Send(id, x, 1, false), WNET_ERR_NOT_CONNECTED);
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

// An owner that pops the close while the socket is still announcing it (its notification not
// yet returned) must find the socket already disconnected: its send is refused.
TEST_F(TcpSockTest, ASendRightAfterTheClosePopsIsRefused) {
    struct SlowOwner {
        std::mutex lock;
        std::condition_variable cv;
        bool closeSeen = false;
        bool ownerDone = false;
        static int Callback(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
            auto* self = reinterpret_cast<SlowOwner*>(user);
            if (event != WNET_EVENT_TCP_CLOSED) return 1;
            std::unique_lock<std::mutex> g(self->lock);
            self->closeSeen = true;
            self->cv.notify_all();
            // Holds the announcement until the owner has reacted (bounded, so a fault fails
            // the test instead of hanging it).
            self->cv.wait_for(g, 5s, [&] { return self->ownerDone; });
            return 1;
        }
    } owner;
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(CallbackNotify(&SlowOwner::Callback, 7, &owner), 3000, &peer);
    ASSERT_NE(id, 0u);
    peer->Close();
    {
        std::unique_lock<std::mutex> g(owner.lock);
        ASSERT_TRUE(owner.cv.wait_for(g, 30s, [&] { return owner.closeSeen; }));
    }
    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return !kinds.empty() && kinds.back() == WNET_EVENT_TCP_CLOSED; }));
    char x[] = "x";
    EXPECT_EQ(layer.tcp.Send(id, x, 1, false), WNET_ERR_NOT_CONNECTED);
    {
        std::lock_guard<std::mutex> g(owner.lock);
        owner.ownerDone = true;
    }
    owner.cv.notify_all();
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

TEST_F(TcpSockTest, PeerResetDuringASendGivesAnErrorAndAClose) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    std::string chunk = Pattern(60000);
    // Fill the buffers towards a peer that does not read, then the peer resets.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(layer.tcp.Send(id, chunk.data(), 60000, true), WNET_OK);
    peer->Reset();
    // Writing to the reset connection must neither succeed for ever nor raise SIGPIPE.
    uint32_t r = WNET_OK;
    for (int i = 0; i < 2000 && r == WNET_OK; ++i) {
        r = layer.tcp.Send(id, chunk.data(), 60000, true);
        if (r == WNET_OK) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(r == WNET_ERR_SOCKET || r == WNET_ERR_NOT_CONNECTED) << r;
    ASSERT_TRUE(rec.WaitFor(WNET_EVENT_TCP_CLOSED, id));
    EXPECT_EQ(layer.tcp.Close(id), WNET_OK);
}

TEST_F(TcpSockTest, UndrainedEventsStayBoundedAndNoBytesAreLost) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    // More than a full event queue of 8 KB reads.
    const size_t total = 12u << 20;
    const std::string stream = Pattern(total);
    std::thread writer([&] { peer->Write(stream); });

    // Nobody drains: the queue fills and reading stops instead of dropping data.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return layer.events.GetTotal() >= kTcpReadEventLimit; }, 60s));
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(layer.events.GetTotal(), kTcpEventQueueCapacity + 10);

    std::string data;
    std::vector<uint32_t> kinds;
    ASSERT_TRUE(layer.DrainUntil(id, kinds, data, [&] { return data.size() >= total; }, 60s));
    writer.join();
    EXPECT_EQ(data.size(), total);
    EXPECT_TRUE(data == stream);
}

TEST_F(TcpSockTest, ParametersCheckLengthAndId) {
    std::unique_ptr<zmtest::RawConn> peer;
    uint32_t id = ConnectPair(3000, &peer);
    ASSERT_NE(id, 0u);
    int32_t v = 0, len = 4;
    EXPECT_EQ(layer.tcp.GetParam(id, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), WNET_OK);
    EXPECT_EQ(v, 262144);
    EXPECT_EQ(layer.tcp.GetParam(id, WNET_PARAM_TIMEOUT, &v, &len), WNET_OK);
    EXPECT_EQ(v, 900000);
    v = 8192;
    EXPECT_EQ(layer.tcp.SetParam(id, WNET_PARAM_SO_RCVBUF, &v, &len), WNET_OK);
    EXPECT_EQ(layer.tcp.GetParam(id, WNET_PARAM_SO_RCVBUF, &v, &len), WNET_OK);
    EXPECT_GE(v, 8192);

    struct Case {
        int32_t param;
        int32_t length;
        bool nullValue;
        uint32_t result;
        int32_t lengthAfter;
    } cases[] = {
        {WNET_PARAM_SEND_BUFFER_SIZE, 2, false, WNET_ERR_FAILED, 4},
        {WNET_PARAM_TIMEOUT, 0, false, WNET_ERR_FAILED, 4},
        {WNET_PARAM_SEND_BUFFER_SIZE, 4, true, WNET_ERR_FAILED, 4},
        {WNET_PARAM_SO_SNDBUF, 3, false, WNET_ERR_FAILED, 4},
        {WNET_PARAM_RECV_BUFFER_SIZE, 4, false, WNET_ERR_UNSUPPORTED, 4},
        {WNET_PARAM_ACCEPT_TIMEOUT, 4, false, WNET_ERR_UNSUPPORTED, 4},
        {12345, 4, false, WNET_ERR_UNSUPPORTED, 4},
    };
    for (const auto& c : cases) {
        int32_t value = 5, l = c.length;
        EXPECT_EQ(layer.tcp.GetParam(id, c.param, c.nullValue ? nullptr : &value, &l), c.result) << c.param;
        EXPECT_EQ(l, c.lengthAfter) << c.param;
        l = c.length;
        EXPECT_EQ(layer.tcp.SetParam(id, c.param, c.nullValue ? nullptr : &value, &l), c.result) << c.param;
    }
    EXPECT_EQ(layer.tcp.GetParam(id, WNET_PARAM_TIMEOUT, &v, nullptr), WNET_ERR_FAILED);
    // The failed sets changed nothing.
    len = 4;
    EXPECT_EQ(layer.tcp.GetParam(id, WNET_PARAM_SEND_BUFFER_SIZE, &v, &len), WNET_OK);
    EXPECT_EQ(v, 262144);
}

}  // namespace
