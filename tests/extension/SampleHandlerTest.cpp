#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "extension/ExtensionLog.h"
#include "extension/SampleHandler.h"
#include "framecore/base/WTime.h"
#include "platform/foundation/DarwinNotifyCenter.h"
#include "platform/metal/Metal.h"
#include "platform/video/PlatformInfo.h"
#include "tests/extension/LinkTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using zmext::SampleHandler;
using zmexttest::SmallSample;

void QuietHandlerLog(const char*) {}

std::string CommandText(uint8_t code) {
    std::string unit(16, '\0');
    unit[0] = unit[1] = 1;
    unit[2] = static_cast<char>(code);
    return unit;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A raw app on the link port: counts connections, keeps the frames and closes of each, and
// writes what the test hands it to the connection it holds.
class RawApp {
public:
    RawApp(uint16_t port, zmexttest::DarwinProbe& probe)
        : m_peer(
              [this, &probe](zmtest::RawConn& conn) {
                  {
                      std::lock_guard<std::mutex> lock(m_mutex);
                      const bool posted = Contains(probe.take(), "broadcastStartedWithSetupInfo");
                      if (!m_startedBeforeConnect) m_startedBeforeConnect = posted;
                      m_conn = &conn;
                  }
                  while (auto f = zmexttest::ReadWireFrame(conn)) {
                      std::lock_guard<std::mutex> lock(m_mutex);
                      m_frames.push_back(*f);
                  }
                  std::lock_guard<std::mutex> lock(m_mutex);
                  m_conn = nullptr;
                  ++m_closed;
              },
              port) {}
    int accepted() const { return m_peer.accepted(); }
    int closed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    std::vector<zmexttest::WireFrame> frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    // Whether the start notification had been posted when the first connection came; none
    // until that connection's script has looked.
    std::optional<bool> startedBeforeConnect() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_startedBeforeConnect;
    }
    bool write(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_conn && m_conn->Write(bytes);
    }
    // Ends the connection held now from the app's side (its script then sees the end).
    void drop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_conn) ::shutdown(m_conn->fd(), SHUT_RDWR);
    }

private:
    std::mutex m_mutex;
    zmtest::RawConn* m_conn = nullptr;
    std::vector<zmexttest::WireFrame> m_frames;
    int m_closed = 0;
    std::optional<bool> m_startedBeforeConnect;
    zmtest::RawTcpPeer m_peer;
};

