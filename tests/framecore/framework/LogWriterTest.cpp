// The file, console and debug writers and the writer factory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

// Standard error on a terminal for the scope: the slave side of a new pseudo-terminal in raw
// mode (no line feed turned into CR LF), read back through its master side.
class TerminalOnFd {
public:
    explicit TerminalOnFd(int fd) : m_fd(fd) {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) return;
        const char* name = ptsname(m_master);
        int slave = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        if (slave < 0) return;
        termios raw{};
        tcgetattr(slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        std::fflush(stderr);
        m_saved = ::dup(fd);
        ::dup2(slave, fd);
        ::close(slave);
    }
    ~TerminalOnFd() {
        Restore();
        if (m_master >= 0) ::close(m_master);
    }
    bool ok() const { return m_saved >= 0; }
    std::string Finish() {
        std::fflush(stderr);
        Restore();
        std::string out;
        char buf[256];
        pollfd p{m_master, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
            ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    void Restore() {
        if (m_saved < 0) return;
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_fd;
    int m_master = -1;
    int m_saved = -1;
};

// Warnings and errors are coloured on a terminal only: a log that goes to a file or a pipe
// gets no escape codes.
TEST(ConsoleWriterTest, WarningsAndErrorsAreColouredOnATerminalOnly) {
    struct Case {
        LogLevel level;
        const char* onTerminal;
    };
    const Case cases[] = {
        {ZBLOG_INFO, "a%\r\n"},
        {ZBLOG_TRACE, "a%\r\n"},
        {ZBLOG_WARNING, "\x1b[0;33ma%\r\n\x1b[m"},
        {ZBLOG_ERROR, "\x1b[0;31ma%\r\n\x1b[m"},
        {ZBLOG_FATAL, "\x1b[0;31ma%\r\n\x1b[m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        {
            logtest::CaptureFd err(2);
            LinuxConsoleLogWriter w;
            w.AppendLog("a%\r\n", 4, c.level);
            EXPECT_EQ(err.Finish(), "a%\r\n");
        }
        TerminalOnFd terminal(2);
        ASSERT_TRUE(terminal.ok()) << "no pseudo-terminal here";
        LinuxConsoleLogWriter w;
        w.AppendLog("a%\r\n", 4, c.level);
        EXPECT_EQ(terminal.Finish(), c.onTerminal);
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
