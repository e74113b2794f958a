// The log centre with "LogConfig.xml", and the module log bindings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LogTestSupport.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/LogCenter.h"
#include "framecore/framework/log/LogMgr.h"
#include "framecore/framework/log/LogWriters.h"
#include "tests/support/TestSupport.h"

using namespace ZbMeeting;
using logtest::CaptureWriter;

namespace {

class LogCenterTest : public ::testing::Test {
protected:
    void TearDown() override {
        FWReleaseZBLogger();
        center.Uninit();
    }

    // Starts the centre with a configuration file of the given content (none when null).
    void Start(const char* xml, bool serverRun = false, const char* folder = nullptr) {
        std::string path = tmp.str() + "/LogConfig.xml";
        if (xml) tmp.WriteFile("LogConfig.xml", xml);
        center.Init(path.c_str(), folder ? folder : (tmp.str() + "/logs").c_str(), serverRun);
        fw.logCenter = &center;
    }

    // Binds the framework's own logger and captures its lines.
    void CaptureFrameCore() {
        ASSERT_EQ(FWInitZBLogger(&fw, "FrameCore", 0), S_OK);
        ASSERT_EQ(center.AddLogWriter("FrameCore", &frameLines), S_OK);
    }

    LogLevel LevelOf(const char* name) { return center.GetLogMgr()->GetLogLevel(center.RegisterLogger(name, 0, ZBLOG_TRACE, nullptr)); }