class HandlerTest : public testing::Test {
protected:
    void SetUp() override {
        zmext::setExtensionLogSink(&QuietHandlerLog);
        zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone);
        port = zmtest::FreeTcpPort();
        setenv("ZM_BROADCAST_PORT", std::to_string(port).c_str(), 1);
        setenv("ZM_NOTIFY_DIR", (dir.str() + "/n").c_str(), 1);
        probe = std::make_unique<zmexttest::DarwinProbe>(zmplatform::DarwinNotifyCenter::folder());
        ASSERT_TRUE(probe->ok());
        WBASELIB::TestClock::Install(true);
        app = std::make_unique<RawApp>(port, *probe);
        handler = zmplatform::make<SampleHandler>();
        handler->setFinishHandler([this](const std::optional<zmplatform::Error>& error) {
            std::lock_guard<std::mutex> lock(mutex);
            finishes.push_back(error);
        });
    }
    void TearDown() override {
        handler->destory();
        handler.reset();
        app.reset();
        probe.reset();
        WBASELIB::TestClock::Uninstall();
        unsetenv("ZM_BROADCAST_PORT");
        unsetenv("ZM_NOTIFY_DIR");
        zmplatform::PlatformInfo::shared().reset();
        zmext::setExtensionLogSink(nullptr);
    }
    void start() {
        handler->broadcastStartedWithSetupInfo({});
        ASSERT_TRUE(zmtest::WaitUntil([&] { return app->accepted() == 1 && handler->manager()->isConnected(); }));
    }
    // Sends a video sample 100 ms after the last and waits for the app to have n frames.
    void sendFrame(size_t n) {
        WBASELIB::TestClock::Advance(100);
        handler->processSampleBuffer(SmallSample(), zmplatform::RPSampleBufferTypeVideo);
        ASSERT_TRUE(zmtest::WaitUntil([&] { return app->frameCount() >= n; }, std::chrono::seconds(20)));
    }
    // The platform's finish on a thread of its own, the clock moving on meanwhile so that the
    // close's bound runs out if anything holds it; false when it did not end (20 s of real time).
    bool finishDriven(bool* took = nullptr) {
        std::atomic<bool> done{false}, result{false};
        std::thread finishing([&] {
            result = handler->finishFromHost();
            done = true;
        });
        const bool ended = zmtest::WaitUntil([&] {
            WBASELIB::TestClock::Advance(250);
            return done.load();
        }, std::chrono::seconds(20));
        if (!ended) {
            // Let it go before the thread is joined: the app goes, so the close completes.
            app.reset();
            WBASELIB::TestClock::Advance(5000);
        }
        finishing.join();
        if (took) *took = result;
        return ended;
    }
    std::vector<std::optional<zmplatform::Error>> finished() {
        std::lock_guard<std::mutex> lock(mutex);
        return finishes;
    }

    zmtest::TempDir dir;
    uint16_t port = 0;
    std::unique_ptr<zmexttest::DarwinProbe> probe;
    std::unique_ptr<RawApp> app;
    std::shared_ptr<SampleHandler> handler;
    std::mutex mutex;
    std::vector<std::optional<zmplatform::Error>> finishes;
};

TEST_F(HandlerTest, StartTellsTheAppBeforeConnectingAndPauseResumeAndAudioLeaveTheLinkAlone) {
    start();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return app->startedBeforeConnect().has_value(); }));
    EXPECT_TRUE(*app->startedBeforeConnect());
    sendFrame(1);
    handler->broadcastPaused();
    handler->broadcastResumed();
    handler->processSampleBuffer(SmallSample(1, 200), zmplatform::RPSampleBufferTypeAudioApp);
    handler->processSampleBuffer(SmallSample(1, 200), zmplatform::RPSampleBufferTypeAudioMic);
    handler->processSampleBuffer(SmallSample(1, 200), 7);
    handler->processSampleBuffer(nullptr, zmplatform::RPSampleBufferTypeVideo);
    handler->processSampleBuffer(std::make_shared<zmmedia::SampleBuffer>(nullptr, 0), zmplatform::RPSampleBufferTypeVideo);
    sendFrame(2);
    // The dropped samples took no gate slot: the frame 100 ms later passed, it is the second
    // frame, and the encoder was not keyed again.
    const auto frames = app->frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].payload[8] & 0x1f, 1);
    EXPECT_EQ(app->accepted(), 1);
    EXPECT_TRUE(finished().empty());
}

TEST_F(HandlerTest, TheAppsStopRequestFinishesWithTheErrorAndClosesTheLinkForGood) {
    struct Case {
        const char* name;
        bool byNotification;  // else by link code 2
    };
    for (const Case c : {Case{"Darwin stopBroadcast", true}, Case{"link code 2", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.byNotification) {
            // A fresh broadcast and app for the second case.
            app.reset();
            handler = zmplatform::make<SampleHandler>();
            handler->setFinishHandler([this](const std::optional<zmplatform::Error>& error) {
                std::lock_guard<std::mutex> lock(mutex);
                finishes.push_back(error);
            });
            app = std::make_unique<RawApp>(port, *probe);
        }
        start();
        sendFrame(1);
        if (c.byNotification)
            ASSERT_TRUE(zmplatform::DarwinNotifyCenter::shared().post("stopBroadcast"));
        else
            ASSERT_TRUE(app->write(CommandText(2)));
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished().size() == 1 && app->closed() == 1; }));
        const auto error = finished()[0];
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain(), "StopShareScreen");
        EXPECT_EQ(error->code(), -10086);
        EXPECT_EQ(error->info(zmplatform::NSLocalizedFailureReasonErrorKey).asText(), "屏幕共享已结束");
        // A sample after teardown connects nowhere and sends nothing; a second finish is refused.
        WBASELIB::TestClock::Advance(2000);
        handler->processSampleBuffer(SmallSample(), zmplatform::RPSampleBufferTypeVideo);
        handler->stopShareScreen();
        EXPECT_FALSE(handler->finishFromHost());
        EXPECT_FALSE(zmtest::WaitUntil([&] { return app->accepted() > 1 || app->frameCount() > 1; },
                                       std::chrono::milliseconds(300)));
        EXPECT_EQ(finished().size(), 1u);
        finishes.clear();
    }
}

