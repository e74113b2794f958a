#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "platform/foundation/DarwinNotifyCenter.h"
#include "tests/support/TestSupport.h"

namespace {

using zmvnc::VncClientSocketManager;

std::string Header(uint8_t byte0, uint8_t kind, uint64_t length) {
    std::string h(16, '\0');
    h[0] = static_cast<char>(byte0);
    h[1] = 1;
    h[2] = static_cast<char>(kind);
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<char>(length >> (8 * i));
    return h;
}

std::string Payload(uint32_t angle, const std::string& h264) {
    std::string p(4, '\0');
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(angle >> (8 * i));
    return p + h264;
}

struct Frame {
    uint32_t angle;
    std::string h264;
    bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Frame& f) { return os << "{" << f.angle << ", " << f.h264.size() << " bytes}"; }

class BroadcastLink : public testing::Test {
protected:
    void SetUp() override {
        setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
        setenv("ZM_NOTIFY_DIR", (m_dir.str() + "/n").c_str(), 1);
        m_manager = VncClientSocketManager::instance();
        m_manager->initSocket();
        ASSERT_NE(m_manager->listeningPort(), 0);
        m_manager->setCallBack([this](uint32_t angle, const std::vector<uint8_t>& h264) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back({angle, std::string(h264.begin(), h264.end())});
        });
    }
    void TearDown() override {
        VncClientSocketManager::instance()->destory();
        m_manager.reset();
        unsetenv("ZM_BROADCAST_PORT");
        unsetenv("ZM_NOTIFY_DIR");
    }
    std::vector<Frame> frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    void clearFrames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.clear();
    }
    std::unique_ptr<zmtest::RawConn> connect(size_t expected) {
        auto conn = zmtest::RawConn::Connect(m_manager->listeningPort());
        EXPECT_TRUE(conn);
        EXPECT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == expected; }));
        return conn;
    }

    zmtest::TempDir m_dir;
    std::shared_ptr<VncClientSocketManager> m_manager;
    std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

TEST_F(BroadcastLink, FramesAreCutFromTheStreamHoweverItIsSplit) {
    const std::string h264A = std::string("\0\0\0\1\x67\x42\0\0\0\1\x68\xce\0\0\0\1\x65", 17) + std::string(300, 'a');
    const std::string payA = Payload(90, h264A);
    // A 16-byte payload that begins like a frame header.
    const std::string payB = std::string("\1\1\1\0", 4) + std::string("\0\0\0\1\x41", 5) + std::string(7, 'b');
    ASSERT_EQ(payB.size(), 16u);
    const std::string hdrA = Header(1, 1, payA.size()), hdrB = Header(1, 1, payB.size());
    const std::vector<Frame> expected = {{90, h264A}, {0x010101, payB.substr(4)}};

    auto bytewise = [](const std::string& s) {
        std::vector<std::string> out;
        for (char c : s) out.emplace_back(1, c);
        return out;
    };
    auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<std::string> writes;
    } cases[] = {
        {"each whole", {hdrA, payA, hdrB, payB}},
        {"header split 7 + 9", {hdrA.substr(0, 7), hdrA.substr(7), payA, hdrB.substr(0, 7), hdrB.substr(7), payB}},
        {"both in one read", {hdrA + payA + hdrB + payB}},
        {"payload byte by byte", join({{hdrA}, bytewise(payA), {hdrB}, bytewise(payB)})},
        {"16-byte payload chunk starting 01 01 01", {hdrA + payA + hdrB, payB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearFrames();
        auto conn = connect(1);
        for (const std::string& w : c.writes) ASSERT_TRUE(conn->Write(w));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return frames().size() >= 2; }));
        EXPECT_EQ(frames(), expected);
        conn->Close();
        ASSERT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == 0; }));
    }
}

TEST_F(BroadcastLink, ShortPayloadsAndLostConnectionsDropOnlyTheirFrame) {
    const std::string good = Header(1, 1, 6) + Payload(180, "xy");
    // A 3-byte payload, an empty one and states without a state callback are passed over.
    auto conn = connect(1);
    ASSERT_TRUE(conn->Write(Header(1, 1, 3) + "abc" + Header(1, 1, 0) + Header(1, 0, 0) + Header(1, 2, 0) + good));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !frames().empty(); }));
    EXPECT_EQ(frames(), (std::vector<Frame>{{180, "xy"}}));

    // Closed mid-frame: that frame is lost, the next connection starts clean.
    ASSERT_TRUE(conn->Write(Header(1, 1, 100) + Payload(90, "partial")));
    conn->Close();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == 0; }));
    auto next = connect(1);
    ASSERT_TRUE(next->Write(good));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frames().size() >= 2; }));
    EXPECT_EQ(frames(), (std::vector<Frame>{{180, "xy"}, {180, "xy"}}));
}

// The extension's last frame and its close arrive while the frame before is still being
// handed on: the last frame reaches callBack all the same.
TEST_F(BroadcastLink, TheLastFrameBeforeTheExtensionClosesIsNotLost) {
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool inFirst = false, release = false;
    m_manager->setCallBack([&](uint32_t angle, const std::vector<uint8_t>& h264) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back({angle, std::string(h264.begin(), h264.end())});
        }
        std::unique_lock<std::mutex> lock(gateMutex);
        if (angle != 0) return;
        inFirst = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return release; });
    });
    auto conn = connect(1);
    ASSERT_TRUE(conn->Write(Header(1, 1, 6) + Payload(0, "f1")));
    {
        std::unique_lock<std::mutex> lock(gateMutex);
        ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(5), [&] { return inFirst; }));
    }
    ASSERT_TRUE(conn->Write(Header(1, 1, 6) + Payload(90, "f2")));
    ::shutdown(conn->fd(), SHUT_WR);
    bool closed = conn->WaitClosed();  // the app's end has seen the close
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        release = true;
    }
    gateChanged.notify_all();
    ASSERT_TRUE(closed);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == 0; }));
    EXPECT_EQ(frames(), (std::vector<Frame>{{0, "f1"}, {90, "f2"}}));
}

