#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/net/AsyncSocket.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::AsyncSocket;

struct Recorder : zmplatform::AsyncSocketDelegate {
    std::mutex mutex;
    std::atomic<int> connected{0}, written{0}, disconnected{0};
    std::vector<std::shared_ptr<AsyncSocket>> accepted;
    std::string read;
    void socketDidConnectToHost(AsyncSocket&, const std::string&, uint16_t) override { ++connected; }
    void socketDidWriteData(AsyncSocket&, long) override { ++written; }
    void socketDidDisconnect(AsyncSocket&, int) override { ++disconnected; }
    void socketDidAcceptNewSocket(AsyncSocket&, std::shared_ptr<AsyncSocket> s) override {
        std::lock_guard<std::mutex> lock(mutex);
        accepted.push_back(s);
        s->readDataWithTimeout(-1, 7);
    }
    void socketDidReadData(AsyncSocket& s, const std::vector<uint8_t>& data, long tag) override {
        EXPECT_EQ(tag, 7);
        std::lock_guard<std::mutex> lock(mutex);
        read.append(data.begin(), data.end());
        s.readDataWithTimeout(-1, tag);
    }
    std::string readSoFar() {
        std::lock_guard<std::mutex> lock(mutex);
        return read;
    }
};

TEST(AsyncSocketTest, WritesFromManyThreadsKeepEachThreadsOrder) {
    zmplatform::SerialQueue queue("async socket test");
    auto server = std::make_shared<Recorder>();
    auto listener = AsyncSocket::create(server, queue.queue());
    listener->setIPv6Enabled(false);
    ASSERT_TRUE(listener->acceptOnInterface("127.0.0.1", 0));
    auto client = std::make_shared<Recorder>();
    auto sock = AsyncSocket::create(client, queue.queue());
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", listener->localPort()));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return client->connected.load() == 1; }));

    constexpr int kThreads = 4, kEach = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                std::vector<uint8_t> record = {static_cast<uint8_t>(t), static_cast<uint8_t>(i >> 8),
                                               static_cast<uint8_t>(i), 0xAB};
                sock->writeData(std::move(record), -1, t);
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return server->readSoFar().size() == kThreads * kEach * 4; }));
    EXPECT_EQ(client->written.load(), kThreads * kEach);
    std::string bytes = server->readSoFar();
    int next[kThreads] = {};
    for (size_t at = 0; at < bytes.size(); at += 4) {
        int t = static_cast<uint8_t>(bytes[at]);
        ASSERT_LT(t, kThreads);
        ASSERT_EQ(static_cast<uint8_t>(bytes[at + 3]), 0xAB) << "a record torn at " << at;
        int i = static_cast<uint8_t>(bytes[at + 1]) << 8 | static_cast<uint8_t>(bytes[at + 2]);
        ASSERT_EQ(i, next[t]++) << "thread " << t;
    }
    sock->disconnect();
    listener->disconnect();
}

TEST(AsyncSocketTest, OnlyADelegateStillSetHearsTheDisconnect) {
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "cleared" : "kept");
        zmplatform::SerialQueue queue("async socket test");
        auto server = std::make_shared<Recorder>();
        auto listener = AsyncSocket::create(server, queue.queue());
        ASSERT_TRUE(listener->acceptOnInterface("127.0.0.1", 0));
        auto client = std::make_shared<Recorder>();
        auto sock = AsyncSocket::create(client, queue.queue());
        ASSERT_TRUE(sock->connectToHost("localhost", listener->localPort()));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return client->connected.load() == 1; }));
        if (clear) sock->setDelegate({});
        sock->disconnect();
        // Anything the disconnect queued for the delegate runs before this.
        ASSERT_TRUE(queue.sync([] {}));
        EXPECT_EQ(client->disconnected.load(), clear ? 0 : 1);
        // The accepted end hears the peer's close.
        EXPECT_TRUE(zmtest::WaitUntil([&] { return server->disconnected.load() == 1; }));
        listener->disconnect();
    }
}