TEST_F(HandlerTest, LinkCodeThreeClosesTheLinkAndTheBroadcastGoesOn) {
    start();
    sendFrame(1);
    ASSERT_TRUE(app->write(CommandText(3)));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
    WBASELIB::TestClock::Advance(2000);
    handler->processSampleBuffer(SmallSample(), zmplatform::RPSampleBufferTypeVideo);
    EXPECT_FALSE(zmtest::WaitUntil([&] { return app->accepted() > 1; }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(handler->isFinished());
    EXPECT_TRUE(finished().empty());
    EXPECT_EQ(probe->take(), std::vector<std::string>{}) << "no finish notification";
}

TEST_F(HandlerTest, ThePlatformsFinishTellsTheAppWithoutAnErrorAndClosesTheLink) {
    start();
    probe->take();
    sendFrame(1);
    EXPECT_TRUE(handler->finishFromHost());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
    EXPECT_EQ(probe->take(), std::vector<std::string>{"broadcastFinished"});
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].has_value());
    EXPECT_FALSE(handler->finishFromHost()) << "finished twice";
    handler->stopShareScreen();
    EXPECT_EQ(finished().size(), 1u);
}

// Holds every compute pass at the device until released (or the holder goes).
class HeldPasses {
public:
    HeldPasses() {
        std::shared_future<void> released = m_release.get_future().share();
        zmmetal::Device::systemDefault()->setDispatchObserver([released](const zmmetal::DispatchRecord&) { released.wait(); });
    }
    ~HeldPasses() {
        release();
        zmmetal::Device::systemDefault()->setDispatchObserver(nullptr);
    }
    void release() {
        if (!m_released.exchange(true)) m_release.set_value();
    }

private:
    std::promise<void> m_release;
    std::atomic<bool> m_released{false};
};

// The platform finishes while the last samples let through are still being converted (the
// compute device held, as a loaded or stalled process holds it): they reach the app all the
// same, and the app hears of the finish only after them.
TEST_F(HandlerTest, ThePlatformsFinishSendsEveryFrameLetThroughBeforeItIsAnnounced) {
    start();
    probe->take();
    std::thread finishing;
    {
        HeldPasses held;
        for (int i = 0; i < 3; ++i) {
            WBASELIB::TestClock::Advance(100);
            handler->processSampleBuffer(SmallSample(1, uint8_t(40 + 60 * i)), zmplatform::RPSampleBufferTypeVideo);
        }
        const auto link = handler->manager();
        finishing = std::thread([&] { handler->finishFromHost(); });
        // The finish has taken the link out of the sample path (a sample now would meet a new
        // manager) before the passes go on.
        const bool taken = zmtest::WaitUntil([&] { return handler->manager() != link; });
        held.release();
        finishing.join();
        ASSERT_TRUE(taken);
    }
    const auto frames = app->frames();
    ASSERT_EQ(frames.size(), 3u) << "frames lost at the finish";
    EXPECT_EQ(frames[0].payload[8] & 0x1f, 7) << "the first frame is a key frame";
    EXPECT_EQ(probe->take(), std::vector<std::string>{"broadcastFinished"});
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].has_value());
    EXPECT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
    EXPECT_EQ(app->accepted(), 1);
}

