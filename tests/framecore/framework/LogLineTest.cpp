// The layout of a log line and its limits.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "framecore/framework/log/LogMessage.h"
#include "tests/support/TestSupport.h"

using namespace ZbMeeting;

namespace {

// Records what a message hands over when it is destroyed.
class RecordingMgr : public ILogMgr {
public:
    int64_t RegisterLogger(const LoggerParam&, LogLevel) override { return 0; }
    void UnregisterLogger(int64_t) override {}
    int AddLogWriter(int64_t, ILogWriter*) override { return 0; }
    int RemoveLogWriter(int64_t, ILogWriter*) override { return 0; }
    int AddLogWriter(const char*, ILogWriter*) override { return 0; }
    int RemoveLogWriter(const char*, ILogWriter*) override { return 0; }
    void WriteLog(int64_t id, const char* text, uint32_t length, LogLevel level) override {
        lastId = id;
        lastLevel = level;
        lastLength = length;
        line.assign(text, length);
        terminated = text[length] == '\0';
    }
    void SetLogLevel(int64_t, LogLevel) override {}
    LogLevel GetLogLevel(int64_t) override { return ZBLOG_TRACE; }
    void SetLogSaveDays(uint32_t) override {}
    ILogMessage* CreateLogMsg(int64_t id, LogLevel level, const char* file, uint32_t line) override {
        return new LogMessage(this, identity.c_str(), id, level, file, line);
    }
    void SetGlobalIdentity(const char*) override {}
    void SetAllLogLevel(LogLevel) override {}

    std::string identity;
    std::string line;
    int64_t lastId = 0;
    LogLevel lastLevel = ZBLOG_INFO;
    uint32_t lastLength = 0;
    bool terminated = false;
};

class Printable : public IPrintableObject {
public:
    explicit Printable(std::string t) : m_text(std::move(t)) {}
    const char* ToString() override { return m_text.c_str(); }

private:
    std::string m_text;
};

class LogLineTest : public ::testing::Test {
protected:
    zmtest::TempDir tmp;
    // 09:08:07 and half a second, local time.
    logtest::FakeLogPlatform platform{logtest::LocalSeconds(2026, 3, 4, 9, 8, 7) + 0.5, tmp.str()};
    RecordingMgr mgr;
    std::string tid = std::to_string(static_cast<unsigned long long>(pthread_self()));
};

TEST_F(LogLineTest, HeaderTextAndLineEnd) {
    struct Case {
        const char* identity;
        LogLevel level;
        const char* text;
        const char* expected;   // "%s" stands for the thread id
    };
    const Case cases[] = {
        {"host-7", ZBLOG_WARNING, "socket %d closed", "host-7 09:08:07.500000 W %s LogLineTest.cpp 77] socket 5 closed\r\n"},
        // A final "\n" becomes "\r\n", never "\n\r\n".
        {"host-7", ZBLOG_INFO, "socket %d closed\n", "host-7 09:08:07.500000 I %s LogLineTest.cpp 77] socket 5 closed\r\n"},
        // Without identity the line starts with a space.
        {"", ZBLOG_TRACE, "x%d", " 09:08:07.500000 T %s LogLineTest.cpp 77] x5\r\n"},
        {"", ZBLOG_ERROR, "%d", " 09:08:07.500000 E %s LogLineTest.cpp 77] 5\r\n"},
        {"", ZBLOG_FATAL, "%d", " 09:08:07.500000 F %s LogLineTest.cpp 77] 5\r\n"},
    };
    for (const Case& c : cases) {
        mgr.identity = c.identity;
        ILogMessage* m = mgr.CreateLogMsg(99, c.level, "/src/framecore/x/LogLineTest.cpp", 77);
        LogMessageFormat(m, c.text, 5);
        delete m;
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.expected, tid.c_str());
        EXPECT_EQ(mgr.line, expected) << c.text;
        EXPECT_EQ(mgr.lastLevel, c.level);
        EXPECT_EQ(mgr.lastId, 99);
        EXPECT_TRUE(mgr.terminated);
    }
}

