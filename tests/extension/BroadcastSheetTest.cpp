// The app's side of a screen broadcast with the real QVTHostVnc program: the script's
// "broadcast start" shows the start sheet, its "Start Broadcast" runs the extension, and the
// extension's finishBroadcastWithError: reason shows to the user. Bounded in time (the bounds
// only guard against a hang).
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/replaykit/BroadcastSheet.h"
#include "platform/replaykit/ExtensionProcess.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/video/TestPattern.h"
#include "tests/extension/H264TestDecoder.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::UIAlertController;
using zmvnc::VncClientSocketManager;

class BroadcastSheetTest : public zmplatform::UITestHarness {
protected:
    // The app's end of the link comes up before the harness counts the threads: its socket
    // queues and the notification watcher live on for the process. Its queue runs on the
    // dispatch pool's workers, which outlive the test too, and under load the pool may start
    // another one (up to its width) for the link's traffic: the pool is filled to its width
    // first, so no worker it keeps is taken for a thread left behind.
    void SetUp() override {
        FillTheDispatchPool();
        setenv("ZM_BROADCAST_PORT", std::to_string(zmtest::FreeTcpPort()).c_str(), 1);
        setenv("ZM_NOTIFY_DIR", (notify.str() + "/n").c_str(), 1);
        app = VncClientSocketManager::instance();
        app->initSocket();
        ASSERT_NE(app->listeningPort(), 0);
        app->setCallBack([this](uint32_t, const std::vector<uint8_t>& h264) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(h264);
        });
        UITestHarness::SetUp();
        show(zmplatform::make<zmplatform::UIViewController>());
        sheet = std::make_unique<zmplatform::BroadcastSheet>("QVTHostVnc", ZM_QVTHOSTVNC,
                                                             std::vector<std::string>{"--source", "synthetic", "--size", "270x480"});
        sheet->install();
    }
    void TearDown() override {
        sheet.reset();
        VncClientSocketManager::instance()->destory();
        app.reset();
        unsetenv("ZM_BROADCAST_PORT");
        unsetenv("ZM_NOTIFY_DIR");
        window->rootViewController()->dismissViewController(false);
        runUntilIdle();
        UITestHarness::TearDown();
    }
    static void FillTheDispatchPool() {
        const uint32_t width = zmplatform::GetDispatchPoolStats().width;
        auto started = std::make_shared<std::atomic<uint32_t>>(0);
        auto finished = std::make_shared<std::atomic<uint32_t>>(0);
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (uint32_t i = 0; i < width; ++i)
            zmplatform::DispatchQueue::global().async([=] {
                // Each block holds its worker until every block has one.
                ++*started;
                while (started->load() < width && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
                ++*finished;
            });
        EXPECT_TRUE(zmtest::WaitUntil([&] { return finished->load() == width; })) << "the pool did not fill";
    }
    UIAlertController* shown() {
        return dynamic_cast<UIAlertController*>(window->rootViewController()->presentedViewController());
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    std::vector<std::vector<uint8_t>> framesFrom(size_t first) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::vector<std::vector<uint8_t>>(frames.begin() + std::ptrdiff_t(first), frames.end());
    }
    // "Start Broadcast" on the start sheet; the extension that runs then.
    zmplatform::ExtensionProcess* startFromTheSheet() {
        Run("broadcast start");
        advance(1000);
        tap("alertAction0");
        advance(1000);
        return sheet->extension();
    }

    zmtest::TempDir notify;
    std::shared_ptr<VncClientSocketManager> app;
    std::unique_ptr<zmplatform::BroadcastSheet> sheet;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> frames;
};

