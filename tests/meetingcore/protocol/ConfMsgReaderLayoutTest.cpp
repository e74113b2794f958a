// Window layout messages: the room's window state notice in both its forms, and the layout one
// client tells another; what the writer sends must read back unchanged.
#include <gtest/gtest.h>

#include "ReaderTestSupport.h"
#include "WriterReadBack.h"

namespace {

using zmtest::ReaderFixture;

typedef MeetingWndState::DataBlock Block;

Block MakeBlock(uint8_t pos, int32_t type, uint32_t id, uint32_t userData) {
    Block b;
    b.pos = pos;
    b.dataType = type;
    b.dataID = id;
    b.userData = userData;
    return b;
}

std::string Blocks(const std::list<Block>& blocks) {
    std::string out;
    for (const Block& b : blocks) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(b.pos) + ":" + std::to_string(b.dataType) + ":" + std::to_string(b.dataID) + ":" +
               std::to_string(b.userData);
    }
    return out;
}

std::string Area(const MeetingWndState::AreaData& a) {
    return std::to_string(a.AreaDataid) + "/" + std::to_string(a.screenID) + "/" + std::to_string(a.style) + "/" +
           std::to_string(a.userData) + " [" + Blocks(a.dataBlockList) + "]";
}

// One line per record: screen, mode, full area, tab area, split area, full block.
std::string Describe(const MeetingWndState& s) {
    std::string ids;
    for (uint8_t id : s.fullArea.idSet)
        ids += std::to_string(id);
    return "screen " + std::to_string(s.screenID) + " mode " + std::to_string(s.layoutMode) + " full " +
           std::to_string(s.fullArea.style) + "/" + std::to_string(s.fullArea.userData) + "/{" + ids + "} tab " +
           Area(s.tabArea) + " split " + Area(s.splitArea) + " block " + Blocks({s.fullDataBlock});
}

std::vector<std::string> Describe(const std::vector<MeetingWndState>& states) {
    std::vector<std::string> out;
    for (const MeetingWndState& s : states)
        out.push_back(Describe(s));
    return out;
}

