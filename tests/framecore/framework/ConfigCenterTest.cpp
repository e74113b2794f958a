// The configuration centre: strict typed reads, conditional local values, counters and the
// test file that fills and freezes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "framecore/framework/configcenter/ConfigCenter.h"
#include "framecore/framework/log/LogBindings.h"
#include "framecore/framework/log/LogMgr.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ConfigParseTest, IntegersAreWholeDecimalTextsWithinSixtyFourBits) {
    const std::map<std::string, int64_t> good = {
        {"0", 0}, {"-0", 0}, {"7", 7}, {"-17", -17}, {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN}};
    for (auto& [text, value] : good) {
        int64_t v = 1;
        EXPECT_TRUE(ParseConfigInt64(text.c_str(), &v)) << text;
        EXPECT_EQ(v, value) << text;
    }
    for (const char* bad : {"007", "+5", "1e3", " 5", "5 ", "", "-", "--1", "0x10", "1.0", "9223372036854775808",
                            "-9223372036854775809", "12a"}) {
        int64_t v = 42;
        EXPECT_FALSE(ParseConfigInt64(bad, &v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
}

TEST(ConfigParseTest, DoublesNeedDigitsOnBothSidesOfThePoint) {
    const std::map<std::string, double> good = {{"0.5", 0.5}, {"-12.25", -12.25}, {"0", 0}, {"-0", 0}, {"5", 5}, {"10.0", 10}};
    for (auto& [text, value] : good) {
        double v = 1;
        EXPECT_TRUE(ParseConfigDouble(text.c_str(), &v)) << text;
        EXPECT_DOUBLE_EQ(v, value) << text;
    }
    const std::string huge(400, '9');
    for (const char* bad : {".5", "5.", "1e3", "00.5", "+1.0", "1.2.3", "-.5", "inf", "nan", "", " 1.5", "1.5 ", "1,5",
                            huge.c_str()}) {
        double v = 42;
        EXPECT_FALSE(ParseConfigDouble(bad, &v)) << bad;
        EXPECT_EQ(v, 42) << bad;
    }
}

TEST(ConfigParseTest, BoolsAreTrueOrFalseInAnyCase) {
    const std::map<std::string, bool> good = {{"true", true}, {"True", true}, {"TRUE", true}, {"false", false}, {"FaLsE", false}};
    for (auto& [text, value] : good) {
        bool v = !value;
        EXPECT_TRUE(ParseConfigBool(text.c_str(), &v)) << text;
        EXPECT_EQ(v, value) << text;
    }
    for (const char* bad : {"yes", "1", "0", "truee", " true", "", "falsey"}) {
        bool v = true;
        EXPECT_FALSE(ParseConfigBool(bad, &v)) << bad;
        EXPECT_TRUE(v) << bad;
    }
}

// A client whose properties are given by a table; unknown properties have no value.
class Client : public IGetClientProperty {
public:
    int GetPropertyValue(const char* name, char* buffer, uint32_t* length) override {
        auto it = props.find(name);
        if (it == props.end() || it->second.size() + 1 > *length) return 0;
        std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
        return 1;
    }
    std::map<std::string, std::string> props;
};

class ConfigCenterTest : public ::testing::Test {
protected:
    zmtest::TempDir tmp;
    // No test file in the temporary folder: an empty, writable centre.
    CConfigCenter cc{nullptr, nullptr, (tmp.str() + "/none.json").c_str()};
};

TEST_F(ConfigCenterTest, GetNeedsRoomForTheTerminator) {
    cc.Set("net.server", "abcdef");
    char buf[16];
    uint32_t len = 6;
    EXPECT_EQ(cc.Get("net.server", buf, &len), 0);
    EXPECT_EQ(len, 6u);
    len = 7;
    ASSERT_EQ(cc.Get("net.server", buf, &len), 1);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(len, 6u);

    Condition none[1] = {};
    cc.LocalSet("local.key", none, 0, "xyz");
    len = 3;
    EXPECT_EQ(cc.LocalGet("local.key", buf, &len), 0);
    EXPECT_EQ(len, 3u);
    len = 4;
    ASSERT_EQ(cc.LocalGet("local.key", buf, &len), 1);
    EXPECT_STREQ(buf, "xyz");

    EXPECT_EQ(cc.Get("absent", buf, &len), 0);
    EXPECT_EQ(cc.Get(nullptr, buf, &len), 0);
    EXPECT_EQ(cc.Get("net.server", nullptr, &len), 0);
    EXPECT_EQ(cc.Get("net.server", buf, nullptr), 0);
}

TEST_F(ConfigCenterTest, GlobalValuesSetReplaceRemoveAndReadTyped) {
    EXPECT_EQ(cc.Set("a", "1"), 1);
    EXPECT_EQ(cc.Set("a", "007"), 1);
    EXPECT_EQ(cc.Set(nullptr, "x"), 1);
    EXPECT_EQ(cc.Set("b", nullptr), 1);
    cc.Set("flag", "True");
    cc.Set("ratio", "-12.25");
    EXPECT_EQ(cc.Size(), 3u);

    int64_t i = 5;
    EXPECT_EQ(cc.GetInt64("a", &i), 0);   // "007"
    EXPECT_EQ(i, 5);
    bool b = false;
    EXPECT_EQ(cc.GetBool("flag", &b), 1);
    EXPECT_TRUE(b);
    double d = 0;
    EXPECT_EQ(cc.GetDouble("ratio", &d), 1);
    EXPECT_DOUBLE_EQ(d, -12.25);
    EXPECT_EQ(cc.GetInt64("missing", &i), 0);
    EXPECT_EQ(cc.GetBool("flag", nullptr), 0);

    EXPECT_EQ(cc.Remove("a"), 1);
    EXPECT_EQ(cc.Remove("a"), 0);
    EXPECT_EQ(cc.Remove(nullptr), 0);
    EXPECT_EQ(cc.Clear(), 1);
    EXPECT_EQ(cc.Size(), 0u);
}

TEST_F(ConfigCenterTest, LocalVariantsFollowTheClientsProperties) {
    Client client;
    cc.SetPropInquiryInterface(&client);
    Condition ios[] = {{"os", "ios"}};
    Condition iosV5[] = {{"os", "ios"}, {"ver", "5"}};
    Condition v5ios[] = {{"ver", "5"}, {"os", "ios"}};
    cc.LocalSet("only.ios", ios, 1, "1");
    cc.LocalSet("both", ios, 1, "conditional");
    cc.LocalSet("both", nullptr, 0, "plain");
    cc.LocalSet("pair", iosV5, 2, "ios-then-ver");
    cc.LocalSet("pair", v5ios, 2, "ver-then-ios");

    auto read = [&](const char* key) -> std::string {
        char buf[64];
        uint32_t len = sizeof(buf);
        return cc.LocalGet(key, buf, &len) ? std::string(buf) : std::string("<none>");
    };
    struct Case {
        std::map<std::string, std::string> props;
        const char* onlyIos;
        const char* both;
    };
    const Case cases[] = {
        {{{"os", "ios"}}, "1", "plain"},   // an unconditional variant always wins
        {{{"os", "android"}}, "<none>", "plain"},
        {{{"os", "IOS"}}, "<none>", "plain"},   // values compare exactly
        {{}, "<none>", "plain"},                // the property has no value
    };
    for (const Case& c : cases) {
        client.props = c.props;
        EXPECT_EQ(read("only.ios"), c.onlyIos);
        EXPECT_EQ(read("both"), c.both);
    }
    client.props = {{"os", "ios"}, {"ver", "5"}};
    int64_t v = 0;
    EXPECT_EQ(cc.LocalGetInt64("only.ios", &v), 1);
    EXPECT_EQ(v, 1);
    // Conditions in another order make another variant; both are stored.
    const std::string pair = read("pair");
    EXPECT_TRUE(pair == "ios-then-ver" || pair == "ver-then-ios") << pair;
    EXPECT_EQ(cc.LocalSize(), 3u);

    // The centre's own inquiry knows no property: only unconditional variants are read.
    cc.SetPropInquiryInterface(&cc);
    EXPECT_EQ(read("only.ios"), "<none>");
    EXPECT_EQ(read("both"), "plain");
    cc.SetPropInquiryInterface(nullptr);
    EXPECT_EQ(read("both"), "<none>");
    IGetClientProperty* got = &client;
    EXPECT_EQ(cc.GetPropInquiryInterface(&got), 1);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(cc.GetPropInquiryInterface(nullptr), 0);

    EXPECT_EQ(cc.LocalSet(nullptr, ios, 1, "x"), 0);
    EXPECT_EQ(cc.LocalSet("k", ios, 1, nullptr), 0);
    EXPECT_EQ(cc.LocalSet("k", nullptr, 2, "x"), 0);
    EXPECT_EQ(cc.LocalRemove("both"), 1);
    EXPECT_EQ(cc.LocalRemove("both"), 0);
    EXPECT_EQ(cc.LocalClear(), 1);
    EXPECT_EQ(cc.LocalSize(), 0u);
}

// A line writer that keeps what the framework's own logger writes.
class FrameLines : public ZbMeeting::ILogWriter {
public:
    void AppendLog(const char* text, uint32_t length, ZbMeeting::LogLevel) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_text.append(text, length);
    }
    std::string Text() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }

private:
    std::mutex m_lock;
    std::string m_text;
};