TEST_F(LogLineTest, HeaderFieldsAtTheirLimitsMatchThePrintfLayout) {
    // The header is written without a format call; it must be what
    // "%s %02d:%02d:%02d.%06ld %c %llu %s %u] " gives, also at the edges of each field and when
    // identity and file name leave no room (the header is then cut at the line's capacity).
    struct Case {
        int hour, minute, second;
        double fraction;   // exact in binary: the microseconds are known
        long us;
        std::string identity;
        std::string file;
        uint32_t line;
    };
    const std::string longName(3700, 'n');
    const Case cases[] = {
        {0, 0, 0, 0.0009765625, 976, "", "a.cpp", 0},
        {23, 59, 59, 0.75, 750000, "id", "/x/y/z.cpp", 4294967295u},
        {12, 5, 9, 0.0, 0, std::string(511, 'i'), "b.cpp", 10},
        {1, 2, 3, 0.0625, 62500, std::string(511, 'i'), "/p/" + longName, 7},   // too long: cut
    };
    for (const Case& c : cases) {
        platform.Set(logtest::LocalSeconds(2026, 3, 4, c.hour, c.minute, c.second) + c.fraction);
        mgr.identity = c.identity;
        ILogMessage* m = mgr.CreateLogMsg(1, ZBLOG_WARNING, c.file.c_str(), c.line);
        LogMessageFormat(m, "%s", "text");
        delete m;
        std::string base = c.file.substr(c.file.rfind('/') == std::string::npos ? 0 : c.file.rfind('/') + 1);
        std::vector<char> want(kLogLineBytes + 1024);
        int n = std::snprintf(want.data(), want.size(), "%s %02d:%02d:%02d.%06ld %c %llu %s %u] ", c.identity.c_str(),
                              c.hour, c.minute, c.second, c.us, 'W', std::stoull(tid), base.c_str(), c.line);
        ASSERT_GT(n, 0);
        const size_t headerLength = std::min<size_t>(n, LogMessage::kTextCapacity);
        const std::string header(want.data(), headerLength);
        ASSERT_GE(mgr.line.size(), headerLength) << c.line;
        EXPECT_EQ(mgr.line.substr(0, headerLength), header) << c.line;
        const std::string rest = mgr.line.substr(headerLength);
        EXPECT_EQ(rest, headerLength < LogMessage::kTextCapacity ? "text\r\n" : "\r\n") << c.line;
    }
}

TEST_F(LogLineTest, StreamPrintableAndFormatAppendInOrder) {
    ILogMessage* m = mgr.CreateLogMsg(1, ZBLOG_TRACE, "a.cpp", 3);
    LogMessageFormat(m, "a=%d ", 1);
    m->Stream() << "b=" << 2 << ' ';
    Printable p("c=3 ");
    m->Fill(p);
    LogMessageFormatW(m, L"d=%ls", L"\u00e9");
    delete m;
    EXPECT_EQ(mgr.line.substr(mgr.line.find("] ") + 2), "a=1 b=2 c=3 d=\xc3\xa9\r\n");
}

TEST_F(LogLineTest, LongTextIsCutAndNeverOverflows) {
    const std::string big(10000, 'x');
    const std::wstring wbig(10000, L'\u4e2d');   // three UTF-8 bytes each
    enum Way { kFormat, kWide, kStream, kObject };
    for (Way way : {kFormat, kWide, kStream, kObject}) {
        ILogMessage* m = mgr.CreateLogMsg(1, ZBLOG_TRACE, "a.cpp", 3);
        switch (way) {
            case kFormat: LogMessageFormat(m, "%s", big.c_str()); break;
            case kWide: LogMessageFormatW(m, L"%ls", wbig.c_str()); break;
            case kStream: m->Stream() << big << big; break;
            case kObject: {
                Printable p(big);
                m->Fill(p);
                m->Fill(p);
                break;
            }
        }
        if (way != kWide) LogMessageFormat(m, "%s", "tail");   // nothing fits any more
        delete m;
        EXPECT_LE(mgr.lastLength, kLogLineBytes - 1) << way;
        EXPECT_GE(mgr.lastLength, kLogLineBytes - 8) << way;
        EXPECT_EQ(mgr.line.size(), mgr.lastLength);
        EXPECT_EQ(mgr.line.substr(mgr.line.size() - 2), "\r\n") << way;
        EXPECT_EQ(mgr.line.find("tail"), std::string::npos);
        EXPECT_TRUE(mgr.terminated);
        if (way == kWide) {
            // Cut on a whole character: the text before "\r\n" is whole 3-byte sequences.
            const std::string text = mgr.line.substr(mgr.line.find("] ") + 2);
            EXPECT_EQ((text.size() - 2) % 3, 0u);
        }
    }
}

TEST_F(LogLineTest, MacroSkipsBuildingFilteredLinesAndNullMessages) {
    int built = 0;
    auto arg = [&built] { return ++built; };
    class LevelMgr : public RecordingMgr {
    public:
        LogLevel GetLogLevel(int64_t) override { return ZBLOG_WARNING; }
    } levelMgr;
    ZBLOG(&levelMgr, 5, ZBLOG_TRACE, "%d", arg());
    EXPECT_EQ(built, 0);
    ZBLOG(&levelMgr, 5, ZBLOG_WARNING, "%d", arg());
    EXPECT_EQ(built, 1);
    ZBLOG(&levelMgr, 0, ZBLOG_FATAL, "%d", arg());                        // no logger id
    ZBLOG(static_cast<ILogMgr*>(nullptr), 5, ZBLOG_FATAL, "%d", arg());  // no manager
    EXPECT_EQ(built, 1);
    LogMessageFormat(nullptr, "%d", 1);   // a failed message creation is harmless
}

}  // namespace