TEST_F(BroadcastSheetTest, TheStartSheetRunsTheExtensionAndItsStopReasonShows) {
    Run("broadcast start");
    advance(1000);
    UIAlertController* start = shown();
    ASSERT_NE(start, nullptr) << "no start sheet";
    EXPECT_EQ(start->alertTitle(), "Screen Broadcast");
    EXPECT_EQ(start->message(), "QVTHostVnc");
    EXPECT_EQ(sheet->extension(), nullptr) << "the extension ran before the user started it";
    tap("alertAction0");
    advance(1000);
    ASSERT_NE(sheet->extension(), nullptr);
    ASSERT_TRUE(sheet->extension()->running());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= 2; }, std::chrono::seconds(60)));

    app->stopShareScreen();
    ASSERT_TRUE(sheet->extension()->wait(std::chrono::seconds(180)).has_value()) << "QVTHostVnc still runs";
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        runUntilIdle();
        return shown() != nullptr;
    })) << "the reason did not show";
    EXPECT_EQ(shown()->alertTitle(), "Screen Broadcast");
    EXPECT_EQ(shown()->message(), "屏幕共享已结束");
    advance(1000);
    tap("alertAction0");
    advance(1000);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_FALSE(driver->runLine("broadcast stop").ok) << "stopped a broadcast that had ended";
}

// Cancel starts nothing; the platform's own finish (the service's stop) shows no reason; a
// second broadcast runs a fresh extension.
TEST_F(BroadcastSheetTest, CancelStartsNothingAndAFinishWithoutErrorShowsNothing) {
    Run("broadcast start");
    advance(1000);
    ASSERT_NE(shown(), nullptr);
    tap("alertAction1");
    advance(1000);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(sheet->extension(), nullptr);
    EXPECT_FALSE(driver->runLine("broadcast stop").ok);

    for (int run = 0; run < 2; ++run) {
        Run("broadcast start");
        advance(1000);
    advance(1000);
        tap("alertAction0");
        advance(1000);
        zmplatform::ExtensionProcess* extension = sheet->extension();
        ASSERT_NE(extension, nullptr);
        ASSERT_TRUE(extension->running()) << "run " << run;
        Run("broadcast stop");
        ASSERT_TRUE(extension->wait(std::chrono::seconds(180)).has_value()) << "QVTHostVnc still runs";
        ASSERT_TRUE(zmtest::WaitUntil([&] { return extension->finished(); }));
        runUntilIdle();
        EXPECT_EQ(shown(), nullptr) << "run " << run;
    }
}

// The extension program killed mid-broadcast (mid-frame, as it may be): the user is told the
// broadcast stopped, and the next "Start Broadcast" runs a fresh extension whose frames the
// app decodes from a key frame on.
TEST_F(BroadcastSheetTest, AnExtensionKilledMidBroadcastIsReportedAndTheNextBroadcastRuns) {
    zmplatform::ExtensionProcess* first = startFromTheSheet();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->running());
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= 2; }, std::chrono::seconds(60)));
    ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        runUntilIdle();
        return shown() != nullptr;
    }, std::chrono::seconds(30))) << "the user was not told";
    EXPECT_EQ(shown()->message(), zmplatform::ExtensionProcess::kEndedUnexpectedly);
    EXPECT_FALSE(first->running());
    ASSERT_TRUE(first->finishError().has_value());
    advance(1000);
    tap("alertAction0");
    advance(1000);
    ASSERT_EQ(shown(), nullptr);

    const size_t before = frameCount();
    zmplatform::ExtensionProcess* second = startFromTheSheet();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->running()) << "the next broadcast did not start";
    ASSERT_TRUE(zmtest::WaitUntil([&] { return frameCount() >= before + 3; }, std::chrono::seconds(60)));
    const auto got = framesFrom(before);
    EXPECT_EQ(got[0].size() > 4 ? got[0][4] & 0x1f : -1, 7) << "the new connection's first frame starts with the SPS";
    zmexttest::H264TestDecoder decoder;
    uint32_t last = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const zmtest::I420Picture out = decoder.decodeUpright(got[i]);
        ASSERT_GT(out.width, 0u) << "frame " << i;
        const uint32_t n = zmplatform::ReadPatternNumber(zmplatform::PixelFormat::I420, out.width, out.height, out.Y());
        EXPECT_GT(n, last) << "frame " << i;
        last = n;
    }
    Run("broadcast stop");
    ASSERT_TRUE(second->wait(std::chrono::seconds(180)).has_value()) << "QVTHostVnc still runs";
}

}  // namespace