TEST_F(BroadcastLink, BadHeadersCloseTheirConnection) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"byte 0 not 1", Header(2, 1, 6) + Payload(0, "xy")},
        {"unknown kind", Header(1, 7, 0)},
        {"length 2^64 - 1", Header(1, 1, ~0ull)},
        {"over 16 MiB", Header(1, 1, VncClientSocketManager::kMaxPayload + 1)},
        {"state with a payload", Header(1, 0, 4) + "abcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto conn = connect(1);
        ASSERT_TRUE(conn->Write(c.bytes));
        EXPECT_TRUE(conn->WaitClosed());
        ASSERT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == 0; }));
    }
    EXPECT_TRUE(frames().empty());
}

TEST_F(BroadcastLink, FinishedStateWithAStateCallbackEndsTheManager) {
    std::mutex mutex;
    std::vector<int> states;
    m_manager->setShareScreenCallBack([&](int state) {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
    });
    auto conn = connect(1);
    ASSERT_TRUE(conn->Write(Header(1, 0, 0) + Header(1, 2, 0)));
    EXPECT_TRUE(conn->WaitClosed());
    EXPECT_TRUE(zmtest::WaitUntil([&] { return VncClientSocketManager::instance() != m_manager; }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(states, (std::vector<int>{0, 2}));
    EXPECT_EQ(m_manager->listeningPort(), 0);
}

TEST_F(BroadcastLink, CommandsGoToTheConnectionAcceptedLast) {
    auto first = connect(1);
    auto second = connect(2);
    m_manager->forceInsertKeyframe();
    m_manager->updateFrameRate(15, 30);
    const std::string keyframe = std::string("\1\1\4", 3) + std::string(13, '\0');
    const std::string rate = std::string("\x0f", 1) + std::string(7, '\0') + "\x1e" + std::string(7, '\0');
    EXPECT_EQ(second->ReadExact(32), keyframe + rate);

    // The earlier ones never reached the first connection: what it reads first comes after.
    second->Close();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == 1; }));
    m_manager->updateFrameRate(1, -1);
    EXPECT_EQ(first->ReadExact(16), std::string("\1", 1) + std::string(7, '\0') + std::string(8, '\xff'));
}

TEST_F(BroadcastLink, StopShareScreenAsksTheExtensionAndLeavesAFreshManager) {
    std::atomic<bool> heard{false};
    int token = 0;
    ASSERT_TRUE(zmplatform::DarwinNotifyCenter::shared().addObserver(&token, "stopBroadcast",
                                                                     [&](const std::string&) { heard = true; }));
    auto conn = connect(1);
    m_manager->stopShareScreen();
    EXPECT_TRUE(zmtest::WaitUntil([&] { return heard.load(); }));
    EXPECT_TRUE(conn->WaitClosed());
    zmplatform::DarwinNotifyCenter::shared().removeObserver(&token, "stopBroadcast");

    auto fresh = VncClientSocketManager::instance();
    EXPECT_NE(fresh.get(), m_manager.get());
    EXPECT_EQ(fresh->listeningPort(), 0);
    fresh->forceInsertKeyframe();  // no connection: nothing, no fault
    fresh->updateFrameRate(15, 30);
    EXPECT_EQ(fresh->connectionCount(), 0u);
}

TEST_F(BroadcastLink, CommandsRacingFramesAndTeardownStayWhole) {
    auto conn = connect(1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&, t] {
            while (!stop) {
                if (t == 0) m_manager->forceInsertKeyframe();
                else m_manager->updateFrameRate(15, 30);
            }
        });
    }
    const std::string frame = Header(1, 1, 6) + Payload(90, "xy");
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(conn->Write(frame));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frames().size() == 50; }));
    m_manager->stopShareScreen();
    stop = true;
    for (auto& th : senders) th.join();
    // Every message that went out is one of the two whole 16-byte messages.
    const std::string keyframe = std::string("\1\1\4", 3) + std::string(13, '\0');
    const std::string rate = std::string("\x0f", 1) + std::string(7, '\0') + "\x1e" + std::string(7, '\0');
    std::string got;
    while (true) {
        std::string more = conn->ReadSome(65536, std::chrono::milliseconds(5000));
        if (more.empty()) break;
        got += more;
    }
    ASSERT_EQ(got.size() % 16, 0u);
    for (size_t at = 0; at < got.size(); at += 16) {
        std::string message = got.substr(at, 16);
        ASSERT_TRUE(message == keyframe || message == rate) << at;
    }
}

TEST_F(BroadcastLink, OneLoopbackListenerThatNeverDialsItself) {
    uint16_t port = m_manager->listeningPort();
    m_manager->initSocket();
    EXPECT_EQ(m_manager->listeningPort(), port);

    // A lost connection is let go, and the manager opens none to its own port.
    auto conn = connect(1);
    conn->Reset();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return m_manager->connectionCount() == 0; }));
    auto next = connect(1);
    EXPECT_EQ(m_manager->connectionCount(), 1u);

    // Not reachable on this machine's other addresses.
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        auto address = *reinterpret_cast<sockaddr_in*>(a->ifa_addr);
        if ((ntohl(address.sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        EXPECT_FALSE(zmtest::RawConn::Connect(port, text)) << text;
    }
    freeifaddrs(list);
}

}  // namespace
