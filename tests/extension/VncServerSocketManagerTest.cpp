#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "extension/ExtensionLog.h"
#include "extension/ServerEncoderH264.h"
#include "extension/VncServerSocketManager.h"
#include "framecore/base/WTime.h"
#include "platform/video/PlatformInfo.h"
#include "tests/extension/LinkTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using zmext::ServerEncoderH264;
using zmext::VncServerSocketManager;
using zmexttest::SmallSample;

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> Command(uint8_t code) {
    std::vector<uint8_t> unit(16, 0);
    unit[0] = unit[1] = 1;
    unit[2] = code;
    return unit;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void QuietLog(const char*) {}

class LinkTest : public testing::Test {
protected:
    void SetUp() override {
        zmext::setExtensionLogSink(&QuietLog);
        zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone);
        setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
        WBASELIB::TestClock::Install(true);
        encoder = ServerEncoderH264::create();
        manager = VncServerSocketManager::create(encoder);
    }
    void TearDown() override {
        manager->disconnectSocket();
        manager->destoryInstance();
        manager.reset();
        WBASELIB::TestClock::Uninstall();
        unsetenv("ZM_BROADCAST_PORT");
        zmplatform::PlatformInfo::shared().reset();
        zmext::setExtensionLogSink(nullptr);
    }
    uint16_t port() const { return static_cast<uint16_t>(std::atoi(std::getenv("ZM_BROADCAST_PORT"))); }

    std::shared_ptr<ServerEncoderH264> encoder;
    std::shared_ptr<VncServerSocketManager> manager;
};

TEST_F(LinkTest, GateLetsASampleThroughEveryHundredMillisecondsFromTheLastOneLetThrough) {
    manager->destoryInstance();  // gate only: nothing is encoded
    struct Case {
        const char* name;
        std::vector<uint32_t> offsetsMs;  // of each sample from the first
        std::vector<bool> passed;
    };
    const Case cases[] = {
        {"first sample", {0}, {true}},
        {"exactly 100 ms later", {0, 100}, {true, true}},
        {"99 ms later", {0, 99}, {true, false}},
        {"measured from the last let through", {0, 99, 100, 199, 200}, {true, false, true, false, true}},
        {"40 ms cadence", {0, 40, 80, 120, 160, 200, 240, 280, 320, 360}, {true, false, false, true, false, false, true, false, false, true}},
    };
    for (const Case& c : cases) {
        auto gate = VncServerSocketManager::create(encoder);
        gate->destoryInstance();
        uint32_t now = 0;
        for (size_t i = 0; i < c.offsetsMs.size(); ++i) {
            WBASELIB::TestClock::Advance(c.offsetsMs[i] - now);
            now = c.offsetsMs[i];
            EXPECT_EQ(gate->sendVideoSamleBufferToHost(SmallSample()), c.passed[i]) << c.name << ", sample " << i;
        }
    }
}