TEST(AsyncSocketTest, RefusalsAreReported) {
    zmplatform::SerialQueue queue("async socket test");
    auto recorder = std::make_shared<Recorder>();
    struct Case {
        const char* name;
        std::string interface;
        bool ipv6;
    } cases[] = {{"IPv6 address with IPv6 off", "::1", false}, {"no address", "not-an-address", true}};
    for (const Case& c : cases) {
        auto sock = AsyncSocket::create(recorder, queue.queue());
        sock->setIPv6Enabled(c.ipv6);
        std::string error;
        EXPECT_FALSE(sock->acceptOnInterface(c.interface, 0, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // A port already taken.
    auto first = AsyncSocket::create(recorder, queue.queue());
    ASSERT_TRUE(first->acceptOnInterface("127.0.0.1", 0));
    auto second = AsyncSocket::create(recorder, queue.queue());
    std::string error;
    EXPECT_FALSE(second->acceptOnInterface("127.0.0.1", first->localPort(), &error));
    EXPECT_FALSE(error.empty());
    // A connection refused ends in a disconnect.
    uint16_t closed = zmtest::FreeTcpPort();
    auto sock = AsyncSocket::create(recorder, queue.queue());
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", closed));
    EXPECT_TRUE(zmtest::WaitUntil([&] { return recorder->disconnected.load() == 1; }));
    first->disconnect();
}

// The peer writes and closes while no read is requested (the reader is busy with the bytes
// before): what it wrote reaches the next read, and the disconnect comes after it.
TEST(AsyncSocketTest, BytesSentBeforeThePeersCloseReachTheNextRead) {
    struct Holder : zmplatform::AsyncSocketDelegate {
        std::mutex mutex;
        std::shared_ptr<AsyncSocket> accepted;
        std::string events;
        void socketDidAcceptNewSocket(AsyncSocket&, std::shared_ptr<AsyncSocket> s) override {
            std::lock_guard<std::mutex> lock(mutex);
            accepted = s;
        }
        void socketDidReadData(AsyncSocket&, const std::vector<uint8_t>& data, long) override {
            std::lock_guard<std::mutex> lock(mutex);
            events += "read " + std::string(data.begin(), data.end()) + ";";
        }
        void socketDidDisconnect(AsyncSocket&, int error) override {
            std::lock_guard<std::mutex> lock(mutex);
            events += "disconnect " + std::to_string(error) + ";";
        }
    };
    zmplatform::SerialQueue queue("async socket test");
    auto server = std::make_shared<Holder>();
    auto listener = AsyncSocket::create(server, queue.queue());
    ASSERT_TRUE(listener->acceptOnInterface("127.0.0.1", 0));
    auto peer = zmtest::RawConn::Connect(listener->localPort());
    ASSERT_TRUE(peer);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(server->mutex);
        return server->accepted != nullptr;
    }));
    ASSERT_TRUE(peer->Write("last words"));
    ::shutdown(peer->fd(), SHUT_WR);
    // The accepted end has seen the close once it closes its own side.
    ASSERT_TRUE(peer->WaitClosed());
    std::shared_ptr<AsyncSocket> accepted;
    {
        std::lock_guard<std::mutex> lock(server->mutex);
        accepted = server->accepted;
    }
    accepted->readDataWithTimeout(-1, 1);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(server->mutex);
        return server->events.find("disconnect") != std::string::npos;
    }));
    ASSERT_TRUE(queue.sync([] {}));
    std::lock_guard<std::mutex> lock(server->mutex);
    EXPECT_EQ(server->events, "read last words;disconnect 0;");
    listener->disconnect();
}

// Closing at the end of a stream: a queue of writes far beyond what the connection holds
// reaches the peer whole, even though the close was asked while the peer had read nothing; the
// peer then reads the end of the stream, what it sends meanwhile is discarded (no read, no
// reset), and the socket reports its close once, after the peer closed.
TEST(AsyncSocketTest, DisconnectAfterWritingSendsEveryQueuedByteAndClosesWhenThePeerDoes) {
    struct Client : zmplatform::AsyncSocketDelegate {
        std::mutex mutex;
        std::atomic<int> connected{0}, reads{0};
        std::vector<int> disconnects;
        void socketDidConnectToHost(AsyncSocket&, const std::string&, uint16_t) override { ++connected; }
        void socketDidReadData(AsyncSocket&, const std::vector<uint8_t>&, long) override { ++reads; }
        void socketDidDisconnect(AsyncSocket&, int error) override {
            std::lock_guard<std::mutex> lock(mutex);
            disconnects.push_back(error);
        }
        std::vector<int> seen() {
            std::lock_guard<std::mutex> lock(mutex);
            return disconnects;
        }
    };
    constexpr size_t kChunk = 128 * 1024, kChunks = 64;  // 8 MB: far more than the socket buffers
    std::promise<void> startReading, closePeer;
    std::shared_future<void> reading = startReading.get_future().share(), close = closePeer.get_future().share();
    std::promise<std::string> received;
    zmtest::RawTcpPeer peer(
        [&, reading, close](zmtest::RawConn& conn) {
            reading.wait();
            conn.Write(std::string(16, '\1'));  // a message of the app's, sent while the other end closes
            std::string all;
            for (;;) {
                std::string some = conn.ReadSome(65536, std::chrono::seconds(20));
                if (some.empty()) break;
                all += some;
            }
            received.set_value(std::move(all));
            close.wait();
        });
    // Whatever fails, the peer's script is let go before the peer is.
    struct LetGo {
        std::promise<void>* promises[2];
        ~LetGo() {
            for (auto* p : promises) {
                try {
                    p->set_value();
                } catch (const std::future_error&) {
                }
            }
        }
    } letGo{{&startReading, &closePeer}};
    zmplatform::SerialQueue queue("async socket test");
    auto client = std::make_shared<Client>();
    auto sock = AsyncSocket::create(client, queue.queue());
    ASSERT_TRUE(sock->connectToHost("127.0.0.1", peer.port()));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return client->connected.load() == 1; }));
    sock->readDataWithTimeout(-1, 0);
    std::string sent;
    for (size_t i = 0; i < kChunks; ++i) {
        std::vector<uint8_t> chunk(kChunk);
        for (size_t j = 0; j < kChunk; ++j) chunk[j] = static_cast<uint8_t>((i * 131 + j) % 251);
        sent.append(chunk.begin(), chunk.end());
        sock->writeData(std::move(chunk), -1, 0);
    }
    sock->disconnectAfterWriting();
    sock->writeData({1, 2, 3}, -1, 0);  // refused: the stream has ended
    startReading.set_value();
    auto got = received.get_future();
    ASSERT_EQ(got.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const std::string all = got.get();
    EXPECT_EQ(all.size(), sent.size());
    EXPECT_TRUE(all == sent) << "the bytes differ";
    // The peer has read the end of the stream; the socket waits for the peer's close.
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_TRUE(client->seen().empty());
    closePeer.set_value();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !client->seen().empty(); }));
    ASSERT_TRUE(queue.sync([] {}));
    EXPECT_EQ(client->seen(), std::vector<int>{0});
    EXPECT_EQ(client->reads.load(), 0);
    EXPECT_FALSE(sock->isConnected());
}

