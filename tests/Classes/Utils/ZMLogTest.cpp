#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/Utils/Log/ZMLogFormatter.h"
#include "framecore/base/WTime.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/FileLocations.h"
#include "platform/logging/LogSinks.h"
#include "tests/support/TestSupport.h"

using zmplatform::Logger;
using zmplatform::LogMessage;

namespace {

std::mutex g_capturedMutex;
std::vector<std::string> g_console;
std::vector<std::string> g_syslog;

void CaptureConsole(const char* line) {
    std::lock_guard<std::mutex> lock(g_capturedMutex);
    g_console.push_back(line);
}

// The time zone for one test (a POSIX TZ value), put back afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// A temporary data folder (its documents folder not made yet), the console and the system log
// captured, and the shared Logger left without sinks at the end.
class ZMLog : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ZM_DATA_DIR", data.str().c_str(), 1);
        documents = data.str() + "/Documents";
        {
            std::lock_guard<std::mutex> lock(g_capturedMutex);
            g_console.clear();
            g_syslog.clear();
        }
        zmplatform::ConsoleSetSink(CaptureConsole);
        zmplatform::SyslogSink::setWriter([](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(g_capturedMutex);
            g_syslog.push_back(line);
        });
    }
    void TearDown() override {
        Logger::shared().removeAllSinks();
        Logger::shared().flush();
        zmplatform::SyslogSink::setWriter(nullptr);
        zmplatform::ConsoleSetSink(nullptr);
        ::unsetenv("ZM_DATA_DIR");
    }

    std::string fileLogFolder() const { return documents + "/log/" + ZMLogManager::kFileLogFolder; }
    // Everything the file sink wrote, oldest file first.
    std::string fileText() {
        Logger::shared().flush();
        std::map<std::string, std::string> byName;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(fileLogFolder(), ec))
            byName[e.path().filename().string()] = zmtest::ReadFile(e.path());
        std::string all;
        for (const auto& [name, text] : byName) all += text;
        return all;
    }
    static std::vector<std::string> captured(const std::vector<std::string>& which) {
        std::lock_guard<std::mutex> lock(g_capturedMutex);
        return which;
    }
    static bool anyHas(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    zmtest::TempDir data;
    std::string documents;
};

}  // namespace

TEST_F(ZMLog, TheLevelLetsTheSameFlagsThroughInEverySinkAndTestsThemBeforeFormatting) {
    zmplatform::MainLoop loop;  // the test's thread is the main queue's
    ZMLogManager::setLevel(7);
    ZMLogManager::addTTYLoggerWithLevel(7);
    int evaluated = 0;
    ZMLogError("flag-%d", 1);
    ZMLogWarn("flag-%d", 2);
    ZMLogInfo("flag-%d", 4);
    ZMLogDebug("flag-%d %d", 8, ++evaluated);
    ZMLogVerbose("flag-%d %d", 16, ++evaluated);
    EXPECT_EQ(evaluated, 0);
    std::string file = fileText();
    const std::vector<std::string> console = captured(g_console), syslog = captured(g_syslog);
    const std::map<int, bool> written = {{1, true}, {2, true}, {4, true}, {8, false}, {16, false}};
    for (const auto& [flag, yes] : written) {
        std::string text = "flag-" + std::to_string(flag);
        EXPECT_EQ(file.find(text) != std::string::npos, yes) << text << " in the file";
        EXPECT_EQ(anyHas(console, text), yes) << text << " on the console";
        EXPECT_EQ(anyHas(syslog, text), yes) << text << " in the system log";
    }
    EXPECT_NE(file.find("[INFO]  > [ZMLogTest "), std::string::npos) << file;
    EXPECT_NE(file.find("][thread:main]:\nflag-4\n"), std::string::npos) << file;
    ASSERT_EQ(syslog.size(), 3u);
    EXPECT_EQ(syslog[0].substr(syslog[0].find("]:\n")), "]:\nflag-1");
}

