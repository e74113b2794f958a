// The extension's handler with the synthetic screen against the app's real end of the link
// on a free loopback port, in one process: real pictures through conversion, H.264 and the
// socket, decoded by libavcodec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "extension/ExtensionLog.h"
#include "extension/SampleHandler.h"
#include "framecore/base/WTime.h"
#include "platform/replaykit/ScreenSource.h"
#include "platform/video/PlatformInfo.h"
#include "platform/video/TestPattern.h"
#include "tests/extension/H264TestDecoder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoSignals.h"

namespace {

using zmext::SampleHandler;
using zmvnc::VncClientSocketManager;

void QuietE2eLog(const char*) {}

struct AppFrame {
    uint32_t angle;
    std::vector<uint8_t> h264;
};

int NalType(const std::vector<uint8_t>& annexB) { return annexB.size() > 4 ? annexB[4] & 0x1f : -1; }

// The share-size reference of synthetic picture n: drawn, scaled as the encoder's input is.
zmtest::I420Picture Reference(uint32_t n) {
    std::vector<uint8_t> bgra(1080 * 1920 * 4), scaled(720 * 1280 * 4);
    zmplatform::SyntheticScreenSource::drawBGRA(1080, 1920, n, bgra.data());
    libyuv::ARGBScale(bgra.data(), 1080 * 4, 1080, 1920, scaled.data(), 720 * 4, 720, 1280, libyuv::kFilterBilinear);
    zmtest::I420Picture ref = zmtest::MakeI420(720, 1280);
    libyuv::ARGBToI420(scaled.data(), 720 * 4, ref.Y(), 720, ref.U(), 360, ref.V(), 360, 720, 1280);
    return ref;
}

class BroadcastInProcess : public testing::Test {
protected:
    void SetUp() override {
        zmext::setExtensionLogSink(&QuietE2eLog);
        zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone);
        setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
        setenv("ZM_NOTIFY_DIR", (dir.str() + "/n").c_str(), 1);
        WBASELIB::TestClock::Install(true);
        app = VncClientSocketManager::instance();
        app->initSocket();
        ASSERT_NE(app->listeningPort(), 0);
        app->setCallBack([this](uint32_t angle, const std::vector<uint8_t>& h264) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back({angle, h264});
        });
        handler = zmplatform::make<SampleHandler>();
        handler->setFinishHandler([this](const std::optional<zmplatform::Error>& error) {
            std::lock_guard<std::mutex> lock(mutex);
            finishes.push_back(error);
        });
    }
    void TearDown() override {
        handler->destory();
        handler.reset();
        VncClientSocketManager::instance()->destory();
        app.reset();
        WBASELIB::TestClock::Uninstall();
        unsetenv("ZM_BROADCAST_PORT");
        unsetenv("ZM_NOTIFY_DIR");
        zmplatform::PlatformInfo::shared().reset();
        zmext::setExtensionLogSink(nullptr);
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    AppFrame frame(size_t n) {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.at(n);
    }
    // Offers samples every 40 ms of the test clock for durationMs; the numbers let through.
    std::vector<uint32_t> offer(zmplatform::SyntheticScreenSource& source, uint32_t durationMs) {
        std::vector<uint32_t> passed;
        for (uint32_t t = 0; t < durationMs; t += 40) {
            auto sample = source.next();
            if (handler->manager()->sendVideoSamleBufferToHost(sample)) passed.push_back(source.number());
            WBASELIB::TestClock::Advance(40);
        }
        return passed;
    }
    bool connected() {
        return zmtest::WaitUntil([&] {
            WBASELIB::TestClock::Advance(50);  // through any back-off
            return app->connectionCount() == 1 && handler->manager()->isConnected();
        });
    }

    zmtest::TempDir dir;
    std::shared_ptr<VncClientSocketManager> app;
    std::shared_ptr<SampleHandler> handler;
    std::mutex mutex;
    std::vector<AppFrame> frames;
    std::vector<std::optional<zmplatform::Error>> finishes;
};