// Configuration values may be secrets: at the framework logger's default level the log names
// the keys it reads and writes, never their values.
TEST_F(ConfigCenterTest, ValuesNeverReachTheLogAtTheDefaultLevel) {
    ZbMeeting::LogMgr mgr;
    ZbMeeting::LoggerParam param{};
    std::snprintf(param.szName, sizeof(param.szName), "FrameCore");
    const int64_t id = mgr.RegisterLogger(param, ZbMeeting::ZBLOG_TRACE);
    ASSERT_NE(id, 0);
    FrameLines lines;
    mgr.AddLogWriter(id, &lines);
    g_zb_logger_id.store(id);
    g_zb_log_mgr.store(&mgr);

    Client client;
    client.props["os"] = "ios";
    cc.SetPropInquiryInterface(&client);
    Condition ios[] = {{"os", "ios"}};
    cc.LocalSet("api.secret", ios, 1, "s3cr3t-token");
    char buf[64];
    uint32_t len = sizeof(buf);
    EXPECT_EQ(cc.LocalGet("api.secret", buf, &len), 1);
    EXPECT_TRUE(zmtest::WaitUntil([&] { return lines.Text().find("LocalGet key = api.secret") != std::string::npos; }));
    g_zb_log_mgr.store(nullptr);
    g_zb_logger_id.store(0);
    mgr.Stop();
    const std::string text = lines.Text();
    EXPECT_NE(text.find("LocalSet key = api.secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
}

TEST_F(ConfigCenterTest, CountersStartAtZeroAndStopAtTheLimits) {
    EXPECT_EQ(cc.LocalUserInt64DecByCount("calls", 3), -3);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("calls", 10), 7);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("calls", 0), 7);
    EXPECT_EQ(cc.LocalUserInt64IncByCount(nullptr, 5), 0);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("big", INT64_MAX), INT64_MAX);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("big", 1), INT64_MAX);
    EXPECT_EQ(cc.LocalUserInt64DecByCount("small", INT64_MIN), INT64_MAX);
    EXPECT_EQ(cc.LocalUserInt64DecByCount("neg", INT64_MAX), -INT64_MAX);
    EXPECT_EQ(cc.LocalUserInt64DecByCount("neg", 5), INT64_MIN);
}