// An app that takes nothing more and never closes its end holds the finish only until the
// bound passes on the clock; the finish is then announced and no reconnection follows.
TEST_F(HandlerTest, AnAppThatNeverClosesHoldsTheFinishOnlyUntilTheBound) {
    app.reset();
    std::promise<void> letGo;
    std::shared_future<void> gone = letGo.get_future().share();
    zmtest::RawTcpPeer deaf([gone](zmtest::RawConn&) { gone.wait(); }, port);
    handler->broadcastStartedWithSetupInfo({});
    ASSERT_TRUE(zmtest::WaitUntil([&] { return deaf.accepted() == 1 && handler->manager()->isConnected(); }));
    probe->take();
    WBASELIB::TestClock::Advance(100);
    handler->processSampleBuffer(SmallSample(), zmplatform::RPSampleBufferTypeVideo);
    std::atomic<bool> done{false};
    std::thread finishing([&] {
        handler->finishFromHost();
        done = true;
    });
    const bool ended = zmtest::WaitUntil([&] {
        WBASELIB::TestClock::Advance(250);
        return done.load();
    }, std::chrono::seconds(20));
    letGo.set_value();
    finishing.join();
    ASSERT_TRUE(ended) << "the finish waited past its bound";
    EXPECT_EQ(probe->take(), std::vector<std::string>{"broadcastFinished"});
    EXPECT_EQ(finished().size(), 1u);
    WBASELIB::TestClock::Advance(5000);
    EXPECT_EQ(deaf.accepted(), 1) << "reconnected after the finish";
}

// Teardown on one thread while samples are routed on another: every sample meets a whole
// manager or none (the thread sanitizer sees any overlap), and nothing connects again.
TEST_F(HandlerTest, TeardownRacingSamplesIsSerialisedAndConnectsNothingAgain) {
    start();
    std::atomic<bool> stop{false};
    std::atomic<int> routed{0};
    std::thread samples([&] {
        while (!stop) {
            handler->processSampleBuffer(SmallSample(), zmplatform::RPSampleBufferTypeVideo);
            ++routed;
        }
    });
    for (int i = 0; i < 50; ++i) {
        const int before = routed;
        ASSERT_TRUE(zmtest::WaitUntil([&] { return routed > before; }));
        handler->destory();
    }
    stop = true;
    samples.join();
    handler->destory();
    EXPECT_EQ(app->accepted(), 1);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
}

// The app's link commands arriving as the platform finishes: the broadcast ends once (by the
// app's stop or the platform's finish, never both), the finish is not held, the link is closed
// and nothing connects again.
TEST_F(HandlerTest, TheAppsLinkCommandsRacingThePlatformsFinishEndTheBroadcastOnce) {
    for (uint8_t code : {uint8_t(2), uint8_t(3)}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("code " + std::to_string(code) + ", round " + std::to_string(round));
            app.reset();
            handler = zmplatform::make<SampleHandler>();
            handler->setFinishHandler([this](const std::optional<zmplatform::Error>& error) {
                std::lock_guard<std::mutex> lock(mutex);
                finishes.push_back(error);
            });
            finishes.clear();
            app = std::make_unique<RawApp>(port, *probe);
            start();
            sendFrame(1);
            probe->take();
            std::thread command([&] { app->write(CommandText(code)); });
            bool took = false;
            const bool ended = finishDriven(&took);
            command.join();
            ASSERT_TRUE(ended) << "the finish was held";
            ASSERT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
            WBASELIB::TestClock::Advance(5000);
            EXPECT_FALSE(zmtest::WaitUntil([&] { return app->accepted() > 1; }, std::chrono::milliseconds(200)));
            const auto ends = finished();
            ASSERT_EQ(ends.size(), 1u);
            const auto notes = probe->take();
            // "broadcastFinished" goes with the platform's finish, and only with it.
            EXPECT_EQ(Contains(notes, "broadcastFinished"), !ends[0].has_value());
            EXPECT_EQ(std::count(notes.begin(), notes.end(), "broadcastFinished"), ends[0] ? 0 : 1);
            EXPECT_EQ(took, !ends[0].has_value()) << "the platform's finish is taken only when it ends the broadcast";
            if (code == 3) {
                EXPECT_FALSE(ends[0].has_value()) << "code 3 ends only the link";
            }
        }
    }
}

