// The reader's frame handling and dispatch: what bad frames, missing ids and unknown commands
// produce, that compressed and plain frames read alike, and what the log shows.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include "ReaderTestSupport.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

using LogCapture = zmtest::ProtocolLogCapture;
using zmtest::PlainFrame;
using zmtest::ReaderFixture;
using zmtest::ZlibFrame;

TEST(ConfMsgReaderCoreTest, NullCallbackIsRefusedWithOneLogLine) {
    LogCapture log;
    ConfMsgParser parser;
    std::vector<unsigned char> frame = PlainFrame("<cmd id=\"6605\"><UserID val=\"4\" /></cmd>");
    EXPECT_EQ(CONFMSG_NO_CALLBACK, parser.ProcessMsg(1, frame.data(), static_cast<uint32_t>(frame.size()), nullptr));
    EXPECT_EQ(std::vector<std::string>{"ProcessMsg:pReadCallback is NULL.\n"}, log.Lines());
}

TEST(ConfMsgReaderCoreTest, BadFramesAreUndecodableAndCallNothing) {
    std::vector<unsigned char> badZlib = {1, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
    std::vector<unsigned char> unknownFlag = PlainFrame("<cmd id=\"6605\"><UserID val=\"4\" /></cmd>");
    unknownFlag[0] = 2;
    const struct {
        const char* name;
        std::vector<unsigned char> frame;
    } cases[] = {
        {"empty", {}},
        {"flag byte only", {0}},
        {"unknown flag", unknownFlag},
        {"not a zlib stream", badZlib},
        {"not XML", PlainFrame("<cmd id=\"6605\"><UserID")},
        {"root is not cmd", PlainFrame("<msg id=\"6605\"><UserID val=\"4\" /></msg>")},
        {"compressed root is not cmd", ZlibFrame("<msg id=\"6605\"><UserID val=\"4\" /></msg>")},
        // Texts that end right after an opening bracket.
        {"lone bracket", PlainFrame("<")},
        {"lone bracket after white space", PlainFrame(" \r\n\t<")},
        {"lone bracket after a byte-order mark", PlainFrame("\xEF\xBB\xBF<")},
        {"lone bracket before a NUL", PlainFrame(std::string("<\0cmd id=\"6605\" />", 17))},
        {"compressed lone bracket", ZlibFrame("<")},
        // Texts that are not UTF-8, the one at the end cut inside a character.
        {"truncated UTF-8 at the end", PlainFrame("<cmd id=\"1100\">e>\"\xD2")},
        {"UTF-8 cut before the end", PlainFrame("<cmd id=\"6605\"><UserID val=\"\xE4\xB8\" /></cmd>")},
        {"Latin-1 text", PlainFrame("<cmd id=\"6605\"><UserID val=\"\xE9t\xE9\" /></cmd>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ReaderFixture f;
        std::vector<unsigned char> frame = c.frame;
        EXPECT_EQ(CONFMSG_UNDECODABLE,
                  f.parser.ProcessMsg(1, frame.empty() ? nullptr : frame.data(),
                                      static_cast<uint32_t>(frame.size()), &f.callback));
        EXPECT_TRUE(f.callback.calls.empty());
        EXPECT_EQ(std::vector<std::string>{"ProcessMsg: cann't En Data.\n"}, log.Lines());
    }
}

TEST(ConfMsgReaderCoreTest, MissingAndUnknownCommandIdsCallNothing) {
    LogCapture log;
    ReaderFixture f;
    EXPECT_EQ(CONFMSG_NO_COMMAND_ID, f.Feed("<cmd><UserID val=\"4\" /></cmd>"));
    // An id that is no number from 0 to 65535 names no command: "72141" is not 6605 + 65536.
    for (const char* id : {"72141", "65536", "-1", "6605x", "abc", ""}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CONFMSG_NO_COMMAND_ID, f.Feed(std::string("<cmd id=\"") + id + "\"><UserID val=\"4\" /></cmd>"));
    }
    EXPECT_TRUE(f.callback.calls.empty());
    EXPECT_TRUE(log.Lines().empty());

    f.parser.SetSessionID(9);
    for (const char* id : {"6621", "6636", "6639", "1", "65535"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CONFMSG_UNKNOWN_COMMAND, f.Feed(std::string("<cmd id=\"") + id + "\"><UserID val=\"4\" /></cmd>", 5));
    }
    EXPECT_TRUE(f.callback.calls.empty());
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("ProcessMsg  [5][9]:Command:6621.\n", lines[0]);
}

TEST(ConfMsgReaderCoreTest, UnicodeTextsAreRead) {
    ReaderFixture f;
    EXPECT_EQ(CONFMSG_OK, f.Feed("<cmd id=\"6609\"><UserID val=\"3\" /><Info><DisplayName val=\"\xE5\xBC\xA0\xC3\xA9"
                                 "\xF0\x9F\x98\x80\" /></Info></cmd>"));
    EXPECT_EQ("\xE5\xBC\xA0\xC3\xA9\xF0\x9F\x98\x80", f.callback.updatedUser.strNickName);
}

TEST(ConfMsgReaderCoreTest, CompressedAndPlainFramesReadAlike) {
    // Long enough that the sender would compress it.
    std::string xml = "<cmd id=\"6609\"><UserID val=\"12\" /><Right val=\"3\" />";
    for (int i = 0; i < 20; ++i)
        xml += "<Video><ID val=\"" + std::to_string(i) + "\" /><State val=\"2\" /></Video>";
    xml += "</cmd>";

    ReaderFixture plain;
    ReaderFixture zipped;
    std::vector<unsigned char> frame = ZlibFrame(xml);
    EXPECT_EQ(CONFMSG_OK, plain.Feed(xml));
    EXPECT_EQ(CONFMSG_OK, zipped.parser.ProcessMsg(1, frame.data(), static_cast<uint32_t>(frame.size()),
                                                   &zipped.callback));
    EXPECT_EQ(plain.callback.calls, zipped.callback.calls);
    ASSERT_EQ(2u, zipped.callback.calls.size());
    EXPECT_EQ(20u, zipped.callback.videos.size());
    EXPECT_EQ("OnUserRight(12, 3)", zipped.callback.calls[1]);
}

// Secrets of replies never reach the log: tokens, check codes and server GUIDs are masked
// wherever a reply is written out whole.
TEST(ConfMsgReaderCoreTest, LoggedRepliesMaskTokensCheckCodesAndGuids) {
    const char* const secrets[] = {"tok-SECRET", "987654321", "{12345678-9abc-def0-0123-456789abcdef}"};
    const std::string replies[] = {
        "<cmd id=\"30005\"><Result val=\"0\" /><RoomID val=\"5\" /><Token val=\"tok-SECRET\" /></cmd>",
        "<cmd id=\"6601\"><Result val=\"0\" /><AVServer><AppID val=\"3\" /><CheckCode val=\"987654321\" />"
        "<Addr val=\"tcp:127.0.0.1:5000\" /><Guid val=\"{12345678-9abc-def0-0123-456789abcdef}\" /></AVServer></cmd>",
        "<cmd id=\"6609\"><UserID val=\"1\" /><Info><Token val=\"tok-SECRET\" /></Info></cmd>",
    };
    for (const std::string& reply : replies) {
        LogCapture log;
        ReaderFixture f;
        f.Feed(reply);
        const std::string all = log.All();
        EXPECT_NE(std::string::npos, all.find("********")) << all;
        for (const char* secret : secrets)
            EXPECT_EQ(std::string::npos, all.find(secret)) << all;
    }
    // What was masked in the log still reaches the callback unchanged.
    ReaderFixture f;
    f.Feed(replies[0]);
    EXPECT_EQ("tok-SECRET", f.callback.room.strToken);
}

// The conference log as the core opens it: it prints a line of level 2 only when its own
// level admits it.
class FakeDesktopLog : public IWLog {
public:
    explicit FakeDesktopLog(int32_t level) : m_level(level) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetLevel(int32_t level) override { m_level = level; return S_OK; }
    HRESULT SetMode(int32_t) override { return S_OK; }
    int32_t GetLevel() override { return m_level; }
    int32_t GetMode() override { return 0; }
    const wchar_t* GetName() override { return L"ZMDeskTop"; }
    HRESULT PrintW(int32_t, const wchar_t*, ...) override { return E_FAIL; }
    HRESULT PrintA(int32_t level, const char* format, ...) override {
        if (m_level < level) return E_FAIL;
        va_list args;
        va_start(args, format);
        HRESULT hr = RealPrintA2(format, args);
        va_end(args);
        return hr;
    }
    HRESULT PrintW2(int32_t, const wchar_t*, va_list) override { return E_FAIL; }
    HRESULT PrintA2(int32_t, const char*, va_list) override { return E_FAIL; }
    HRESULT RealPrintW(const wchar_t*, ...) override { return E_FAIL; }
    HRESULT RealPrintA(const char*, ...) override { return E_FAIL; }
    HRESULT RealPrintW2(const wchar_t*, va_list) override { return E_FAIL; }
    HRESULT RealPrintA2(const char* format, va_list args) override {
        char line[4096];
        std::vsnprintf(line, sizeof(line), format, args);
        lines.emplace_back(line);
        return S_OK;
    }
    std::vector<std::string> lines;

private:
    int32_t m_level;
};

// Whole messages are written out only for a log that takes them: with no sink and a
// conference log closed or set above level 2, nothing asks for the text of a message.
TEST(ConfMsgReaderCoreTest, MessagesAreWrittenOutOnlyToAnOpenLog) {
    const std::string loginReply = "<cmd id=\"6601\"><Result val=\"1\" /></cmd>";
    EXPECT_FALSE(ConfProtocolLogOpen());
    {
        FakeDesktopLog quiet(1);
        g_pDesktopLog = &quiet;
        EXPECT_FALSE(ConfProtocolLogOpen());
        ReaderFixture f;
        EXPECT_EQ(CONFMSG_OK, f.Feed(loginReply));
        EXPECT_TRUE(quiet.lines.empty());
        g_pDesktopLog = nullptr;
    }
    {
        FakeDesktopLog open(2);
        g_pDesktopLog = &open;
        EXPECT_TRUE(ConfProtocolLogOpen());
        ReaderFixture f;
        EXPECT_EQ(CONFMSG_OK, f.Feed(loginReply));
        g_pDesktopLog = nullptr;
        ASSERT_EQ(2u, open.lines.size());
        EXPECT_EQ("ParseLoginRep:" + loginReply + "\n", open.lines[1]);
    }
    LogCapture sink;
    EXPECT_TRUE(ConfProtocolLogOpen());
}

}  // namespace