TEST_F(BroadcastInProcess, TheSyntheticScreenReachesTheAppDecodedInOrderThroughTurnsRestartsAndAStop) {
    zmplatform::SyntheticScreenSource source(zmmedia::kPixelFormat32BGRA, 1080, 1920);
    handler->broadcastStartedWithSetupInfo({});
    ASSERT_TRUE(connected());

    // One second of samples at 25 a second: ten frames, the first a key frame with SPS and PPS.
    // The samples go through the handler's own routing.
    std::vector<uint32_t> passed;
    for (uint32_t t = 0; t < 1000; t += 40) {
        handler->processSampleBuffer(source.next(), zmplatform::RPSampleBufferTypeVideo);
        if (t % 120 == 0) passed.push_back(source.number());
        WBASELIB::TestClock::Advance(40);
    }
    ASSERT_EQ(passed.size(), 9u);  // 0, 120, ..., 960
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= passed.size(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(zmtest::WaitUntil([&] { return frameCount() > passed.size(); }, std::chrono::milliseconds(100)));
    zmexttest::H264TestDecoder decoder;
    for (size_t i = 0; i < passed.size(); ++i) {
        const AppFrame f = frame(i);
        EXPECT_EQ(f.angle, 0u);
        if (i == 0) {
            EXPECT_EQ(NalType(f.h264), 7) << "the first frame starts with the SPS";
            const uint8_t pps[] = {0, 0, 0, 1, 0x68};
            EXPECT_NE(std::search(f.h264.begin(), f.h264.end(), pps, pps + 5), f.h264.end()) << "and carries the PPS";
        }
        const zmtest::I420Picture out = decoder.decodeUpright(f.h264);
        ASSERT_EQ(out.width, 720u) << "frame " << i;
        ASSERT_EQ(out.height, 1280u) << "frame " << i;
        EXPECT_EQ(zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, 720, 1280, out.Y()), passed[i]) << "frame " << i;
        EXPECT_GE(zmtest::PsnrY(Reference(passed[i]), out), 30.0) << "frame " << i;
    }

    // A turn to orientation 6: 270 degrees, a key frame, 1280 x 720.
    size_t seen = frameCount();
    source.setOrientation(6);
    const std::vector<uint32_t> turned = offer(source, 400);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= seen + turned.size(); }, std::chrono::seconds(30)));
    for (size_t i = seen; i < seen + turned.size(); ++i) {
        const AppFrame f = frame(i);
        EXPECT_EQ(f.angle, 270u);
        EXPECT_EQ(NalType(f.h264), i == seen ? 7 : 1) << "frame " << i;
        const zmtest::I420Picture out = decoder.decodeUpright(f.h264);
        EXPECT_EQ(out.width, 1280u) << "frame " << i;
        EXPECT_EQ(out.height, 720u) << "frame " << i;
    }
    source.setOrientation(1);
    seen = frameCount();
    const std::vector<uint32_t> upright = offer(source, 200);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= seen + upright.size(); }, std::chrono::seconds(30)));

    // The app's listener restarted: the extension comes back and frames resume from a key frame.
    app->disconnectSocket();
    ASSERT_TRUE(zmtest::WaitUntil([&] { return !handler->manager()->isConnected(); }));
    app->initSocket();
    ASSERT_TRUE(connected());
    seen = frameCount();
    const std::vector<uint32_t> resumed = offer(source, 400);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= seen + resumed.size(); }, std::chrono::seconds(30)));
    zmexttest::H264TestDecoder fresh;
    for (size_t i = seen; i < seen + resumed.size(); ++i) {
        const AppFrame f = frame(i);
        EXPECT_EQ(f.angle, 0u);
        EXPECT_EQ(NalType(f.h264), i == seen ? 7 : 1) << "frame " << i;
        const zmtest::I420Picture out = fresh.decodeUpright(f.h264);
        ASSERT_EQ(out.width, 720u) << "frame " << i;
        EXPECT_EQ(zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, 720, 1280, out.Y()), resumed[i - seen]);
    }

    // The app's stop ends the broadcast with the error and closes the link.
    app->stopShareScreen();
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return finishes.size() == 1;
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_TRUE(finishes[0].has_value());
        EXPECT_EQ(finishes[0]->domain(), "StopShareScreen");
        EXPECT_EQ(finishes[0]->code(), -10086);
    }
}

}  // namespace
