// The real QVTHostVnc program against the app's end of the link on a free loopback port:
// started by the broadcast service's launcher, frames decoded by libavcodec, notifications
// crossing the process boundary both ways. Bounded in time (the bounds only guard against a
// hang: under the thread sanitizer a run takes a minute). The screen is drawn at half size
// and scaled up by the encoder, to spare the sample thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "platform/foundation/DarwinNotifyCenter.h"
#include "platform/replaykit/BroadcastService.h"
#include "platform/replaykit/ExtensionProcess.h"
#include "platform/replaykit/SharedScreen.h"
#include "platform/video/TestPattern.h"
#include "tests/extension/H264TestDecoder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoSignals.h"

namespace {

using zmplatform::ExtensionProcess;
using zmvnc::VncClientSocketManager;

class BroadcastAcrossProcesses : public testing::Test {
protected:
    void SetUp() override {
        setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
        setenv("ZM_NOTIFY_DIR", (dir.str() + "/n").c_str(), 1);
        app = VncClientSocketManager::instance();
        app->initSocket();
        ASSERT_NE(app->listeningPort(), 0);
        app->setCallBack([this](uint32_t angle, const std::vector<uint8_t>& h264) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(h264);
        });
        for (const char* name : {"broadcastStartedWithSetupInfo", "broadcastFinished"}) {
            ASSERT_TRUE(zmplatform::DarwinNotifyCenter::shared().addObserver(this, name, [this](const std::string& n) {
                std::lock_guard<std::mutex> lock(mutex);
                notes.push_back(n);
            }));
        }
    }
    void TearDown() override {
        zmplatform::DarwinNotifyCenter::shared().removeEveryObserver(this);
        zmplatform::BroadcastService::shared().setLauncher(nullptr);
        VncClientSocketManager::instance()->destory();
        app.reset();
        unsetenv("ZM_BROADCAST_PORT");
        unsetenv("ZM_NOTIFY_DIR");
        unsetenv("ZM_SHARED_SCREEN");
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    std::vector<std::string> notesSeen() {
        std::lock_guard<std::mutex> lock(mutex);
        return notes;
    }
    // Every frame decodes at the share size, its number after the one before.
    void expectFramesDecodeInOrder() {
        std::vector<std::vector<uint8_t>> got;
        {
            std::lock_guard<std::mutex> lock(mutex);
            got = frames;
        }
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].size() > 4 ? got[0][4] & 0x1f : -1, 7) << "the first frame starts with the SPS";
        zmexttest::H264TestDecoder decoder;
        // Both processes take the device's idiom from the same defaults.
        const uint32_t w = uint32_t(zmvnc::AppExtentionTool::viewWidth(0)), h = uint32_t(zmvnc::AppExtentionTool::viewHeight(0));
        uint32_t last = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const zmtest::I420Picture out = decoder.decodeUpright(got[i]);
            ASSERT_EQ(out.width, w) << "frame " << i;
            ASSERT_EQ(out.height, h) << "frame " << i;
            const uint32_t n = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, w, h, out.Y());
            EXPECT_GT(n, last) << "frame " << i;
            last = n;
        }
    }

    zmtest::TempDir dir;
    std::shared_ptr<VncClientSocketManager> app;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<std::string> notes;
};

TEST_F(BroadcastAcrossProcesses, ThirtySyntheticSamplesReachTheAppAndTheFinishIsAnnounced) {
    ExtensionProcess extension(ZM_QVTHOSTVNC, {"--source", "synthetic", "--frames", "30", "--size", "540x960"});
    zmplatform::BroadcastService::shared().setLauncher(extension.launcher());
    ASSERT_TRUE(zmplatform::BroadcastService::shared().requestStart());
    const auto status = extension.wait(std::chrono::seconds(180));
    ASSERT_TRUE(status.has_value()) << "QVTHostVnc still runs";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(extension.finished());
    EXPECT_FALSE(extension.finishError().has_value());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return notesSeen().size() == 2; }));
    EXPECT_EQ(notesSeen(), (std::vector<std::string>{"broadcastStartedWithSetupInfo", "broadcastFinished"}));
    // 30 samples at 30 a second through the 100 ms gate.
    EXPECT_GE(frameCount(), 3u);
    EXPECT_LE(frameCount(), 30u);
    expectFramesDecodeInOrder();
}

TEST_F(BroadcastAcrossProcesses, TheAppsStopEndsTheBroadcastInTheOtherProcessWithItsReason) {
    ExtensionProcess extension(ZM_QVTHOSTVNC, {"--source", "synthetic", "--format", "420f", "--size", "540x960"});
    std::mutex finishMutex;
    std::optional<std::optional<zmplatform::Error>> reported;
    extension.setFinishObserver([&](const std::optional<zmplatform::Error>& error) {
        std::lock_guard<std::mutex> lock(finishMutex);
        reported = error;
    });
    zmplatform::BroadcastService::shared().setLauncher(extension.launcher());
    ASSERT_TRUE(zmplatform::BroadcastService::shared().requestStart());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= 3; }, std::chrono::seconds(30)));
    app->stopShareScreen();
    const auto status = extension.wait(std::chrono::seconds(180));
    ASSERT_TRUE(status.has_value()) << "QVTHostVnc still runs";
    EXPECT_EQ(*status, 0);
    std::lock_guard<std::mutex> lock(finishMutex);
    ASSERT_TRUE(reported.has_value());
    ASSERT_TRUE(reported->has_value());
    EXPECT_EQ((*reported)->domain(), "StopShareScreen");
    EXPECT_EQ((*reported)->code(), -10086);
    EXPECT_EQ((*reported)->info(zmplatform::NSLocalizedFailureReasonErrorKey).asText(), "屏幕共享已结束");
    EXPECT_EQ(notesSeen(), std::vector<std::string>{"broadcastStartedWithSetupInfo"});
    expectFramesDecodeInOrder();
}