// The close after the writes meeting the other ways a connection ends: an immediate close from
// here (before or after), a second such close, the peer closing or resetting with writes still
// queued. Each ends the socket, reported once, and none waits on a peer that is gone.
TEST(AsyncSocketTest, DisconnectAfterWritingRacingTheOtherEndsReportsOneClose) {
    enum class Then { Disconnect, DisconnectFirst, Twice, PeerCloses, PeerResets };
    struct Case {
        const char* name;
        Then then;
    };
    const Case cases[] = {
        {"then disconnect", Then::Disconnect},
        {"disconnect first", Then::DisconnectFirst},
        {"asked twice, peer closes after reading", Then::Twice},
        {"peer closes without reading", Then::PeerCloses},
        {"peer resets without reading", Then::PeerResets},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> goPeer;
        std::shared_future<void> go = goPeer.get_future().share();
        const Then then = c.then;
        zmtest::RawTcpPeer peer([go, then](zmtest::RawConn& conn) {
            go.wait();
            if (then == Then::PeerResets) return conn.Reset();
            if (then == Then::PeerCloses) return conn.Close();
            while (!conn.ReadSome(65536, std::chrono::seconds(20)).empty()) {
            }
        });
        struct LetGo {
            std::promise<void>& p;
            ~LetGo() {
                try {
                    p.set_value();
                } catch (const std::future_error&) {
                }
            }
        } letGo{goPeer};
        zmplatform::SerialQueue queue("async socket test");
        auto client = std::make_shared<Recorder>();
        auto sock = AsyncSocket::create(client, queue.queue());
        ASSERT_TRUE(sock->connectToHost("127.0.0.1", peer.port()));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return client->connected.load() == 1; }));
        for (int i = 0; i < 32; ++i) sock->writeData(std::vector<uint8_t>(256 * 1024, uint8_t(i)), -1, 0);
        if (then == Then::DisconnectFirst) sock->disconnect();
        sock->disconnectAfterWriting();
        if (then == Then::Disconnect) sock->disconnect();
        if (then == Then::Twice) sock->disconnectAfterWriting();
        goPeer.set_value();
        ASSERT_TRUE(zmtest::WaitUntil([&] { return client->disconnected.load() >= 1; }, std::chrono::seconds(20)));
        // Whatever else was pending has been delivered by now.
        ASSERT_TRUE(zmtest::WaitUntil([&] { return queue.sync([] {}) && !sock->isConnected(); }));
        EXPECT_FALSE(zmtest::WaitUntil([&] { return client->disconnected.load() > 1; }, std::chrono::milliseconds(200)));
        EXPECT_EQ(client->disconnected.load(), 1);
        // Closed for good: nothing is taken any more.
        sock->writeData({1}, -1, 0);
        sock->disconnectAfterWriting();
        EXPECT_TRUE(queue.sync([] {}));
        EXPECT_EQ(client->disconnected.load(), 1);
    }
}

}  // namespace
