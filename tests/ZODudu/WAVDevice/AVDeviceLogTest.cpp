// The AV device module's logger "ZMAVDev": binding through the factory's log centre, the one
// level it writes at, the 1023-character cut, and the forwarder as the audio filter's log hook.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "framecore/framework/log/LogCenter.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"

using namespace av_device;
using ZbMeeting::LogLevel;

namespace {

using zmtest::FakeCentre;
using zmtest::FakeFactory;

class AVDeviceLogTest : public testing::Test {
protected:
    void TearDown() override { AVDevice_ReleaseLog(); }

    FakeCentre centre;
    FakeFactory factory{&centre};
};

TEST_F(AVDeviceLogTest, LinesBeforeBindingAndAfterReleaseAreDropped) {
    AVDevice_LogPrint("ZODudu/WAVDevice/AVEnv", 10, "early %d\n", 1);
    ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
    EXPECT_EQ(centre.names, std::vector<std::string>{"ZMAVDev"});
    EXPECT_EQ(centre.modes, std::vector<int32_t>{1});
    EXPECT_EQ(g_avdev_log_mgr.load(), &centre.mgr);

    AVDevice_LogPrint("ZODudu/WAVDevice/AVEnv", 42, "bound %s %d\n", "now", 2);
    AVDevice_ReleaseLog();
    AVDevice_LogPrint("ZODudu/WAVDevice/AVEnv", 11, "late %d\n", 3);

    const auto entries = centre.mgr.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "bound now 2\n");
    EXPECT_EQ(entries[0].level, ZbMeeting::ZBLOG_TRACE);
    EXPECT_EQ(entries[0].file, "ZODudu/WAVDevice/AVEnv");
    EXPECT_EQ(entries[0].line, 42u);
    // Released: the logger went back and so did the reference on the log centre.
    EXPECT_EQ(centre.unregistered, std::vector<int64_t>{zmtest::CaptureLogMgr::kLoggerId});
    EXPECT_EQ(centre.refs.load(), 0);
    EXPECT_EQ(g_avdev_log_mgr.load(), nullptr);
    EXPECT_EQ(g_avdev_logger_id.load(), 0);
}

TEST_F(AVDeviceLogTest, WritesOnlyWhileTheLoggerLevelIsTraceOrLower) {
    ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
    const struct {
        LogLevel level;
        bool written;
    } cases[] = {{ZbMeeting::ZBLOG_INFO, true}, {ZbMeeting::ZBLOG_TRACE, true}, {ZbMeeting::ZBLOG_WARNING, false},
                 {ZbMeeting::ZBLOG_ERROR, false}, {ZbMeeting::ZBLOG_FATAL, false}};
    for (const auto& c : cases) {
        centre.mgr.Clear();
        centre.mgr.level = c.level;
        AVDevice_LogPrint("ZODudu/WAVDevice/AudioDevice", 7, "ERR:start failed %d\n", 5);
        AVDEV_LOG("ZODudu/WAVDevice/AudioDevice", "INF:module line\n");
        const auto entries = centre.mgr.Entries();
        ASSERT_EQ(entries.size(), c.written ? 2u : 0u) << "logger level " << c.level;
        for (const auto& e : entries) EXPECT_EQ(e.level, ZbMeeting::ZBLOG_TRACE);   // "ERR:" lines too
    }
}

TEST_F(AVDeviceLogTest, LongLinesAreCutTo1023Characters) {
    ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
    const std::string text(2000, 'x');
    AVDevice_LogPrint("ZODudu/WAVDevice/AVEnv", 1, "%s", text.c_str());
    AVDevice_LogPrint("ZODudu/WAVDevice/AVEnv", 2, "%s", text.substr(0, 1023).c_str());
    const auto lines = centre.mgr.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(1023, 'x'));
    EXPECT_EQ(lines[1], std::string(1023, 'x'));
}

TEST_F(AVDeviceLogTest, BindsOnceAndAFactoryWithoutLogCentreLeavesItUnbound) {
    FakeFactory bare(nullptr);
    EXPECT_EQ(AVDevice_InitLog(&bare), E_NOINTERFACE);
    EXPECT_EQ(AVDevice_InitLog(nullptr), E_FAIL);
    EXPECT_EQ(g_avdev_log_mgr.load(), nullptr);
    AVDevice_LogPrint("ZODudu/WAVDevice/AVEnv", 1, "dropped\n");

    ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
    ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
    EXPECT_EQ(centre.names.size(), 1u);
    AVDevice_ReleaseLog();
    AVDevice_ReleaseLog();   // nothing bound: nothing to do
    EXPECT_EQ(centre.unregistered.size(), 1u);
    EXPECT_TRUE(centre.mgr.Lines().empty());
}

TEST_F(AVDeviceLogTest, AudioFilterLinesReachTheModuleLogger) {
    const PFN_AudioFilterLog saved = g_pAudioFilterLog.load();
    ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
    WAudioFilter_Initialize(&AVDevice_LogPrint);
    AUDIOFILTER_LOG("ZODudu/waudiofilter/audiogroup", "source %d added\n", 3);
    g_pAudioFilterLog.store(saved);
    const auto entries = centre.mgr.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "source 3 added\n");
    EXPECT_EQ(entries[0].file, "ZODudu/waudiofilter/audiogroup");
}

TEST_F(AVDeviceLogTest, ThreadsLogWhileTheLoggerIsBoundAndReleased) {
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            while (!stop.load()) {
                AVDevice_LogPrint("ZODudu/WAVDevice/AudioDevice", t, "thread %d\n", t);
                written.fetch_add(1);
            }
        });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(AVDevice_InitLog(&factory), S_OK);
        AVDevice_ReleaseLog();
    }
    while (written.load() < 1000) std::this_thread::yield();
    stop = true;
    for (auto& w : writers) w.join();
    EXPECT_LE(centre.mgr.Lines().size(), size_t(written.load()));
    EXPECT_EQ(centre.unregistered.size(), 200u);
    EXPECT_EQ(centre.refs.load(), 0);
}

}  // namespace
