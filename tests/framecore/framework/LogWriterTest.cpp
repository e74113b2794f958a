// The file, console and debug writers and the writer factory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "framecore/framework/log/LogPlatform.h"
#include "framecore/framework/log/LogWriters.h"
#include "tests/support/TestSupport.h"

using namespace ZbMeeting;
using logtest::LocalSeconds;

namespace {

LoggerParam Param(const std::string& folder, const char* name, bool xorText = false) {
    LoggerParam p{};
    std::snprintf(p.szLogPath, sizeof(p.szLogPath), "%s", folder.c_str());
    std::snprintf(p.szName, sizeof(p.szName), "%s", name);
    p.nMode = ZBLOG_MODE_FILE;
    p.bXorText = xorText ? 1 : 0;
    return p;
}

mode_t Mode(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class FileWriterTest : public ::testing::Test {
protected:
    void Write(ILogWriter& w, const std::string& line) { w.AppendLog(line.c_str(), static_cast<uint32_t>(line.size()), ZBLOG_TRACE); }
    std::string FileName(const char* name, const char* hms) { return std::string(name) + "-" + logtest::HostName() + "-" + hms + ".log"; }

    zmtest::TempDir tmp;
    std::string folder = tmp.str() + "/";
    logtest::FakeLogPlatform platform{LocalSeconds(2026, 3, 4, 5, 6, 7), tmp.str() + "/program"};
};

TEST_F(FileWriterTest, WritesDatedFilePrivateToTheUser) {
    LinuxFileLogWriter w(Param(folder, "ZMNet"));
    EXPECT_FALSE(w.IsOpen());   // the first line opens the file
    Write(w, "one\r\n");
    Write(w, "two\r\n");
    const std::string day = folder + "log/2026-03-04/";
    EXPECT_EQ(w.CurrentPath(), day + FileName("ZMNet", "05-06-07"));
    EXPECT_EQ(zmtest::ReadFile(w.CurrentPath()), "one\r\ntwo\r\n");
    EXPECT_EQ(Mode(folder + "log"), 0700u);
    EXPECT_EQ(Mode(day), 0700u);
    EXPECT_EQ(Mode(w.CurrentPath()), 0600u);
}

TEST_F(FileWriterTest, NewFileAtSizeLimitAndAtLocalMidnight) {
    LinuxFileLogWriter w(Param(folder, "A"), 100);
    const std::string line(60, 'x');
    Write(w, line);                     // 60 bytes
    platform.Advance(1);
    Write(w, line);                     // 120: over the limit after this line
    platform.Advance(1);
    Write(w, line);                     // goes to a new file named with the current time
    const std::string day = folder + "log/2026-03-04/";
    EXPECT_EQ(logtest::ListDir(day), (std::vector<std::string>{FileName("A", "05-06-07"), FileName("A", "05-06-09")}));
    EXPECT_EQ(zmtest::ReadFile(day + FileName("A", "05-06-07")).size(), 120u);
    EXPECT_EQ(zmtest::ReadFile(day + FileName("A", "05-06-09")).size(), 60u);

    platform.Set(LocalSeconds(2026, 3, 4, 23, 59, 59));
    Write(w, "late\r\n");
    platform.Advance(1);
    Write(w, "early\r\n");
    EXPECT_EQ(w.CurrentPath(), folder + "log/2026-03-05/" + FileName("A", "00-00-00"));
    EXPECT_EQ(zmtest::ReadFile(w.CurrentPath()), "early\r\n");
}

TEST_F(FileWriterTest, MaskedFileReadsBackWithTheKey) {
    LinuxFileLogWriter w(Param(folder, "M", true));
    const std::string line = " 05:06:07.000000 T 1 a.cpp 1] user joined\r\n";
    Write(w, line);
    std::string content = zmtest::ReadFile(w.CurrentPath());
    ASSERT_EQ(content.size(), line.size());
    EXPECT_EQ(content.find("user"), std::string::npos);
    for (char& c : content) c = static_cast<char>(c ^ kLogXorKey);
    EXPECT_EQ(content, line);
}

TEST_F(FileWriterTest, EmptyFolderMeansProgramFolderAndUnopenableFolderDropsLines) {
    LinuxFileLogWriter inProgram(Param("", "P"));
    mkdir((tmp.str() + "/program").c_str(), 0700);
    Write(inProgram, "x\r\n");
    EXPECT_EQ(inProgram.CurrentPath(), tmp.str() + "/program/log/2026-03-04/" + FileName("P", "05-06-07"));

    // A regular file where the folder should be: nothing can be opened, nothing crashes.
    tmp.WriteFile("blocked", "");
    LinuxFileLogWriter blocked(Param(tmp.str() + "/blocked/", "B"));
    Write(blocked, "lost\r\n");
    EXPECT_FALSE(blocked.IsOpen());
}

TEST(ConsoleWriterTest, WarningsAndErrorsAreColoured) {
    struct Case {
        LogLevel level;
        const char* expected;
    };
    const Case cases[] = {
        {ZBLOG_INFO, "a%\r\n"},
        {ZBLOG_TRACE, "a%\r\n"},
        {ZBLOG_WARNING, "\x1b[0;33ma%\r\n\x1b[m"},
        {ZBLOG_ERROR, "\x1b[0;31ma%\r\n\x1b[m"},
        {ZBLOG_FATAL, "\x1b[0;31ma%\r\n\x1b[m"},
    };
    LinuxConsoleLogWriter w;
    for (const Case& c : cases) {
        logtest::CaptureFd err(2);
        w.AppendLog("a%\r\n", 4, c.level);
        EXPECT_EQ(err.Finish(), c.expected) << c.level;
    }
}

TEST(WriterFactoryTest, OneWriterPerSingleModeBit) {
    LoggerParam p = Param("/tmp/", "F");
    EXPECT_EQ(LogWriterFactory::GetInstance(), nullptr);
    EXPECT_EQ(LogWriterFactory::CreateLogWriter(ZBLOG_MODE_FILE, p), nullptr);   // no factory yet
    InitCrossPlatformInterface();
    ASSERT_NE(LogWriterFactory::GetInstance(), nullptr);
    std::unique_ptr<ILogWriter> file(LogWriterFactory::CreateLogWriter(1, p));
    std::unique_ptr<ILogWriter> console(LogWriterFactory::CreateLogWriter(2, p));
    std::unique_ptr<ILogWriter> debug(LogWriterFactory::CreateLogWriter(4, p));
    EXPECT_NE(dynamic_cast<LinuxFileLogWriter*>(file.get()), nullptr);
    EXPECT_NE(dynamic_cast<LinuxConsoleLogWriter*>(console.get()), nullptr);
    EXPECT_NE(dynamic_cast<LinuxDebugLogWriter*>(debug.get()), nullptr);
    for (int32_t mode : {0, 3, 5, 8, -1}) EXPECT_EQ(LogWriterFactory::CreateLogWriter(mode, p), nullptr) << mode;
    UninitCrossPlatformInterface();
    EXPECT_EQ(LogWriterFactory::GetInstance(), nullptr);
}

}  // namespace

// Writers of several loggers ask for the program folder at once (an empty log folder): each
// gets the whole text, and under the thread sanitizer no thread rewrites what another reads.
TEST(LogPlatformTest, ProgramFolderIsReadSafelyFromManyThreads) {
    char link[1024];
    const ssize_t n = readlink("/proc/self/exe", link, sizeof(link) - 1);
    ASSERT_GT(n, 0);
    std::string expected(link, static_cast<size_t>(n));
    expected.resize(expected.rfind('/') + 1);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (expected != ZbMeeting::LinuxGetModulePath()) ++wrong;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}
