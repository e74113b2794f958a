#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ZMLogAdaptor.h"
#include "platform/Console.h"
#include "tests/meetingcore/core/CoreTestLog.h"

namespace {

std::vector<std::string> g_console;
void CaptureConsole(const char* line) { g_console.push_back(line); }

// The conference log as the core opens it, its unconditional print recorded too.
class CapturedCoreLog : public coretest::CapturedDesktopLog {
public:
    HRESULT RealPrintA(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        HRESULT hr = RealPrintA2(format, args);
        va_end(args);
        return hr;
    }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char line[8192];
        std::vsnprintf(line, sizeof(line), format, args);
        return PrintA(0, "%s", line);
    }
};

class ZMLogAdaptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_console.clear();
        zmplatform::ConsoleSetSink(CaptureConsole);
    }
    void TearDown() override { zmplatform::ConsoleSetSink(nullptr); }
};

}  // namespace

TEST_F(ZMLogAdaptorTest, TextsReachTheCoreLogUnchangedAfterTheirConsolePrint) {
    struct Case {
        std::function<void(const std::string&)> call;
        std::string text, console, core;
    };
    std::string longText = "a";
    while (longText.size() < 5000) longText += "\xE4\xBC\x9A";  // characters of three bytes
    // The core keeps 4093 bytes of a line: "a", the 1363 whole characters that fit beside the
    // line break, and the line break.
    const std::string kept = longText.substr(0, 1 + 1363 * 3) + "\n";
    const std::vector<Case> cases = {
        {ZMLogAdaptor::Log, "100%d", "> Print: ZMLog:100%d\n\n", "100%d\n"},
        {ZMLogAdaptor::Log, longText, "> Print: ZMLog:" + longText + "\n\n", kept},
        {ZMLogAdaptor::LogWithFormat, "%s%n %x", "> Print: ZMLogWithFormat:%s%n %x\n\n", "%s%n %x\n"},
        {ZMLogAdaptor::Log, "ends a line\n", "> Print: ZMLog:ends a line\n\n\n", "ends a line\n"},
    };
    CapturedCoreLog core;
    for (const Case& c : cases) {
        g_console.clear();
        core.lines.clear();
        c.call(c.text);
        ASSERT_EQ(g_console.size(), 1u) << c.text;
        EXPECT_EQ(g_console[0].substr(g_console[0].find("> Print: ")), c.console);
        EXPECT_EQ(core.lines, std::vector<std::string>{c.core});
    }
}

TEST_F(ZMLogAdaptorTest, BeforeTheContainerStartsOnlyTheConsolePrintAppears) {
    ASSERT_EQ(g_pDesktopLog, nullptr);
    ZMLogAdaptor::Log("early 50%");
    ZMLogAdaptor::LogWithFormat("early too");
    ASSERT_EQ(g_console.size(), 2u);
    EXPECT_NE(g_console[0].find("ZMLog:early 50%"), std::string::npos);
    EXPECT_NE(g_console[1].find("ZMLogWithFormat:early too"), std::string::npos);
    CapturedCoreLog core;  // the container starts
    ZMLogAdaptor::Log("later");
    EXPECT_EQ(core.lines, std::vector<std::string>{"later\n"});
}
