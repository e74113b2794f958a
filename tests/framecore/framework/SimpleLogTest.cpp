// Simple logs: allocation, level test, title lines, outputs and the folder sweeper.
#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <sys/time.h>

#include <filesystem>
#include <string>

#include "LogTestSupport.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/ModuleLog.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "tests/support/TestSupport.h"

using logtest::LocalSeconds;

namespace {

class SimpleLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        allocator.SetLogPath(std::wstring(tmp.path().wstring()).c_str());
        fw.logAllocator = &allocator;
    }
    std::string Day(const char* date) { return tmp.str() + "/log/" + date + "/"; }

    zmtest::TempDir tmp;
    logtest::FakeLogPlatform platform{LocalSeconds(2026, 3, 4, 5, 6, 7), tmp.str() + "/program"};
    logtest::FakeFramework fw;
    WLogAllocator allocator{&fw, &fw};
};

TEST_F(SimpleLogTest, OneLogPerNameWithTheFirstLevel) {
    IWLog* a = nullptr;
    IWLog* b = nullptr;
    ASSERT_EQ(FWInitExLogger(&fw, L"Module", 3, 0, &a), S_OK);
    ASSERT_EQ(FWInitExLogger(&fw, L"Module", 1, 0, &b), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetLevel(), 3);
    EXPECT_STREQ(a->GetName(), L"Module");
    EXPECT_EQ(fw.refs.load(), 0);   // the allocator reference went back

    EXPECT_EQ(a->PrintA(3, "%s", "kept"), S_OK);
    EXPECT_EQ(a->PrintA(4, "%s", "refused"), E_FAIL);
    EXPECT_EQ(a->PrintW(4, L"%ls", L"refused"), E_FAIL);
    EXPECT_EQ(a->PrintA(1, nullptr), E_POINTER);
    EXPECT_EQ(a->RealPrintA(nullptr), E_POINTER);
    FWReleaseExLogger(a);
    FWReleaseExLogger(b);
    FWReleaseExLogger(nullptr);
    EXPECT_STREQ(a->GetName(), L"Module");   // the allocator still owns it

    EXPECT_EQ(FWInitExLogger(nullptr, L"X", 3, 0, &a), E_FAIL);
    EXPECT_EQ(FWInitExLogger(&fw, nullptr, 3, 0, &a), E_FAIL);
    EXPECT_EQ(allocator.Alloc(L"X", 3, 0, nullptr), E_POINTER);
    logtest::FakeFramework none;
    EXPECT_EQ(FWInitExLogger(&none, L"X", 3, 0, &a), E_NOINTERFACE);
}

TEST_F(SimpleLogTest, FrameworkLogIsAllocatedOnce) {
    ASSERT_EQ(FWInitLogger(&fw, L"FrameWork", 3, 0), S_OK);
    IWLog* first = g_pFrameLog;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(FWInitLogger(&fw, L"Another", 3, 0), S_OK);
    EXPECT_EQ(g_pFrameLog, first);
    EXPECT_EQ(FWReleaseLogger(), S_OK);
    EXPECT_EQ(g_pFrameLog, nullptr);
}

TEST_F(SimpleLogTest, TitleOncePerSecondAndNewFileOnANewDay) {
    IWLog* log = nullptr;
    ASSERT_EQ(allocator.Alloc(L"Conf", 3, WLOG_MODE_FILE, &log), S_OK);
    log->PrintA(3, "a=%d\n", 1);
    log->RealPrintW(L"b=%d\n", 2);
    platform.Advance(1);
    log->PrintA(3, "c");
    const std::string first = Day("2026-03-04") + "Conf-05-06-07.log";
    EXPECT_EQ(zmtest::ReadFile(first),
              "Wed Mar  4 05:06:07 2026\r\nConf  :  a=1\r\nConf  :  b=2\r\n"
              "Wed Mar  4 05:06:08 2026\r\nConf  :  c");

    platform.Set(LocalSeconds(2026, 3, 5, 0, 0, 1));
    log->PrintA(3, "next day\n");
    EXPECT_EQ(zmtest::ReadFile(Day("2026-03-05") + "Conf-00-00-01.log"),
              "Thu Mar  5 00:00:01 2026\r\nConf  :  next day\r\n");
    log->Release();
}

TEST_F(SimpleLogTest, TheConsoleCopyGoesUnchangedToStandardErrorNotOutput) {
    IWLog* log = nullptr;
    ASSERT_EQ(allocator.Alloc(L"Out", 3, WLOG_MODE_STDOUT, &log), S_OK);
    logtest::CaptureFd program(1);
    logtest::CaptureFd out(2);
    log->PrintA(2, "%s", "100% %d done");
    EXPECT_EQ(out.Finish(), "Wed Mar  4 05:06:07 2026\r\nOut  :  100% %d done");
    EXPECT_EQ(program.Finish(), "");
    EXPECT_FALSE(std::filesystem::exists(tmp.str() + "/log"));   // no file mode: no file

    // A log whose file cannot be opened keeps printing its console copy.
    WLogAllocator blocked(&fw, &fw);
    tmp.WriteFile("file", "");
    blocked.SetLogPath((tmp.path() / "file").wstring().c_str());
    IWLog* b = nullptr;
    ASSERT_EQ(blocked.Alloc(L"B", 3, WLOG_MODE_FILE | WLOG_MODE_STDOUT, &b), S_OK);
    logtest::CaptureFd out2(2);
    b->PrintA(3, "still here");
    EXPECT_NE(out2.Finish().find("B  :  still here"), std::string::npos);
    b->Release();
    log->Release();
}