// The platform finishes while the link is down and retrying, the app's listener just back: the
// finish does not wait for a connection, and no attempt connects after it.
TEST_F(HandlerTest, TheFinishWhileTheLinkReconnectsStopsTheRetries) {
    start();
    sendFrame(1);
    app->drop();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
    app.reset();
    const auto link = handler->manager();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !link->isConnected(); }));
    app = std::make_unique<RawApp>(port, *probe);
    probe->take();
    // Retries come due while the finish runs (finishDriven moves the clock).
    ASSERT_TRUE(finishDriven());
    ASSERT_EQ(finished().size(), 1u);
    EXPECT_FALSE(finished()[0].has_value());
    // No attempt after the finish, however long the retries would have backed off.
    const uint64_t attempts = link->connectAttempts();
    for (int i = 0; i < 10; ++i) WBASELIB::TestClock::Advance(1000);
    EXPECT_FALSE(zmtest::WaitUntil([&] { return link->connectAttempts() > attempts; }, std::chrono::milliseconds(300)));
    // A connection the retries made before it is closed.
    EXPECT_TRUE(zmtest::WaitUntil([&] { return app->closed() == app->accepted(); }));
}

// Samples go on arriving while the platform finishes (the sample thread is not stopped at
// once): nothing crashes, nothing reaches the app after the finish was announced, and the link
// is not made again.
TEST_F(HandlerTest, SamplesArrivingDuringTheFinishAreNotSentAfterIt) {
    start();
    sendFrame(1);
    probe->take();
    std::atomic<bool> stop{false};
    std::atomic<int> routed{0};
    std::thread samples([&] {
        for (uint8_t grey = 0; !stop; grey += 7) {
            WBASELIB::TestClock::Advance(100);
            handler->processSampleBuffer(SmallSample(1, grey), zmplatform::RPSampleBufferTypeVideo);
            ++routed;
            // A screen's pace, not a wait for anything: the encoder keeps up.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ASSERT_TRUE(zmtest::WaitUntil([&] { return app->frameCount() >= 3; }, std::chrono::seconds(20)));
    ASSERT_TRUE(finishDriven());
    const size_t atFinish = app->frameCount();
    const int routedAtFinish = routed;
    EXPECT_EQ(probe->take(), std::vector<std::string>{"broadcastFinished"});
    EXPECT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
    // More samples after the announcement, through the encoder the link used.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return routed > routedAtFinish + 10; }));
    stop = true;
    samples.join();
    EXPECT_EQ(app->frameCount(), atFinish);
    EXPECT_EQ(app->accepted(), 1);
    EXPECT_EQ(finished().size(), 1u);
}

// Two finishes from the platform at once: one drains and announces, the other is refused.
TEST_F(HandlerTest, TwoFinishesAtOnceAnnounceOnce) {
    start();
    sendFrame(1);
    probe->take();
    std::atomic<int> took{0};
    std::vector<std::thread> finishing;
    for (int i = 0; i < 2; ++i) finishing.emplace_back([&] { took += handler->finishFromHost() ? 1 : 0; });
    for (auto& t : finishing) t.join();
    EXPECT_EQ(took.load(), 1);
    EXPECT_EQ(probe->take(), std::vector<std::string>{"broadcastFinished"});
    EXPECT_EQ(finished().size(), 1u);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return app->closed() == 1; }));
}

}  // namespace