TEST(ConfMsgReaderLayoutTest, WindowStateNoticeReadsBothForms) {
    const struct {
        const char* name;
        std::string xml;
        std::string call;  // empty: nothing is called
        std::vector<std::string> states;
    } cases[] = {
        {"older form, no mode", "<cmd id=\"6613\"><Full val=\"1\" /><DataActive val=\"2\" /></cmd>", "", {}},
        {"older form",
         "<cmd id=\"6613\"><Mode val=\"3\" /><Full val=\"1\" /><DataActive val=\"2\" /><VideoRelayID val=\"5\" />"
         "<FullVideoID val=\"77\" /><FullVideoMediaID val=\"1\" /><ValidFullMode val=\"1\" />"
         "<Video><UserID val=\"10\" /><MediaID val=\"2\" /><Pos val=\"1\" /></Video>"
         "<Video><UserID val=\"0\" /><Pos val=\"2\" /></Video><Video><UserID val=\"11\" /></Video></cmd>",
         "OnWndState(1, 1, 0)",
         {"screen 0 mode 3 full 0/0/{2} tab 1/0/1/2 [] split 2/0/2/5 [1:6:10:2 0:6:11:0] block 0:6:77:1"}},
        {"older form, V2 overrides mode and full",
         "<cmd id=\"6613\"><Mode val=\"3\" /><Full val=\"0\" /><V2><Mode val=\"1\" /><Full val=\"4\" /></V2></cmd>",
         "OnWndState(1, 0, 0)",
         {"screen 0 mode 1 full 3/0/{12} tab 1/0/1/0 [] split 2/0/2/0 [] block 0:6:0:0"}},
        {"older form, V2 without mode fails",
         "<cmd id=\"6613\"><Mode val=\"3\" /><V2><Full val=\"1\" /></V2></cmd>", "", {}},
        {"new form, absent fields take their defaults", "<cmd id=\"6613\"><V3 /></cmd>", "OnWndState(1, 0, 1)",
         {"screen 0 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:6:0:0"}},
        {"new form, full-area ids 0 and -1 are no ids: style ignored",
         "<cmd id=\"6613\"><V3><FullArea><Style val=\"3\" /><UserData val=\"9\" /><ID val=\"0\" /><ID val=\"-1\" />"
         "</FullArea><Style val=\"3\" /><UserData val=\"9\" /></V3></cmd>",
         "OnWndState(1, 0, 1)",
         {"screen 0 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:6:0:0"}},
        {"new form, full-area style beside the ids",
         "<cmd id=\"6613\"><V3><LayoutMode val=\"2\" /><FullArea><ID val=\"1\" /></FullArea><Style val=\"3\" />"
         "<UserData val=\"7\" /></V3></cmd>",
         "OnWndState(1, 0, 1)",
         {"screen 0 mode 2 full 3/7/{1} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:6:0:0"}},
        {"new form, areas: unknown id and style skipped, id 1 with style 2 fills the split area",
         "<cmd id=\"6613\"><V3><ScreenID val=\"0\" /><ValidFullMode val=\"1\" />"
         "<DataArea><ID val=\"3\" /><Style val=\"1\" /><Item><Data val=\"5\" /></Item></DataArea>"
         "<DataArea><ID val=\"2\" /><Style val=\"7\" /><Item><Data val=\"6\" /></Item></DataArea>"
         "<DataArea><ID val=\"1\" /><Style val=\"2\" /><UserData val=\"-5\" /><ScreenID val=\"1\" />"
         "<Item><Pos val=\"0\" /><Data val=\"0\" /><Type val=\"6\" /></Item>"
         "<Item><Pos val=\"1\" /><Data val=\"12\" /><Type val=\"6\" /><UserData val=\"3\" /></Item></DataArea>"
         "</V3></cmd>",
         "OnWndState(1, 1, 1)",
         {"screen 0 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/1/2/0 [1:6:12:3] block 0:6:0:0"}},
        {"new form, negative area screen takes the record's screen",
         "<cmd id=\"6613\"><V3><ScreenID val=\"2\" /><DataArea><ID val=\"1\" /><Style val=\"1\" />"
         "<ScreenID val=\"-1\" /><UserData val=\"4\" /><Item><Data val=\"9\" /><Type val=\"2\" /></Item></DataArea>"
         "</V3></cmd>",
         "OnWndState(1, 0, 1)",
         {"screen 2 mode -1 full 0/0/{} tab 1/2/1/4 [0:2:9:0] split 2/0/2/4 [] block 0:6:0:0"}},
        {"new form wins over the older summary; full mode from screen 0",
         "<cmd id=\"6613\"><Mode val=\"1\" /><Full val=\"1\" />"
         "<V3><ScreenID val=\"1\" /><ValidFullMode val=\"0\" /><FullDataType val=\"2\" /><FullDataID val=\"4\" />"
         "<FullUserData val=\"8\" /></V3><V3><ScreenID val=\"0\" /><ValidFullMode val=\"1\" /></V3></cmd>",
         "OnWndState(2, 1, 1)",
         {"screen 1 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:2:4:8",
          "screen 0 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:6:0:0"}},
        {"screen 0 first: a later screen does not change the full mode",
         "<cmd id=\"6613\"><V3><ValidFullMode val=\"1\" /></V3><V3><ScreenID val=\"1\" /></V3></cmd>",
         "OnWndState(2, 1, 1)",
         {"screen 0 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:6:0:0",
          "screen 1 mode -1 full 0/0/{} tab 1/0/1/0 [] split 2/0/2/4 [] block 0:6:0:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderFixture f;
        const int result = f.Feed(c.xml);
        if (c.call.empty()) {
            EXPECT_EQ(CONFMSG_DROPPED, result);
            EXPECT_TRUE(f.callback.calls.empty());
            continue;
        }
        EXPECT_EQ(CONFMSG_OK, result);
        EXPECT_EQ(std::vector<std::string>{c.call}, f.callback.calls);
        EXPECT_EQ(c.states, Describe(f.callback.wndStates));
    }
}

TEST(ConfMsgReaderLayoutTest, NoticeIsLoggedWhole) {
    zmtest::ProtocolLogCapture log;
    ReaderFixture f;
    f.Feed("<cmd id=\"6613\"><Mode val=\"1\" /></cmd>");
    EXPECT_NE(std::string::npos, log.All().find("ConfMsgParser::ProcessMsg CONF_CMDID_WNDSTATENOTIFY:<cmd id=\"6613\">"));
}

// Two screens with full areas, blocks in both areas, and a tab area on another screen.
std::vector<MeetingWndState> SampleLayout() {
    MeetingWndState main;
    main.layoutMode = 2;
    main.fullArea.style = 3;
    main.fullArea.userData = 7;
    main.fullArea.idSet = {1, 2};
    main.tabArea.userData = 1;
    main.tabArea.dataBlockList = {MakeBlock(1, 2, 500, 9), MakeBlock(0, 3, 501, 0)};
    main.splitArea.userData = 4;
    main.splitArea.dataBlockList.push_back(MakeBlock(2, 6, 42, 1));
    main.fullDataBlock = MakeBlock(0, 6, 42, 1);
    MeetingWndState second;
    second.screenID = 1;
    second.layoutMode = 3;
    second.fullArea.idSet = {2};
    second.splitArea.userData = 0;
    second.splitArea.dataBlockList.push_back(MakeBlock(0, 6, 43, 2));
    return {main, second};
}

class LayoutRoundTripTest : public ::testing::Test, protected zmtest::WriterReadBack {
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(LayoutRoundTripTest, RoomLayoutReadsBackAsWritten) {
    const std::vector<MeetingWndState> sent = SampleLayout();
    ASSERT_EQ(S_OK, writer.WriteWndState(sent, true));
    // The room server relays the room layout as the window state notice.
    std::string text = TakeSentText();
    ASSERT_FALSE(text.empty());
    const size_t id = text.find("6513");
    ASSERT_NE(std::string::npos, id);
    text.replace(id, 4, "6613");
    EXPECT_EQ(CONFMSG_OK, f.Feed(text));
    ASSERT_EQ(std::vector<std::string>{"OnWndState(2, 1, 1)"}, f.callback.calls);
    EXPECT_EQ(Describe(sent), Describe(f.callback.wndStates));
}

TEST_F(LayoutRoundTripTest, LayoutToldToOneUserReadsBackAsWritten) {
    const std::vector<MeetingWndState> sent = SampleLayout();
    ASSERT_EQ(S_OK, writer.TellWndState(5, 6, sent));
    std::string text = TakeSentText();
    ASSERT_FALSE(text.empty());
    // The answer to a layout request travels as the set-layout reply.
    const size_t id = text.find("6753");
    ASSERT_NE(std::string::npos, id);
    text.replace(id, 4, "6754");
    zmtest::ProtocolLogCapture log;
    EXPECT_EQ(CONFMSG_OK, f.Feed(text));
    ASSERT_EQ(std::vector<std::string>{"OnSetWndStateRep(2)"}, f.callback.calls);
    EXPECT_EQ(Describe(sent), Describe(f.callback.wndStates));
    EXPECT_NE(std::string::npos, log.All().find("ConfMsgParser::ParseSetWndState:<msg id=\"6754\">"));
}

}  // namespace