TEST(ConfigCenterFileTest, ValidFileFillsAndFreezesTheCentre) {
    zmtest::TempDir tmp;
    const auto path = tmp.WriteFile("__configcentertest.json",
                                    "# values for the AV engine\n"
                                    "{\n"
                                    "  \"net\": {\"av.fps\": \"15\", \"av.on\": \"true\", \"skipped\": 5},\n"
                                    "     # an indented comment\n"
                                    "  \"local\": {\n"
                                    "    \"av.res\": [\n"
                                    "      {\"conditions\": {\"os\": \"ios\", \"n\": 1}, \"value\": \"720\"},\n"
                                    "      {\"conditions\": {}, \"value\": \"360\"},\n"
                                    "      {\"value\": \"no conditions member\"},\n"
                                    "      \"not an object\"\n"
                                    "    ]\n"
                                    "  }\n"
                                    "}\n");
    CConfigCenter cc(nullptr, nullptr, path.c_str());
    EXPECT_TRUE(cc.IsFrozen());
    EXPECT_EQ(cc.Size(), 2u);
    int64_t fps = 0;
    EXPECT_EQ(cc.GetInt64("av.fps", &fps), 1);
    EXPECT_EQ(fps, 15);
    char buf[32];
    uint32_t len = sizeof(buf);
    ASSERT_EQ(cc.LocalGet("av.res", buf, &len), 1);
    EXPECT_STREQ(buf, "360");

    // Frozen: changes are accepted and ignored; counters still count.
    EXPECT_EQ(cc.Set("av.fps", "30"), 1);
    EXPECT_EQ(cc.Remove("av.fps"), 1);
    EXPECT_EQ(cc.Clear(), 1);
    EXPECT_EQ(cc.LocalSet("av.res", nullptr, 0, "1080"), 1);
    EXPECT_EQ(cc.LocalRemove("av.res"), 1);
    EXPECT_EQ(cc.LocalClear(), 1);
    EXPECT_EQ(cc.GetInt64("av.fps", &fps), 1);
    EXPECT_EQ(fps, 15);
    EXPECT_EQ(cc.LocalSize(), 1u);
    EXPECT_EQ(cc.LocalUserInt64IncByCount("c", 2), 2);
}