TEST_F(SimpleLogTest, SaveDaysRangeAndSweeper) {
    EXPECT_EQ(allocator.GetLogSaveDays(), 30);
    for (int days : {0, 91, -1}) {
        EXPECT_EQ(allocator.SetLogSaveDays(days), S_OK);
        EXPECT_EQ(allocator.GetLogSaveDays(), 30) << days;
    }
    EXPECT_EQ(allocator.SetLogSaveDays(90), S_OK);
    EXPECT_EQ(allocator.GetLogSaveDays(), 90);
    allocator.SetLogSaveDays(7);

    // Ages come from the folders' modification times against the logging clock.
    const double now = platform.Now();
    auto makeDir = [&](const std::string& name, double ageDays) {
        const std::string path = tmp.str() + "/log/" + name;
        std::filesystem::create_directories(path);
        struct timeval times[2] = {};
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now - ageDays * 86400.0);
        utimes(path.c_str(), times);
    };
    makeDir("2026-02-01", 8);
    makeDir("2026-02-27", 7.5);
    makeDir("2026-03-01", 3);
    makeDir("2026-03-04", 0);
    makeDir("old-notes", 100);
    allocator.CheckLogSaveDays();
    EXPECT_EQ(logtest::ListDir(tmp.str() + "/log"), (std::vector<std::string>{"2026-03-01", "2026-03-04", "old-notes"}));
}

TEST(SimpleLogAllocatorTest, ServerRunKeepsThirtyDaysAndSweeperStops) {
    zmtest::TempDir tmp;
    logtest::FakeLogPlatform platform(LocalSeconds(2026, 3, 4, 5, 6, 7), tmp.str());
    logtest::FakeFramework fw;
    for (bool serverRun : {false, true}) {
        WLogAllocator a(&fw, &fw);
        a.SetLogPath(tmp.path().wstring().c_str());
        a.InitAllocator(serverRun);
        EXPECT_EQ(a.GetLogSaveDays(), serverRun ? 30 : 7);
        EXPECT_TRUE(a.IsStarted());
        a.ReleaseAllocator();
        EXPECT_FALSE(a.IsStarted());
    }
}

}  // namespace

namespace {

TEST_F(SimpleLogTest, AModuleLogIsBoundOnceAndLetGoWithItsModule) {
    CModuleLog log(L"Module", 3, 0);
    log.Bind(nullptr);
    EXPECT_FALSE(log.IsOpen());
    log.Bind(&fw);
    ASSERT_TRUE(log.IsOpen());
    IWLog* bound = log.Set(nullptr);
    ASSERT_NE(bound, nullptr);
    EXPECT_STREQ(bound->GetName(), L"Module");
    log.Set(bound);
    log.Bind(&fw);  // bound already: the same log stays
    EXPECT_EQ(log.Set(bound), bound);

    log.Release();
    EXPECT_FALSE(log.IsOpen());
    log.Release();
    // A log a test set stays in place through Release; a new binding replaces it.
    IWLog* other = nullptr;
    ASSERT_EQ(FWInitExLogger(&fw, L"Other", 3, 0, &other), S_OK);
    log.Set(other);
    log.Release();
    EXPECT_TRUE(log.IsOpen());
    log.Bind(&fw);
    EXPECT_STREQ(log.Set(nullptr)->GetName(), L"Module");
    log.Release();
    FWReleaseExLogger(other);
}

// A framework started again in the same process: the first allocator ends while the module
// still holds its log (another object kept the module from unloading). The module writes
// nothing through the freed log, and its next binding takes a log of the new allocator.
TEST_F(SimpleLogTest, AModuleLogOutlivingItsAllocatorBindsAnew) {
    CModuleLog log(L"Module", 3, 0);
    logtest::FakeFramework firstFw;
    auto first = std::make_unique<WLogAllocator>(&firstFw, &firstFw);
    first->SetLogPath(std::wstring(tmp.path().wstring()).c_str());
    firstFw.logAllocator = first.get();
    log.Bind(&firstFw);
    ASSERT_TRUE(log.IsOpen());
    first.reset();

    auto print = [&log](const char* text) {
        va_list none{};
        log.PrintV(text, none);
    };
    print("after its allocator ended\n");  // dropped (a freed log is not written to)
    // Another log of the new allocator, likely where the freed one was.
    IWLog* filler = nullptr;
    ASSERT_EQ(allocator.Alloc(L"Filler", 3, 0, &filler), S_OK);
    log.Bind(&fw);
    IWLog* bound = log.Set(nullptr);
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound, filler);
    IWLog* fresh = nullptr;
    ASSERT_EQ(allocator.Alloc(L"Module", 3, 0, &fresh), S_OK);
    EXPECT_EQ(bound, fresh);  // the new allocator's log
    FWReleaseExLogger(fresh);
    FWReleaseExLogger(filler);
    log.Set(bound);
    log.Release();
    log.Release();
}

}  // namespace