TEST(ZMLogFormatterLines, OneGoldenLinePerTag) {
    TimeZone utc("UTC0");
    LogMessage m;
    m.timestamp = 1772330400.005;  // 2026-03-01 02:00:00.005 UTC
    m.file = "/src/Classes/MeetingFront/Room.Service.m";
    m.function = "-[RoomService join:]";
    m.line = 42;
    m.queueLabel = "com.zm.room";
    m.message = "joined 100% of 3";
    const std::map<uint32_t, std::string> goldens = {
        {1, "[ERROR] > "}, {2, "[WARN]  > "}, {4, "[INFO]  > "}, {8, "[DEBUG] > "},
        {16, "[VBOSE] > "}, {3, "[VBOSE] > "}, {0, "[VBOSE] > "},
    };
    ZMLogFormatter formatter;
    for (const auto& [flag, tag] : goldens) {
        m.flag = flag;
        EXPECT_EQ(formatter.formatLogMessage(m), "2026-03-01 02:00:00:005 " + tag +
                                                     "[Room.Service -[RoomService join:]][line 42][thread:com.zm.room]:\n"
                                                     "joined 100% of 3")
            << "flag " << flag;
        EXPECT_EQ(std::string(ZMLogFormatter::tagForFlag(flag)).size(), 10u);
    }
}

TEST(ZMLogFormatterLines, TheTimeIsTheLocalWallClockWithItsDate) {
    struct Case {
        const char* tz;
        double t;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"CST-8", 1772330400.005, "2026-03-01 10:00:00:005"},  // eight hours east
        {"CST-8", 1772395200.999, "2026-03-02 04:00:00:999"},  // 20:00 UTC: the next local day
        {"EST5", 1772330400.000, "2026-02-28 21:00:00:000"},   // five hours west: the day before
        {"UTC0", 1772330400.5004, "2026-03-01 02:00:00:500"},
        // The milliseconds are those begun, never the next one: a line stays in its second and day.
        {"UTC0", 1772409599.9996, "2026-03-01 23:59:59:999"},
        {"CST-8", 1772380799.9995, "2026-03-01 23:59:59:999"},
    };
    for (const Case& c : cases) {
        TimeZone zone(c.tz);
        EXPECT_EQ(ZMLogFormatter::localTimeText(c.t), c.text) << c.tz;
    }
}

TEST_F(ZMLog, LogFoldersUnderTheDocumentsFolder) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string result;  // below the documents folder; "-" for null
    };
    const std::vector<Case> cases = {
        {nullptr, 1, "/log/Logs"},
        {"", 1, "/log/Logs"},
        {"/custom", 1, "/custom/Logs"},
        {nullptr, 0, "/log/NSLog"},
        {"/../outside", 1, "-"},
        {"/log/..", 1, "-"},
        {"/a/../../b", 0, "-"},
        {"/..hidden", 1, "/..hidden/Logs"},
        {nullptr, 2, "-"},
    };
    for (const Case& c : cases) {
        std::string got = ZMLogManager::createLogDir(c.name, c.type);
        std::string want = c.result == "-" ? "" : documents + c.result;
        EXPECT_EQ(got, want) << (c.name ? c.name : "null") << " type " << c.type;
        if (!want.empty()) EXPECT_TRUE(std::filesystem::is_directory(want)) << want;
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "outside"));
    // A file where the file-sink folder should be: the base serves.
    zmtest::TempDir other;
    other.WriteFile("Documents/blocked/Logs", "a file");
    ::setenv("ZM_DATA_DIR", other.str().c_str(), 1);
    EXPECT_EQ(ZMLogManager::createLogDir("/blocked", 1), other.str() + "/Documents/blocked");
    // A file where the base should be: no folder at all.
    other.WriteFile("Documents/plain", "a file");
    EXPECT_EQ(ZMLogManager::createLogDir("/plain", 1), "");
}