// The broadcast service's control: a pause stops the samples (the stream goes quiet), a resume
// brings them back, and the service's stop is the platform's finish, announced to the app.
TEST_F(BroadcastAcrossProcesses, PauseResumeAndTheServicesStopReachTheProgram) {
    ExtensionProcess extension(ZM_QVTHOSTVNC, {"--source", "synthetic", "--format", "f420", "--size", "540x960"});
    zmplatform::BroadcastService::shared().setLauncher(extension.launcher());
    ASSERT_TRUE(zmplatform::BroadcastService::shared().requestStart());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= 2; }, std::chrono::seconds(30)));
    ASSERT_TRUE(extension.pause());
    // Quiet for 400 ms in a row: a running stream sends a frame every 100 ms.
    size_t last = frameCount();
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        const size_t now = frameCount();
        if (now != last) {
            last = now;
            quietSince = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(400);
    }, std::chrono::seconds(20))) << "frames went on while paused";
    ASSERT_TRUE(extension.resume());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= last + 2; }, std::chrono::seconds(30)));
    ASSERT_TRUE(zmplatform::BroadcastService::shared().requestStop());
    const auto status = extension.wait(std::chrono::seconds(180));
    ASSERT_TRUE(status.has_value()) << "QVTHostVnc still runs";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(extension.finished());
    EXPECT_FALSE(extension.finishError().has_value());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return notesSeen().size() == 2; }));
    EXPECT_EQ(notesSeen().back(), "broadcastFinished");
    EXPECT_FALSE(extension.finish()) << "finished twice";
    expectFramesDecodeInOrder();
}

// --source screen: what the app publishes as its screen is what the extension sends, a new
// picture as soon as the app has one.
TEST_F(BroadcastAcrossProcesses, TheAppsPublishedScreenIsWhatTheProgramSends) {
    const std::string path = dir.str() + "/screen";
    setenv("ZM_SHARED_SCREEN", path.c_str(), 1);
    zmplatform::SharedScreenWriter screen(path);
    auto publish = [&](uint32_t n) {
        std::vector<uint32_t> pixels(540 * 960);
        zmplatform::DrawTestPattern(zmplatform::PixelFormat::BGRA, 540, 960, n, reinterpret_cast<uint8_t*>(pixels.data()));
        ASSERT_TRUE(screen.publish(540, 960, pixels.data()));
    };
    // The frames decoded as they come, in order.
    zmexttest::H264TestDecoder decoder;
    const uint32_t w = uint32_t(zmvnc::AppExtentionTool::viewWidth(0)), h = uint32_t(zmvnc::AppExtentionTool::viewHeight(0));
    std::vector<uint32_t> numbers;
    auto decodeNew = [&] {
        std::vector<std::vector<uint8_t>> got;
        {
            std::lock_guard<std::mutex> lock(mutex);
            got.assign(frames.begin() + std::ptrdiff_t(numbers.size()), frames.end());
        }
        for (const auto& frame : got) {
            const zmtest::I420Picture out = decoder.decodeUpright(frame);
            numbers.push_back(out.width == w && out.height == h ? zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, w, h, out.Y()) : 0);
        }
    };
    publish(5);
    ExtensionProcess extension(ZM_QVTHOSTVNC, {"--source", "screen"});
    zmplatform::BroadcastService::shared().setLauncher(extension.launcher());
    ASSERT_TRUE(zmplatform::BroadcastService::shared().requestStart());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= 2; }, std::chrono::seconds(30)));
    publish(6);
    // Frames of the old picture may still be on their way; the new one follows them.
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        decodeNew();
        return !numbers.empty() && numbers.back() == 6;
    }, std::chrono::seconds(60))) << "the new picture was not sent";
    ASSERT_TRUE(zmplatform::BroadcastService::shared().requestStop());
    ASSERT_TRUE(extension.wait(std::chrono::seconds(180)).has_value()) << "QVTHostVnc still runs";
    decodeNew();
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers.front(), 5u);
    EXPECT_EQ(numbers.back(), 6u);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    for (uint32_t n : numbers) EXPECT_TRUE(n == 5 || n == 6) << n;
}

TEST(QVTHostVncArguments, BadArgumentsEndWithAMessageAndStatusTwo) {
    zmtest::TempDir dir;
    struct Case {
        std::string arguments, message;
    };
    const Case cases[] = {
        {"--source camera", "unknown --source kind 'camera'"},
        {"--format NV21", "unknown --format 'NV21'"},
        {"--fps 0", "bad --fps '0'"},
        {"--orientation 2", "bad --orientation '2'"},
        {"--size 31x8", "bad --size '31x8'"},
        {"--frames", "missing value after --frames"},
        {"--bogus 1", "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        const std::string err = dir.str() + "/err";
        const std::string command = std::string("'") + ZM_QVTHOSTVNC + "' " + c.arguments + " 2>'" + err + "' >/dev/null";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(raw), 2) << c.arguments;
        std::ifstream in(err);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(c.message), std::string::npos) << c.arguments << ": " << text.str();
    }
}

}  // namespace