TEST(ConfigCenterFileTest, MalformedOrMissingFileLeavesTheCentreEmptyAndWritable) {
    zmtest::TempDir tmp;
    const char* bodies[] = {
        "{\"net\": {\"a\": \"1\"}",           // unterminated
        "[{\"net\": {\"a\": \"1\"}}]",        // not an object
        "\"text\"",
        "",
        "# only a comment\n",
        "{\"net\": {\"a\": \"1\"},}",         // trailing comma
    };
    for (const char* body : bodies) {
        const auto path = tmp.WriteFile("bad.json", body);
        CConfigCenter cc(nullptr, nullptr, path.c_str());
        EXPECT_FALSE(cc.IsFrozen()) << body;
        EXPECT_EQ(cc.Size(), 0u) << body;
        cc.Set("a", "2");
        EXPECT_EQ(cc.Size(), 1u) << body;
    }
    CConfigCenter missing(nullptr, nullptr, (tmp.str() + "/absent.json").c_str());
    EXPECT_FALSE(missing.IsFrozen());
}

TEST(ConfigCenterFileTest, HostileFilesInTheWorkingFolderLeaveTheCentreEmpty) {
    zmtest::TempDir tmp;
    // Nested far deeper than the stack holds when each level is a call.
    const std::string deep = "{\"net\": " + std::string(1000000, '[') + "}";
    // Valid, but larger than any test file of values.
    const std::string large = "{\"net\": {\"a\": \"" + std::string(size_t(5) << 20, 'x') + "\"}}";
    for (const std::string* body : {&deep, &large}) {
        CConfigCenter cc(nullptr, nullptr, tmp.WriteFile("hostile.json", *body).c_str());
        EXPECT_FALSE(cc.IsFrozen());
        EXPECT_EQ(cc.Size(), 0u);
    }

    // A pipe named like the file is not opened for reading: that would wait for a writer.
    const std::string pipe = tmp.str() + "/__configcentertest.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto made = std::async(std::launch::async, [&] { return CConfigCenter(nullptr, nullptr, pipe.c_str()).IsFrozen(); });
    if (made.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY);  // lets the blocked reader go
        ::close(writer);
        ADD_FAILURE() << "reading the test file waited for a writer on a pipe";
    }
    EXPECT_FALSE(made.get());
}

TEST(ConfigCenterComponentTest, AnswersItsInterface) {
    zmtest::TempDir tmp;
    auto* cc = new CConfigCenter(nullptr, nullptr, (tmp.str() + "/none.json").c_str());
    IConfigCenter* itf = nullptr;
    ASSERT_EQ(cc->NonDelegatingQueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf->Set("k", "v"), 1);
    void* other = nullptr;
    EXPECT_EQ(itf->QueryInterface(IID_IComponentFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(itf->Release(), 0u);   // the last reference destroys it
}

}  // namespace