TEST_F(ZMLog, AFreshInstallGetsItsFoldersAtTheFirstSetLevel) {
    ASSERT_FALSE(std::filesystem::exists(documents));
    ZMLogManager::setLevel(7);
    EXPECT_TRUE(std::filesystem::is_directory(documents + "/log"));
    EXPECT_TRUE(std::filesystem::is_directory(fileLogFolder()));
    ZMLogInfo("first line");
    EXPECT_NE(fileText().find("]:\nfirst line\n"), std::string::npos);
    for (const auto& e : std::filesystem::directory_iterator(fileLogFolder())) {
        EXPECT_EQ(e.path().extension(), ".log");
        EXPECT_EQ(e.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

TEST_F(ZMLog, AnUnwritableDocumentsFolderAddsNoFileSinkButTheSystemLog) {
    // A file where the data folder should be: nothing can be made below it.
    data.WriteFile("plain-file", "x");
    ::setenv("ZM_DATA_DIR", (data.str() + "/plain-file").c_str(), 1);
    ZMLogManager::setLevel(7);
    std::vector<Logger::SinkEntry> sinks = Logger::shared().sinks();
    ASSERT_EQ(sinks.size(), 1u);
    EXPECT_EQ(sinks[0].sink, zmplatform::SyslogSink::shared());
    EXPECT_EQ(sinks[0].level, 7u);
    ZMLogWarn("still logged");
    Logger::shared().flush();
    EXPECT_TRUE(anyHas(captured(g_syslog), "still logged"));
}

TEST_F(ZMLog, SetLevelFromAnotherThreadWhileEightThreadsLogKeepsEveryLineOnce) {
    constexpr int kThreads = 8, kLines = 400;
    ZMLogManager::setLevel(7);
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                ZMLogInfo("t%d:%d", t, i);
                ++logged;
            }
        });
    std::thread setter([&] {
        for (int mark = 50; mark < kThreads * kLines; mark += 50) {
            while (logged.load() < mark) std::this_thread::yield();
            ZMLogManager::setLevel(mark % 100 ? 7 : 31);
        }
    });
    for (auto& th : threads) th.join();
    setter.join();
    std::string file = fileText();
    std::map<std::string, int> inFile, inSyslog;
    for (size_t at = 0; (at = file.find("]:\nt", at)) != std::string::npos; ++at) {
        size_t end = file.find('\n', at + 3);
        ++inFile[file.substr(at + 3, end - at - 3)];
    }
    for (const std::string& line : captured(g_syslog)) ++inSyslog[line.substr(line.find("]:\n") + 3)];
    ASSERT_EQ(inFile.size(), size_t(kThreads * kLines));
    for (const auto& [text, n] : inFile) EXPECT_EQ(n, 1) << text << " in the file";
    ASSERT_EQ(inSyslog.size(), size_t(kThreads * kLines));
    for (const auto& [text, n] : inSyslog) EXPECT_EQ(n, 1) << text << " in the system log";
}

TEST_F(ZMLog, MessagesOfAnyBytesAreWrittenWhole) {
    ZMLogManager::setLevel(7);
    std::string big;
    while (big.size() < 1000000) big += "\xE4\xBC\x9A";  // a character of three bytes
    struct Case {
        std::string text, written;
    };
    const std::vector<Case> cases = {
        {big, big},
        {"bad \xFF\xFE utf", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf"},
        {"ctrl \r\x1B[2J\x07 end", "ctrl \r\x1B[2J\x07 end"},
        {"line one\n[ERROR] > forged", "line one\n[ERROR] > forged"},
    };
    for (const Case& c : cases) ZMLogInfo("%s", c.text.c_str());
    std::string file = fileText();
    for (const Case& c : cases)
        EXPECT_NE(file.find("]:\n" + c.written + "\n"), std::string::npos) << c.written.substr(0, 40);
    // The system log takes a cut of the big line that ends on a whole character.
    for (const std::string& line : captured(g_syslog)) {
        EXPECT_LE(line.size(), zmplatform::SyslogSink::kMaximumLineBytes);
        EXPECT_EQ(zmplatform::ValidUTF8(line), line);
    }
}

TEST_F(ZMLog, RedirectToDocuAppendsStandardErrorToTheDaysOwnerOnlyFile) {
    TimeZone zone("CST-8");
    WBASELIB::TestClock::Install(true);           // the stamp's second stands still
    zmplatform::WallClock::Pin(1772330400.005);  // 10:00:00 local on 2026-03-01
    const std::string path = documents + "/log/2026-03-01/LocalLog-2026-03-01-10-00-00.log";
    int saved = ::dup(STDERR_FILENO);
    redirectToDocu();  // no day folder yet: standard error stays
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(zmplatform::CreateDirectories(documents + "/log/2026-03-01"));
    redirectToDocu();
    std::fputs("to the file\n", stderr);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    zmplatform::WallClock::Unpin();
    WBASELIB::TestClock::Uninstall();
    EXPECT_EQ(zmtest::ReadFile(path), "to the file\n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