    zmtest::TempDir tmp;
    logtest::FakeLogPlatform platform{logtest::LocalSeconds(2026, 6, 15, 12, 0, 0), tmp.str() + "/program"};
    logtest::FakeFramework fw;
    LogCenter center{&fw, &fw};
    CaptureWriter frameLines;
};

TEST_F(LogCenterTest, ConfiguredLevelsApplyToLoggersByNameInAnyCase) {
    Start("<?xml version=\"1.0\"?>\n<LogList>\n"
          "  <Log Name=\"network\" Level=\"1\"/>\n"
          "  <Log Name=\"ZMNet\" Level=\"4\"/>\n"
          "  <Log Name=\"zmnet\" Level=\"5\"/>\n"   // the first entry of a name wins
          "  <Other Name=\"Skipped\" Level=\"5\"/>\n"
          "</LogList>");
    EXPECT_EQ(LevelOf("Network"), ZBLOG_INFO);
    EXPECT_EQ(LevelOf("ZMNET"), ZBLOG_ERROR);
    EXPECT_EQ(LevelOf("Skipped"), ZBLOG_TRACE);   // not named: keeps the registration level
    EXPECT_EQ(center.GetLogMgr()->GetLogLevel(center.RegisterLogger("Quiet", 0, ZBLOG_FATAL, nullptr)), ZBLOG_FATAL);
}

TEST_F(LogCenterTest, AFileInADeclaredEncodingWithWindowsLineEndsIsRead) {
    // Comments in a two-byte Chinese encoding; the names and levels are ASCII.
    Start("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
          "<!-- \xC8\xD5\xD6\xBE -->\r\n"
          "<LogList>\r\n"
          "  <Log Name=\"Network\" Level=\"1\"/> <!-- \xCD\xF8\xC2\xE7 -->\r\n"
          "</LogList>\r\n");
    EXPECT_EQ(LevelOf("Network"), ZBLOG_INFO);
}

TEST_F(LogCenterTest, BadLevelsFallBackToTheCommonLevelWithOneWarning) {
    Start("<LogList><Log Name=\"A\" Level=\"9\"/><Log Name=\"B\" Level=\"0\"/>"
          "<Log Name=\"C\" Level=\"abc\"/><Log Name=\"D\" Level=\"3x\"/><Log Name=\"E\" Level=\"3\"/></LogList>");
    CaptureFrameCore();
    center.GetLogMgr()->SetLogLevel(g_zb_logger_id, ZBLOG_INFO);
    ASSERT_TRUE(center.ReadLogCfgFile());
    for (const char* name : {"A", "B", "C", "D"}) EXPECT_EQ(LevelOf(name), ZBLOG_TRACE) << name;
    EXPECT_EQ(LevelOf("E"), ZBLOG_WARNING);
    int warnings = 0;
    for (auto& l : frameLines.Lines())
        if (l.text.find("Invalid logger level :9 for logger :A use default level.") != std::string::npos) {
            ++warnings;
            EXPECT_EQ(l.level, ZBLOG_ERROR);
        }
    EXPECT_EQ(warnings, 1);
}

TEST_F(LogCenterTest, IncompleteOrUnreadableFilesKeepWhatTheyCan) {
    struct Case {
        const char* xml;   // null: no file
        bool readResult;
        LogLevel a, b;     // levels of loggers "A" and "B" afterwards
    };
    const Case cases[] = {
        // An entry without Level or Name ends reading: earlier entries apply, later ones not.
        {"<LogList><Log Name=\"A\" Level=\"1\"/><Log Name=\"X\"/><Log Name=\"B\" Level=\"1\"/></LogList>", false, ZBLOG_INFO, ZBLOG_TRACE},
        {"<LogList><Log Name=\"A\" Level=\"1\"/><Log Level=\"3\"/><Log Name=\"B\" Level=\"1\"/></LogList>", false, ZBLOG_INFO, ZBLOG_TRACE},
        {"<Logs><Log Name=\"A\" Level=\"1\"/></Logs>", false, ZBLOG_TRACE, ZBLOG_TRACE},   // no LogList
        {"<LogList><Log Name=\"A\" Level=\"1\"", false, ZBLOG_TRACE, ZBLOG_TRACE},           // malformed
        {"", false, ZBLOG_TRACE, ZBLOG_TRACE},                                                 // empty
        {nullptr, false, ZBLOG_TRACE, ZBLOG_TRACE},                                            // missing
        {"<LogList/>", true, ZBLOG_TRACE, ZBLOG_TRACE},
    };
    for (const Case& c : cases) {
        std::remove((tmp.str() + "/LogConfig.xml").c_str());
        Start(c.xml);
        EXPECT_EQ(center.ReadLogCfgFile(), c.readResult) << (c.xml ? c.xml : "(none)");
        EXPECT_EQ(LevelOf("A"), c.a) << (c.xml ? c.xml : "(none)");
        EXPECT_EQ(LevelOf("B"), c.b) << (c.xml ? c.xml : "(none)");
        FWReleaseZBLogger();
        center.Uninit();
    }
}

TEST_F(LogCenterTest, AFolderNamedLikeTheFileIsNotRead) {
    // A folder opens like a file of impossible length: reading it must not end the program.
    std::filesystem::create_directory(tmp.path() / "LogConfig.xml");
    Start(nullptr);
    EXPECT_FALSE(center.ReadLogCfgFile());
    EXPECT_EQ(LevelOf("A"), ZBLOG_TRACE);
}

TEST_F(LogCenterTest, MissingFileIsReportedAtFatalLevel) {
    Start(nullptr);
    CaptureFrameCore();
    EXPECT_FALSE(center.ReadLogCfgFile());
    ASSERT_EQ(frameLines.Count(), 1u);
    EXPECT_EQ(frameLines.Lines()[0].level, ZBLOG_FATAL);
    EXPECT_NE(frameLines.Lines()[0].text.find("Load log config file " + tmp.str() + "/LogConfig.xml failed.\r\n"),
              std::string::npos);
}

TEST_F(LogCenterTest, LevelChangesReachTheRegistrantsCallback) {
    static std::vector<LogCfg> calls;
    calls.clear();
    Start("<LogList><Log Name=\"Cb\" Level=\"4\"/></LogList>");
    const int64_t id = center.RegisterLogger("Cb", 0, ZBLOG_TRACE, [](LogCfg c) { calls.push_back(c); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].nLoggerID, id);
    EXPECT_EQ(calls[0].nLevel, ZBLOG_ERROR);
    center.OnFileUpdate(nullptr);   // same levels: no new call
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(center.UnregisterLogger(id), 0);
    EXPECT_EQ(center.GetLogMgr()->GetLogLevel(id), ZBLOG_FATAL);   // gone
}

TEST_F(LogCenterTest, FolderSaveDaysAndMaskingFollowTheStartArguments) {
    struct Case {
        const char* configPath;
        const char* folder;
        bool serverRun;
        const char* storedFolder;
        uint32_t saveDays;
    };
    const std::string cfg = tmp.str() + "/LogConfig.xml";
    tmp.WriteFile("LogConfig.xml", "<LogList/>");
    const Case cases[] = {
        {cfg.c_str(), "/var/zm/logs", false, "/var/zm/logs/", 7},
        {cfg.c_str(), "/var/zm/logs/", true, "/var/zm/logs/", 30},
        {cfg.c_str(), "C:\\zm\\", false, "C:\\zm\\", 7},
        // Without a configuration path nothing else is taken either.
        {"", "/var/zm/logs", false, "", 30},
        {nullptr, "/var/zm/logs", false, "", 30},
    };
    for (const Case& c : cases) {
        LogCenter lc(&fw, &fw);
        lc.Init(c.configPath, c.folder, c.serverRun);
        EXPECT_STREQ(lc.GetLogFolder(), c.storedFolder);
        EXPECT_EQ(static_cast<LogMgr*>(lc.GetLogMgr())->GetLogSaveDays(), c.saveDays);
        lc.Uninit();
    }

    // A very long folder keeps its final separator within the field.
    LogCenter lc(&fw, &fw);
    const std::string longFolder(400, 'd');
    lc.Init(cfg.c_str(), longFolder.c_str(), false);
    EXPECT_EQ(std::strlen(lc.GetLogFolder()), 255u);
    EXPECT_EQ(lc.GetLogFolder()[254], '/');
    lc.Uninit();

    // Client runs mask their files, server runs do not.
    for (bool serverRun : {false, true}) {
        const std::string folder = tmp.str() + (serverRun ? "/server" : "/client");
        std::filesystem::create_directories(folder);
        LogCenter c(&fw, &fw);
        c.Init(cfg.c_str(), folder.c_str(), serverRun);
        const int64_t id = c.RegisterLogger("Disk", ZBLOG_MODE_FILE, ZBLOG_TRACE, nullptr);
        ZBLOG(c.GetLogMgr(), id, ZBLOG_ERROR, "visible");
        auto files = logtest::ListDir(folder + "/log/2026-06-15");
        ASSERT_EQ(files.size(), 1u);
        const std::string content = zmtest::ReadFile(folder + "/log/2026-06-15/" + files[0]);
        EXPECT_EQ(content.find("visible") != std::string::npos, serverRun);
        c.Uninit();
    }
}

TEST_F(LogCenterTest, WritersAndRegistrationRefuseBadArguments) {
    CaptureWriter cap;
    EXPECT_EQ(center.RegisterLogger("Early", 0, ZBLOG_TRACE, nullptr), 0);   // not started
    EXPECT_EQ(center.AddLogWriter("Early", &cap), E_FAIL);
    Start("<LogList/>");
    EXPECT_EQ(center.RegisterLogger(nullptr, 0, ZBLOG_TRACE, nullptr), 0);
    EXPECT_EQ(center.AddLogWriter(nullptr, &cap), E_FAIL);
    EXPECT_EQ(center.AddLogWriter("X", nullptr), E_FAIL);
    EXPECT_EQ(center.RemoveLogWriter("X", nullptr), E_FAIL);
    EXPECT_EQ(center.AddLogWriter("X", &cap), S_OK);
    EXPECT_EQ(center.RemoveLogWriter("X", &cap), S_OK);
    EXPECT_EQ(center.UnregisterLogger(0), 0);
}

// ---- bindings

class BindingTest : public LogCenterTest {};

TEST_F(BindingTest, ModulesShareOneLogCentreReference) {
    Start("<LogList/>");
    ILogMgr* mgrA = nullptr;
    ILogMgr* mgrB = nullptr;
    int64_t idA = 0, idB = 0;
    ASSERT_EQ(FWInitZBLogger2(&fw, "ZMAVDev", 1, &mgrA, &idA), S_OK);
    ASSERT_EQ(FWInitZBLogger2(&fw, "vncmp", 1, &mgrB, &idB), S_OK);
    EXPECT_EQ(fw.refs.load(), 1);
    EXPECT_EQ(mgrA, center.GetLogMgr());
    EXPECT_NE(idA, idB);
    EXPECT_EQ(g_zb_logger_id_count, 2);
    EXPECT_EQ(FWReleaseZBLogger2(idA), S_OK);
    EXPECT_EQ(fw.refs.load(), 1);
    EXPECT_EQ(FWReleaseZBLogger2(idB), S_OK);
    EXPECT_EQ(fw.refs.load(), 0);
    EXPECT_EQ(g_zb_log_center, nullptr);
    EXPECT_EQ(g_zb_logger_id_count, 0);
    EXPECT_EQ(FWReleaseZBLogger2(idB), S_OK);   // nothing bound: nothing to do
    EXPECT_EQ(mgrA->GetLogLevel(idA), ZBLOG_FATAL);
}

TEST_F(BindingTest, FrameworkLoggerBindsOnceAndFailuresLeaveNothingBound) {
    Start("<LogList/>");
    ILogMgr* mgr = nullptr;
    int64_t id = 0;
    EXPECT_EQ(FWInitZBLogger2(nullptr, "A", 1, &mgr, &id), E_FAIL);
    EXPECT_EQ(FWInitZBLogger2(&fw, nullptr, 1, &mgr, &id), E_FAIL);
    EXPECT_EQ(FWInitZBLogger2(&fw, "A", 1, nullptr, &id), E_FAIL);
    EXPECT_EQ(FWInitZBLogger2(&fw, "A", 1, &mgr, nullptr), E_FAIL);

    logtest::FakeFramework noCentre;
    EXPECT_EQ(FWInitZBLogger2(&noCentre, "A", 1, &mgr, &id), E_NOINTERFACE);
    EXPECT_EQ(g_zb_log_center, nullptr);

    // A centre that refuses the logger: the reference goes back at once.
    LogCenter stopped(&fw, &fw);
    logtest::FakeFramework refusing;
    refusing.logCenter = &stopped;
    EXPECT_EQ(FWInitZBLogger2(&refusing, "A", 1, &mgr, &id), E_INVALIDARG);
    EXPECT_EQ(mgr, nullptr);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(g_zb_log_center, nullptr);
    EXPECT_EQ(fw.refs.load(), 0);

    ASSERT_EQ(FWInitZBLogger(&fw, "FrameCore", 1), S_OK);
    ILogMgr* const boundMgr = g_zb_log_mgr;
    const int64_t boundId = g_zb_logger_id;
    EXPECT_EQ(FWInitZBLogger(&fw, "Other", 1), E_FAIL);
    EXPECT_EQ(g_zb_log_mgr, boundMgr);
    EXPECT_EQ(g_zb_logger_id, boundId);
    EXPECT_EQ(FWReleaseZBLogger(), S_OK);
    EXPECT_EQ(g_zb_log_mgr, nullptr);
    EXPECT_EQ(g_zb_logger_id, 0);
    EXPECT_EQ(fw.refs.load(), 0);
    FWLOG(ZBLOG_FATAL, "unbound: %d", 1);   // writes nothing, crashes nothing
}

TEST_F(BindingTest, FrameworkCodeLinesReachFrameCoreWhileBound) {
    Start("<LogList><Log Name=\"FrameCore\" Level=\"3\"/></LogList>");
    CaptureFrameCore();
    FRAME_LOG(2, "below the level %d\n", 1);
    FRAME_LOG(4, "pool %d exhausted\n", 7);
    ASSERT_EQ(frameLines.Count(), 1u);
    const std::string line = frameLines.Lines()[0].text;
    EXPECT_NE(line.find(" E "), std::string::npos);
    EXPECT_NE(line.find(" LogCenterTest.cpp "), std::string::npos);
    EXPECT_EQ(line.substr(line.size() - 20), "] pool 7 exhausted\r\n");
    FWReleaseZBLogger();
    FRAME_LOG(5, "after release");
    EXPECT_EQ(frameLines.Count(), 1u);
}

}  // namespace
