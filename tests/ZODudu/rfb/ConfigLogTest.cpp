// Parameters, the configuration lists, log writers and their routing, and the text helpers.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/LogWriter.h"
#include "ZODudu/rfb/StringUtil.h"

using namespace rfb;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

struct Line {
    int level;
    std::string writer;
    std::string text;
    bool operator==(const Line& o) const {
        return std::tie(level, writer, text) == std::tie(o.level, o.writer, o.text);
    }
};

class TestLogger : public Logger {
public:
    explicit TestLogger(const char* name) : Logger(name) {}
    using Logger::write;
    void write(int level, const char* logName, const char* text) override {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back({level, logName, text});
    }
    std::vector<Line> take() {
        std::lock_guard<std::mutex> g(lock);
        return std::move(lines);
    }

private:
    std::mutex lock;
    std::vector<Line> lines;
};

std::string take(char* s) {
    std::string r = s ? s : "<null>";
    strFree(s);
    return r;
}

// A registered test logger; every writer is routed to nothing again afterwards.
class Routing : public testing::Test {
protected:
    void SetUp() override { logger.registerLogger(); }
    void TearDown() override { LogWriter::setLogParams("*::0"); }
    TestLogger logger{"WVNCLOG"};
};

}  // namespace

TEST_F(Routing, BoolTexts) {
    struct Case {
        const char* text;
        bool accepted;
        bool value;
    } cases[] = {
        {"YES", true, true}, {"yes", true, true}, {"On", true, true},   {"TRUE", true, true},
        {"1", true, true},   {"", true, true},    {"no", true, false},  {"OFF", true, false},
        {"False", true, false}, {"0", true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        BoolParameter p("Flag", "a flag", !c.value);
        EXPECT_EQ(c.accepted, p.setParam(c.text));
        EXPECT_EQ(c.value, bool(p));
        EXPECT_EQ(c.value ? "1" : "0", take(p.getValueStr()));
    }

    ASSERT_TRUE(LogWriter::setLogParams("Config:WVNCLOG:0"));
    for (bool start : {false, true}) {
        BoolParameter p("Flag", "a flag", start);
        EXPECT_FALSE(p.setParam("maybe"));
        EXPECT_EQ(start, bool(p));
        EXPECT_EQ((std::vector<Line>{{0, "Config", "Bool parameter Flag: invalid value 'maybe'"}}), logger.take());
    }
}

TEST(Parameters, IntTexts) {
    struct Case {
        const char* text;
        int minValue, maxValue;
        bool accepted;
        int value;  // after the call, from 5
    } cases[] = {
        {"12ab", -10, 100, true, 12},
        {"x", -10, 100, true, 0},
        {"x", 1, 100, false, 5},
        {"  -7", -10, 100, true, -7},
        {"+8", -10, 100, true, 8},
        {"101", -10, 100, false, 5},
        {"99999999999", -2147483647 - 1, 2147483647, false, 5},
        {"-2147483648", -2147483647 - 1, 2147483647, true, -2147483647 - 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        IntParameter p("Number", "a number", 5, c.minValue, c.maxValue);
        EXPECT_EQ(c.accepted, p.setParam(c.text));
        EXPECT_EQ(c.value, int(p));
    }
    IntParameter p("Number", "a number", 5, 0, 10);
    EXPECT_FALSE(p.setParam(11));
    EXPECT_TRUE(p.setParam(10));
    EXPECT_EQ("10", take(p.getValueStr()));
    EXPECT_EQ("5", take(p.getDefaultStr()));
}

TEST(Parameters, ImmutableOnesIgnoreEverySetter) {
    BoolParameter b("B", "", false);
    IntParameter i("I", "", 3);
    StringParameter s("S", "", "start");
    const char bytes[] = {1, 2};
    BinaryParameter bin("Bin", "", bytes, 2);
    for (VoidParameter* p : std::initializer_list<VoidParameter*>{&b, &i, &s, &bin}) p->setImmutable();

    EXPECT_TRUE(b.setParam("yes"));
    EXPECT_TRUE(b.setParam());
    b.setParam(true);
    EXPECT_FALSE(bool(b));
    EXPECT_TRUE(i.setParam("7"));
    EXPECT_TRUE(i.setParam(7));
    EXPECT_EQ(3, int(i));
    EXPECT_TRUE(s.setParam("other"));
    EXPECT_EQ("start", take(s.getValueStr()));
    EXPECT_TRUE(bin.setParam("ffff"));
    bin.setParam("x", 1);
    EXPECT_EQ("0102", take(bin.getValueStr()));
}

TEST(Parameters, StringRefusesNullTexts) {
    CaptureStderr();
    try {
        StringParameter p("Nothing", "", nullptr);
        FAIL() << "a null default was taken";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ("Default value <null> not allowed", e.str());
    }
    EXPECT_EQ("Default value <null> for Nothing not allowed\n", GetCapturedStderr());

    StringParameter p("Text", "", "first");
    try {
        p.setParam(nullptr);
        FAIL() << "a null text was taken";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ("setParam(<null>) not allowed", e.str());
    }
    EXPECT_EQ("first", take(p.getValueStr()));
    EXPECT_TRUE(p.setParam("second"));
    EXPECT_EQ("second", take(p.getValueStr()));
    EXPECT_EQ("first", take(p.getDefaultStr()));
}

TEST(Parameters, BinaryValues) {
    const char def[] = {char(0xab), 0x01};
    BinaryParameter p("Bin", "", def, 2);
    EXPECT_EQ("ab01", take(p.getDefaultStr()));

    EXPECT_TRUE(p.setParam("00FF10"));
    void* data = nullptr;
    int len = 0;
    p.getData(&data, &len);
    ASSERT_EQ(3, len);
    EXPECT_EQ(0, std::memcmp(data, "\x00\xff\x10", 3));
    delete[] static_cast<char*>(data);

    // Text that does not decode leaves the value as it was.
    EXPECT_FALSE(p.setParam("0g"));
    EXPECT_FALSE(p.setParam("abc"));
    EXPECT_EQ("00ff10", take(p.getValueStr()));

    p.setParam("zz", 0);
    p.getData(&data, &len);
    EXPECT_EQ(0, len);
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ("", take(p.getValueStr()));

    BinaryParameter empty("Empty", "", nullptr, 0);
    len = -1;
    empty.getData(nullptr, &len);
    EXPECT_EQ(0, len);
}

TEST(Parameters, RegisterAtTheHeadOfTheirConfigurationUntilDestroyed) {
    Configuration conf("Local");
    BoolParameter a("A", "", false, &conf);
    {
        IntParameter b("B", "", 0, -1, 1, &conf);
        ASSERT_EQ(&b, conf.head());
        EXPECT_EQ(&a, conf.head()->next());
        EXPECT_EQ(nullptr, a.next());
    }
    EXPECT_EQ(&a, conf.head());

    BoolParameter g("G", "", false);
    EXPECT_EQ(&g, Configuration::global()->head());
    EXPECT_STREQ("Global", Configuration::global()->getName());
}

TEST_F(Routing, RoutesWritersByTheirItems) {
    LogWriter a("WriterA"), b("WriterB");

    ASSERT_TRUE(LogWriter::setLogParams("*:WVNCLOG:100"));
    LogWriter* config = LogWriter::getLogWriter("Config");  // a static writer of the library
    ASSERT_NE(nullptr, config);
    EXPECT_EQ(&logger, config->getLog());
    EXPECT_EQ(100, config->getLevel());
    a.debug("a %d", 1);
    b.info("b %s", "x");
    EXPECT_EQ((std::vector<Line>{{100, "WriterA", "a 1"}, {30, "WriterB", "b x"}}), logger.take());

    // An empty logger field silences one writer; the name is matched in any case.
    ASSERT_TRUE(LogWriter::setLogParams("writera::100"));
    a.error("gone");
    b.error("kept");
    EXPECT_EQ((std::vector<Line>{{0, "WriterB", "kept"}}), logger.take());

    // The level lets lower levels through.
    ASSERT_TRUE(LogWriter::setLogParams("WriterA:wvnclog:30"));
    a.debug("not shown");
    a.info("shown");
    a.write(31, "not shown either");
    a.write(1, "also shown");
    EXPECT_EQ((std::vector<Line>{{30, "WriterA", "shown"}, {1, "WriterA", "also shown"}}), logger.take());

    struct Case {
        const char* item;
        bool ok;
        const char* stderrText;
    } cases[] = {
        {":", false, "failed to parse log params::\n"},
        {"WriterA", false, "failed to parse log params:WriterA\n"},
        {"WriterA:NoSuchLog:30", true, "no logger found! NoSuchLog\n"},
        {"Nobody:WVNCLOG:30", false, "no logwriter found! Nobody\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.item);
        CaptureStderr();
        EXPECT_EQ(c.ok, LogWriter::setLogParams(c.item));
        EXPECT_EQ(c.stderrText, GetCapturedStderr());
    }
    // The unknown logger left the level set and no logger.
    EXPECT_EQ(nullptr, a.getLog());
    EXPECT_EQ(30, a.getLevel());
    EXPECT_EQ(&b, LogWriter::getLogWriter("WRITERB"));
    EXPECT_EQ(&logger, Logger::getLogger("wvncLOG"));
}

// A logger that goes away takes itself off the writers routed to it: their later messages go
// nowhere instead of to freed memory (the asan preset reports the use).
TEST(Logging, ADestroyedLoggerLeavesNoWriterPointingAtIt) {
    LogWriter w("ShortLived");
    auto* gone = new TestLogger("Gone");
    gone->registerLogger();
    ASSERT_TRUE(LogWriter::setLogParams("ShortLived:Gone:100"));
    w.info("while it lives");
    EXPECT_EQ(1u, gone->take().size());
    delete gone;
    EXPECT_EQ(nullptr, Logger::getLogger("Gone"));
    EXPECT_EQ(nullptr, w.getLog());
    w.info("after it is gone");
}

TEST_F(Routing, LogParameterAppliesEveryItemAfterSilencingAll) {
    LogWriter a("WriterA"), b("WriterB");
    ASSERT_TRUE(LogWriter::setLogParams("*:WVNCLOG:100"));

    ASSERT_TRUE(logParams.setParam("WriterA:WVNCLOG:30,,"));
    a.info("a");
    b.error("b silenced by the reset");
    EXPECT_EQ((std::vector<Line>{{30, "WriterA", "a"}}), logger.take());
    EXPECT_EQ("WriterA:WVNCLOG:30,,", take(logParams.getValueStr()));

    // The walk stops at the first item that fails.
    CaptureStderr();
    EXPECT_FALSE(logParams.setParam("WriterA:WVNCLOG:0,broken,WriterB:WVNCLOG:100"));
    GetCapturedStderr();
    a.error("a");
    b.error("b");
    EXPECT_EQ((std::vector<Line>{{0, "WriterA", "a"}}), logger.take());
}

TEST_F(Routing, MessagesAreCutAt4094Characters) {
    LogWriter a("WriterA");
    ASSERT_TRUE(LogWriter::setLogParams("WriterA:WVNCLOG:100"));
    std::string longText(5000, 'm');
    a.info("%s", longText.c_str());
    std::vector<Line> lines = logger.take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::string(4094, 'm'), lines[0].text);
}

TEST(Strings, Split) {
    struct Case {
        const char* src;
        bool fromEnd;
        bool found;
        const char* first;
        const char* second;
    } cases[] = {
        {"a:b:c", false, true, "a", "b:c"},
        {"a:b:c", true, true, "a:b", "c"},
        {"abc", false, false, "abc", "<null>"},
        {"abc", true, false, "abc", "<null>"},
        {"a:", false, true, "a", ""},
        {":", false, true, "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.src) + (c.fromEnd ? " from the end" : ""));
        char* first = nullptr;
        char* second = nullptr;
        EXPECT_EQ(c.found, strSplit(c.src, ':', &first, &second, c.fromEnd));
        EXPECT_EQ(c.first, take(first));
        EXPECT_EQ(c.second, take(second));
    }

    // The source may be one of the outputs: its old text is freed only after the split.
    char* s = strDup("key:value");
    char* rest = nullptr;
    EXPECT_TRUE(strSplit(s, ':', &s, &rest));
    EXPECT_EQ("key", take(s));
    EXPECT_EQ("value", take(rest));

    char* only = nullptr;
    EXPECT_TRUE(strSplit("x:y", ':', &only, nullptr));
    EXPECT_EQ("x", take(only));
    EXPECT_EQ(nullptr, strDup(nullptr));
}

// Values and routing change on one thread while others read them and log (clean under the
// thread sanitizer).
TEST(Parameters, ChangeWhileOtherThreadsReadAndLog) {
    TestLogger logger("ThreadLog");
    logger.registerLogger();
    LogWriter w("ThreadWriter");
    BoolParameter b("B", "", false);
    IntParameter i("I", "", 0);
    StringParameter s("S", "", "a");
    const char one[] = {1};
    BinaryParameter bin("Bin", "", one, 1);

    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; t++) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                (void)bool(b);
                (void)int(i);
                strFree(s.getValueStr());
                strFree(bin.getValueStr());
                w.info("reader");
            }
        });
    }
    for (int n = 0; n < 2000; n++) {
        b.setParam(n % 2 == 0);
        i.setParam(n);
        s.setParam(n % 2 ? "odd" : "even");
        bin.setParam(n % 2 ? "0102" : "03");
        LogWriter::setLogParams(n % 2 ? "ThreadWriter:ThreadLog:100" : "ThreadWriter::0");
    }
    stop = true;
    for (auto& t : readers) t.join();
    LogWriter::setLogParams("ThreadWriter::0");
    EXPECT_EQ(1999, int(i));
    EXPECT_EQ("odd", take(s.getValueStr()));
}