TEST(LinkFrameMessage, HeaderCarriesThePayloadLengthAndThePayloadStartsWithTheRotation) {
    const std::vector<uint8_t> sps = Bytes({0, 0, 0, 1, 0x67, 0x42}), nal996(996, 0xAB);
    const std::vector<uint8_t> payload = VncServerSocketManager::framePayload(nal996, 90, false, sps);
    ASSERT_EQ(payload.size(), 1000u);
    const std::vector<uint8_t> header = VncServerSocketManager::frameHeader(payload.size());
    EXPECT_EQ(header, Bytes({1, 1, 1, 0, 0, 0, 0, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + 4), Bytes({0x5A, 0, 0, 0}));
    EXPECT_EQ(payload[4], 0xAB) << "a frame that is not a key frame carries no parameter sets";

    const std::vector<uint8_t> key = VncServerSocketManager::framePayload(Bytes({0, 0, 0, 1, 0x65}), 270, true, sps);
    EXPECT_EQ(key, Bytes({0x0E, 0x01, 0, 0, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x65}));
}

// Frames written to a raw app: a key frame first with SPS and PPS right after the rotation,
// then frames without them.
TEST_F(LinkTest, FramesReachTheAppAsHeaderAndPayloadWithParameterSetsOnKeyFramesOnly) {
    std::mutex mutex;
    std::vector<zmexttest::WireFrame> got;
    zmtest::RawTcpPeer app(
        [&](zmtest::RawConn& conn) {
            for (int i = 0; i < 3; ++i) {
                auto f = zmexttest::ReadWireFrame(conn);
                if (!f) return;
                std::lock_guard<std::mutex> lock(mutex);
                got.push_back(*f);
            }
            conn.WaitClosed(std::chrono::seconds(10));
        },
        port());
    manager->initSocket();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return manager->isConnected(); }));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(manager->sendVideoSamleBufferToHost(SmallSample(8, uint8_t(40 + 60 * i))));
        WBASELIB::TestClock::Advance(100);
    }
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return got.size() == 3;
    }, std::chrono::seconds(20)));
    manager->disconnectSocket();
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string& h = got[i].header;
        const std::string& p = got[i].payload;
        EXPECT_EQ(h.substr(0, 8), std::string("\1\1\1\0\0\0\0\0", 8)) << "frame " << i;
        ASSERT_GT(p.size(), 9u);
        EXPECT_EQ(p.substr(0, 4), std::string("\x5A\0\0\0", 4)) << "frame " << i;
        EXPECT_EQ(p.substr(4, 4), std::string("\0\0\0\1", 4));
        const int nalType = p[8] & 0x1f;
        EXPECT_EQ(nalType, i == 0 ? 7 : 1) << "frame " << i << ": SPS right after the rotation on the key frame only";
    }
}

TEST_F(LinkTest, ControlUnitsActWhenWholeAndOnlyWhenShapedAsCommands) {
    const std::vector<uint8_t> rate = Bytes({10, 0, 0, 0, 0, 0, 0, 0, 59, 0, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> command4Short = Command(4);
    command4Short.pop_back();
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> reads;
        bool nextFrameKey;
        std::vector<int64_t> codes;
    };
    const Case cases[] = {
        {"4 keys the next frame", {Command(4)}, true, {}},
        {"3 reaches the destroy callback", {Command(3)}, false, {3}},
        {"2 reaches the destroy callback", {Command(2)}, false, {2}},
        {"other codes are ignored", {Command(0), Command(1), Command(5), Command(255)}, false, {}},
        {"15 bytes are not a command", {command4Short}, false, {}},
        {"17 bytes that are no command", {std::vector<uint8_t>(17, 4)}, false, {}},
        {"the rate message is ignored", {rate}, false, {}},
        {"a rate message that looks like code 4 but has bytes 8-15", {Cat(Bytes({1, 1, 4, 0, 0, 0, 0, 0}), Bytes({30, 0, 0, 0, 0, 0, 0, 0}))}, false, {}},
        {"two commands in one 32-byte read", {Cat(Command(4), Command(3))}, true, {3}},
        {"a command split over reads", {Bytes({1, 1, 3, 0, 0}), std::vector<uint8_t>(11, 0)}, false, {3}},
        {"a command after a split rate message", {std::vector<uint8_t>(rate.begin(), rate.begin() + 5), Cat(std::vector<uint8_t>(rate.begin() + 5, rate.end()), Command(2))}, false, {2}},
    };
    for (const Case& c : cases) {
        auto enc = ServerEncoderH264::create();
        auto link = VncServerSocketManager::create(enc);
        zmexttest::EncodedFrames frames;
        frames.install(*enc);
        std::vector<int64_t> codes;
        link->setDestoryCallBack([&](int64_t code) { codes.push_back(code); });
        ASSERT_TRUE(link->sendVideoSamleBufferToHost(SmallSample()));
        ASSERT_TRUE(frames.wait(0)) << c.name;
        for (const auto& read : c.reads) link->receiveData(read);
        WBASELIB::TestClock::Advance(100);
        ASSERT_TRUE(link->sendVideoSamleBufferToHost(SmallSample()));
        auto next = frames.wait(1);
        ASSERT_TRUE(next) << c.name;
        EXPECT_EQ(next->key, c.nextFrameKey) << c.name;
        EXPECT_EQ(codes, c.codes) << c.name;
        link->destoryInstance();
    }
}

// The app's commands through the socket, joined by TCP into one read or not.
TEST_F(LinkTest, CommandsFromTheAppReachTheCallbackThroughTheSocket) {
    std::atomic<int> stage{0};
    zmtest::RawTcpPeer app(
        [&](zmtest::RawConn& conn) {
            const std::vector<uint8_t> both = Cat(Command(3), Command(2));
            conn.Write(std::string(both.begin(), both.end()));
            stage = 1;
            conn.ReadSome(16, std::chrono::seconds(10));  // held open until the test ends
        },
        port());
    std::mutex mutex;
    std::vector<int64_t> codes;
    manager->setDestoryCallBack([&](int64_t code) {
        std::lock_guard<std::mutex> lock(mutex);
        codes.push_back(code);
    });
    manager->initSocket();
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return codes.size() == 2;
    }));
    manager->disconnectSocket();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(codes, (std::vector<int64_t>{3, 2}));
}

TEST_F(LinkTest, RetriesAtOnceThenBacksOffToOneSecondAndStopsAfterDisconnect) {
    // Nobody listens on the port.
    manager->initSocket();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return manager->armedRetryMs() == 50; }));
    EXPECT_EQ(manager->connectAttempts(), 2u) << "the first retry is at once";
    // Each step: the clock advanced, then the attempts made and the wait armed next.
    struct Step {
        uint32_t advanceMs;
        uint64_t attempts;
        uint32_t armed;
    };
    const Step steps[] = {{49, 2, 50},  {1, 3, 100},   {99, 3, 100},  {1, 4, 200},   {200, 5, 400},
                          {400, 6, 800}, {800, 7, 1000}, {999, 7, 1000}, {1, 8, 1000}, {1000, 9, 1000}};
    for (const Step& s : steps) {
        const uint64_t before = manager->connectAttempts();
        WBASELIB::TestClock::Advance(s.advanceMs);
        if (s.attempts > before) {
            // The attempt fails and arms the next wait.
            ASSERT_TRUE(zmtest::WaitUntil([&] { return manager->connectAttempts() == s.attempts && manager->armedRetryMs() == s.armed; }))
                << "after +" << s.advanceMs << " ms: " << manager->connectAttempts() << " attempts, " << manager->armedRetryMs() << " ms armed";
        }
        EXPECT_EQ(manager->connectAttempts(), s.attempts) << "after +" << s.advanceMs << " ms";
        EXPECT_EQ(manager->armedRetryMs(), s.armed) << "after +" << s.advanceMs << " ms";
    }
    manager->disconnectSocket();
    const uint64_t before = manager->connectAttempts();
    WBASELIB::TestClock::Advance(5000);
    // A retry would be posted by the timer thread at once; give a stray one a moment to show.
    EXPECT_FALSE(zmtest::WaitUntil([&] { return manager->connectAttempts() != before; }, std::chrono::milliseconds(200)));
}

TEST_F(LinkTest, AnAppThatClosesAtOnceIsRetriedWithBackOffAndTheLinkComesUpLater) {
    std::atomic<bool> keep{false};
    zmtest::RawTcpPeer app(
        [&](zmtest::RawConn& conn) {
            if (!keep) return;  // accept and close
            conn.ReadSome(16, std::chrono::seconds(10));
        },
        port());
    manager->initSocket();
    // Short-lived connections keep backing off: after the retry at once, a wait is armed and
    // no new attempt comes until the clock moves.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return manager->armedRetryMs() == 50; }));
    EXPECT_EQ(app.accepted(), 2);
    EXPECT_EQ(manager->connectAttempts(), 2u);
    keep = true;
    WBASELIB::TestClock::Advance(50);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return manager->isConnected() && app.accepted() == 3; }));
    manager->disconnectSocket();
}

}  // namespace
