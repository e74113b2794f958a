// Room notices, chat, captions, group rooms and call replies: the calls each message produces,
// its defaults and drop rules, names cut at character boundaries, and chat as the writer
// sends it reading back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "ReaderTestSupport.h"
#include "WriterReadBack.h"
#include "framecore/base/WTime.h"

namespace {

using zmtest::Field;
using zmtest::ReaderFixture;

const char* const kFileGuid = "{0a1b2c3d-0001-0002-0304-050607080910}";

std::string Cmd(int id, const std::string& body) {
    return "<cmd id=\"" + std::to_string(id) + "\">" + body + "</cmd>";
}

TEST(ConfMsgReaderRoomMiscTest, MessagesProduceTheirCalls) {
    const struct {
        const char* name;
        std::string xml;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {"knock allowed", Cmd(6504, Field("UserID", "5") + Field("Allow", "1")), CONFMSG_OK,
         {"OnAllowKnockUserNotify(5, 1)"}},
        {"knock allowed, defaults", Cmd(6504, ""), CONFMSG_OK, {"OnAllowKnockUserNotify(4294967295, 0)"}},
        {"knocking", Cmd(6604, Field("UserID", "5") + Field("DisplayName", "Ann") + Field("NickName", "a") +
                                   Field("Online", "0")),
         CONFMSG_OK, {"OnKnockUserNotify(5, Ann, a, 0)"}},
        {"knocking without nick name", Cmd(6604, Field("DisplayName", "Ann") + Field("Online", "2")), CONFMSG_OK,
         {"OnKnockUserNotify(4294967295, Ann, , 1)"}},
        {"knocking without online", Cmd(6604, Field("UserID", "5") + Field("DisplayName", "Ann")), CONFMSG_DROPPED, {}},
        {"knocking without display name", Cmd(6604, Field("UserID", "5") + Field("Online", "1")), CONFMSG_DROPPED, {}},
        {"chat without text", Cmd(6612, Field("SrcUserID", "1") + Field("DstUserID", "0") + Field("Text", "")),
         CONFMSG_DROPPED, {}},
        {"chat without destination", Cmd(6612, Field("SrcUserID", "1") + Field("Text", "hi")), CONFMSG_DROPPED, {}},
        {"chat, plain users", Cmd(6612, Field("SrcUserID", "1") + Field("DstUserID", "0") + Field("Text", "hi")),
         CONFMSG_OK, {"OnChatMsg(-1, hi, 0, 0, 1->0, src 0:1:, dst 0:0, font none)"}},
        {"chat, real users",
         Cmd(6612, Field("SrcUserID", "1") + Field("DstUserID", "0") + Field("Text", "hi") +
                       Field("SerialNumber", "12") + Field("NeedCheck", "1") + Field("Color", "255") +
                       Field("SrcLiveUserName", "Bob") + Field("SrcLiveUserId", "70") + Field("SrcUserType", "2") +
                       Field("DstUserType", "3") + Field("DstLiveUserId", "80")),
         CONFMSG_OK, {"OnChatMsg(12, hi, 255, 1, 1->0, src 2:70:Bob, dst 3:80, font none)"}},
        {"silence", Cmd(6614, ""), CONFMSG_OK, {"OnSilentNotify()"}},
        {"caption", Cmd(6615, "<Data>" + Field("Content", "Welcome") + Field("Type", "1") + Field("Align", "0") +
                                  Field("RollTime", "5") + Field("FontColor", "255") + Field("FontSize", "3") +
                                  "</Data>"),
         CONFMSG_OK, {"OnMeetingCharNotify(1, 0, Welcome, 5, 255, 3)"}},
        {"caption, empty data", Cmd(6615, "<Data />"), CONFMSG_OK, {"OnMeetingCharNotify(0, 1, , -1, -1, 2)"}},
        {"caption without data", Cmd(6615, Field("Content", "x")), CONFMSG_DROPPED, {}},
        {"caption closed", Cmd(6650, ""), CONFMSG_OK, {"OnMeetingCharClose()"}},
        {"file sent",
         Cmd(6616, Field("SrcUserID", "4") + "<FileInfo>" + Field("Guid", kFileGuid) + Field("Name", "a.pdf") +
                       Field("Size", "1000") + Field("CheckCode", "77") + Field("SrvAppID", "65537") +
                       Field("SrvAddrLink", "tcp:1.2.3.4:80") + "</FileInfo>"),
         CONFMSG_OK, {"OnSendFileNotify(4, 0a1b2c3d-0001, a.pdf, 1000, 77, 1, tcp:1.2.3.4:80)"}},
        {"file sent, defaults", Cmd(6616, "<FileInfo />"), CONFMSG_OK,
         {"OnSendFileNotify(-1, 00000000-0000, , 0, -1, 0, )"}},
        {"file sent without file", Cmd(6616, Field("SrcUserID", "4")), CONFMSG_DROPPED, {}},
        {"locked room", Cmd(6617, ""), CONFMSG_OK, {"OnRoomLockedWaiting()"}},
        {"system message", Cmd(6618, Field("Msg", "Server restarts") + Field("Type", "3")), CONFMSG_OK,
         {"OnSysMsg(3, Server restarts)"}},
        {"system message, type 1 by default", Cmd(6618, Field("Msg", "x")), CONFMSG_OK, {"OnSysMsg(1, x)"}},
        {"system message without text", Cmd(6618, Field("Type", "3")), CONFMSG_DROPPED, {}},
        {"watermark",
         Cmd(6619, "<DataItem><RoomData><msg id=\"6750\">" + Field("WaterMarkState", "1") + Field("Timer", "30") +
                       "</msg></RoomData></DataItem>"),
         CONFMSG_OK, {"OnSetWaterMark(1, 30)"}},
        {"watermark, defaults", Cmd(6619, "<DataItem><RoomData><msg id=\"6750\" /></RoomData></DataItem>"), CONFMSG_OK,
         {"OnSetWaterMark(0, 0)"}},
        {"room data of another kind", Cmd(6619, "<DataItem><RoomData><msg id=\"6751\">" +
                                                    Field("WaterMarkState", "1") + "</msg></RoomData></DataItem>"),
         CONFMSG_DROPPED, {}},
        {"room data without its path", Cmd(6619, "<DataItem><msg id=\"6750\" /></DataItem>"), CONFMSG_DROPPED, {}},
        {"mix, defaults", Cmd(6620, ""), CONFMSG_OK, {"OnAVMixParamRep(8 0, 320 240 10 3 1 64000 80 10)"}},
        {"mix",
         Cmd(6620, "<Audio>" + Field("FecType", "2") + "</Audio><Video>" + Field("Width", "640") +
                       Field("Height", "480") + Field("KeyFrameInterval", "5") + "</Video>"),
         CONFMSG_OK, {"OnAVMixParamRep(8 2, 640 480 10 3 1 64000 80 5)"}},
        {"on-screen display",
         Cmd(6622, "<DateTime>" + Field("Pos", "1") + Field("Size", "3") + Field("Color", "255") +
                       "</DateTime><UserName>" + Field("Pos", "2") + "</UserName>"),
         CONFMSG_OK, {"OnOSDParamNoitfy(1 3 255, 2 2 255)"}},
        {"on-screen display, colours by default", Cmd(6622, "<DateTime /><UserName />"), CONFMSG_OK,
         {"OnOSDParamNoitfy(3 2 -1, 1 2 -1)"}},
        {"on-screen display without user name", Cmd(6622, "<DateTime />"), CONFMSG_DROPPED, {}},
        {"group rooms",
         Cmd(6623, "<RoomInfo>" + Field("RoomID", "100") + Field("Theme", "A") + Field("Creator", "1") +
                       Field("Duration", "600") + Field("EnableJoin", "0") + Field("MaxUserCount", "8") +
                       "</RoomInfo><RoomInfo>" + Field("Theme", "no id") + "</RoomInfo><RoomInfo>" +
                       Field("RoomID", "101") + "</RoomInfo>"),
         CONFMSG_INCOMPLETE, {"OnCreateGroupRoomMsg([100:A:1:600:0:1:8 101::0:0:1:1:-1])"}},
        {"group rooms, none with an id", Cmd(6623, "<RoomInfo>" + Field("Theme", "A") + "</RoomInfo>"),
         CONFMSG_DROPPED, {}},
        {"enter group room",
         Cmd(6624, Field("RoomID", "100") + Field("SrcUserID", "3") + Field("Theme", "A") + Field("Creator", "1") +
                       Field("RoomSrvNodeID", "n1") + Field("Right", "2") + Field("Token", "t") +
                       Field("SrvAddr", "tcp:1.2.3.4:80")),
         CONFMSG_OK, {"OnUserEnterGroupRoomRep(3, 100:A:1:n1:tcp:1.2.3.4:80, 2)"}},
        {"enter group room, defaults",
         Cmd(6624, Field("RoomID", "100") + Field("RoomSrvNodeID", "") + Field("Token", "") + Field("SrvAddr", "")),
         CONFMSG_OK, {"OnUserEnterGroupRoomRep(0, 100::0::, 255)"}},
        {"enter group room without token",
         Cmd(6624, Field("RoomID", "100") + Field("RoomSrvNodeID", "n1") + Field("SrvAddr", "a")), CONFMSG_DROPPED, {}},
        {"enter group room without room",
         Cmd(6624, Field("RoomSrvNodeID", "n1") + Field("Token", "t") + Field("SrvAddr", "a")), CONFMSG_DROPPED, {}},
        {"group rooms closed", Cmd(6625, Field("RoomID", "100") + "<RoomID />" + Field("Other", "5") +
                                             Field("RoomID", "101")),
         CONFMSG_OK, {"OnCloseGroupRoomMsg([100 101])"}},
        {"group rooms closed, none", Cmd(6625, "<RoomID />"), CONFMSG_DROPPED, {}},
        {"back in the main room", Cmd(6626, Field("SrcUserID", "3")), CONFMSG_OK, {"OnUserEnterMainRoomRep(3)"}},
        {"back in the main room, default", Cmd(6626, ""), CONFMSG_OK, {"OnUserEnterMainRoomRep(0)"}},
        {"rename", Cmd(6627, Field("Name", "Weekly")), CONFMSG_OK, {"OnMeetingRenameReq(Weekly)"}},
        {"rename without name", Cmd(6627, ""), CONFMSG_OK, {"OnMeetingRenameReq()"}},
        {"invitation code", Cmd(6634, Field("InviteCode", "A1B2")), CONFMSG_OK, {"OnInvitationCodeReq(A1B2)"}},
        {"invitation code empty", Cmd(6634, Field("InviteCode", "")), CONFMSG_DROPPED, {}},
    };
    zmtest::ExpectFrameCases(cases);
}

TEST(ConfMsgReaderRoomMiscTest, CallRepliesGoToTheOperationsOfTheirCallType) {
    const std::string invitation = "<ReqCallInfo>" + Field("CalleeUserID", "501") + Field("CalleeNum", "8001") +
                                   "</ReqCallInfo><ReqCallInfo>" + Field("CalleeNum", "8002") + "</ReqCallInfo>";
    const std::string list = "<CallInfo>" + Field("CalleeNum", "1") + Field("CalleeUserID", "11") +
                             Field("CallState", "1") + "</CallInfo><CallInfo>" + Field("CalleeNum", "2") +
                             Field("CalleeUserID", "12") + Field("CallState", "2") + "</CallInfo><CallInfo>" +
                             Field("CalleeNum", "3") + Field("CalleeUserID", "13") + Field("CallState", "3") +
                             "</CallInfo><CallInfo>" + Field("CalleeNum", "4") + Field("CalleeUserID", "14") +
                             Field("CallState", "4") + "</CallInfo><CallInfo>" + Field("CalleeNum", "5") +
                             Field("CalleeUserID", "15") + Field("CallState", "0") + "</CallInfo><CallInfo>" +
                             Field("CalleeNum", "6") + Field("CalleeUserID", "16") + "</CallInfo>";
    const std::string allIdle = "<CallInfo>" + Field("CalleeNum", "4") + Field("CalleeUserID", "14") +
                                Field("CallState", "4") + "</CallInfo>";
    const struct {
        const char* name;
        std::string xml;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {"invitation, telephone by default", Cmd(6742, Field("OprResult", "0") + invitation), CONFMSG_OK,
         {"OnCallInvitationReq(0, [8001:501:800])"}},
        {"invitation, H.323", Cmd(6742, Field("CallType", "2") + invitation), CONFMSG_OK,
         {"OnH323CallReq(-1, [8001:501:800])"}},
        {"invitation, empty list", Cmd(6742, Field("OprResult", "3")), CONFMSG_OK, {"OnCallInvitationReq(3, [])"}},
        {"invitation, unknown call type", Cmd(6742, Field("CallType", "3") + invitation), CONFMSG_DROPPED, {}},
        {"hang-up", Cmd(6744, Field("OprResult", "0") + Field("CalleeNum", "8001")), CONFMSG_OK,
         {"OnHangupReq(0, 8001:0:800)"}},
        {"hang-up, H.323", Cmd(6744, Field("CallType", "2") + Field("CalleeNum", "8001")), CONFMSG_OK,
         {"OnH323HangupReq(-1, 8001:0:800)"}},
        {"hang-up without number", Cmd(6744, Field("OprResult", "0")), CONFMSG_DROPPED, {}},
        {"hang-up, unknown call type", Cmd(6744, Field("CallType", "3") + Field("CalleeNum", "1")), CONFMSG_DROPPED,
         {}},
        {"call state", Cmd(6745, Field("CallState", "5") + Field("ReleaseCause", "16") + Field("CalleeNum", "8001")),
         CONFMSG_OK, {"OnCallStateNotify(5, 8001)"}},
        {"call state, H.323", Cmd(6745, Field("CallType", "2") + Field("CalleeNum", "8001")), CONFMSG_OK,
         {"OnH323CallStateNotify(-1, -1, 8001)"}},
        {"call state, empty number", Cmd(6745, Field("CallState", "5") + Field("CalleeNum", "")), CONFMSG_DROPPED, {}},
        {"call state without number", Cmd(6745, Field("CallState", "5")), CONFMSG_DROPPED, {}},
        {"call state, unknown call type", Cmd(6745, Field("CallType", "3") + Field("CalleeNum", "1")),
         CONFMSG_DROPPED, {}},
        {"call list", Cmd(6747, Field("OprResult", "0") + list), CONFMSG_OK,
         {"OnCallListReq(0, [1:11:802 2:12:801 3:13:804])"}},
        {"call list, H.323", Cmd(6747, Field("CallType", "2") + list), CONFMSG_OK,
         {"OnH323CallListReq(-1, [1:11:802 2:12:801 3:13:804])"}},
        {"call list with no calls", Cmd(6747, allIdle), CONFMSG_DROPPED, {}},
        {"call list, unknown call type", Cmd(6747, Field("CallType", "3") + list), CONFMSG_DROPPED, {}},
    };
    zmtest::ExpectFrameCases(cases);

    // A call built from a number has the call records' defaults besides its number and user.
    ReaderFixture f;
    f.Feed(Cmd(6742, invitation));
    const CallUserInfo& user = f.callback.callUsers.front();
    EXPECT_EQ(2, user.bSex);
    EXPECT_EQ(1, user.bOnline);
    EXPECT_EQ(1, user.bVirtualUser);
    EXPECT_EQ(1, user.bOp);
}

TEST(ConfMsgReaderRoomMiscTest, CallStateIsLogged) {
    zmtest::ProtocolLogCapture log;
    ReaderFixture f;
    f.Feed(Cmd(6745, Field("CallType", "2") + Field("CallState", "3") + Field("CalleeNum", "8001")));
    EXPECT_NE(std::string::npos,
              log.All().find("ConfMsgParser::ParseCallStatueNotify:CallState:3,ReleaseCause:-1,calltype:2,"
                             "strCallNum:8001.\n"));
}

TEST(ConfMsgReaderRoomMiscTest, NamesAreCutAtCharacterBoundaries) {
    // 254 ASCII bytes and a three-byte character: 257 bytes, cut to 254, not into the character.
    const std::string longName = std::string(254, 'a') + "\xE4\xB8\xAD";
    const std::string ascii300(300, 'b');
    ReaderFixture f;
    f.Feed(Cmd(6604, Field("UserID", "1") + Field("DisplayName", longName) + Field("NickName", ascii300) +
                         Field("Online", "1")));
    ASSERT_EQ(1u, f.callback.calls.size());
    EXPECT_EQ("OnKnockUserNotify(1, " + std::string(254, 'a') + ", " + std::string(255, 'b') + ", 1)",
              f.callback.calls[0]);

    // Face names keep at most 31 bytes; the real user's name at most 511.
    const std::string face = std::string(30, 'f') + "\xC3\xA9";
    const std::string live = std::string(510, 'l') + "\xC3\xA9";
    f.Feed(Cmd(6612, Field("SrcUserID", "1") + Field("DstUserID", "0") + Field("Text", "hi") +
                         "<Font Name=\"" + face + "\" Height=\"-12\" Weight=\"700\" Italic=\"1\" CharSet=\"134\" />" +
                         Field("SrcLiveUserName", live)));
    ASSERT_TRUE(f.callback.chat.font.has_value());
    EXPECT_EQ(std::string(30, 'f'), f.callback.chat.font->lfFaceName);
    EXPECT_EQ(-12, f.callback.chat.font->lfHeight);
    EXPECT_EQ(0, f.callback.chat.font->lfWidth);
    EXPECT_EQ(700, f.callback.chat.font->lfWeight);
    EXPECT_EQ(1, f.callback.chat.font->lfItalic);
    EXPECT_EQ(0, f.callback.chat.font->lfUnderline);
    EXPECT_EQ(134, f.callback.chat.font->lfCharSet);
    EXPECT_EQ(std::string(510, 'l'), f.callback.chat.src_real_user.display_name);
}

TEST(ConfMsgReaderRoomMiscTest, GroupRoomsCarryTheLocalTimeTheyWereRead) {
    WBASELIB::TestClock::Install(true);
    WBASELIB::TestClock::Advance(5000);
    const uint32_t now = WBASELIB::GetTickCount();
    ReaderFixture f;
    f.Feed(Cmd(6623, "<RoomInfo>" + Field("RoomID", "100") + "</RoomInfo>"));
    WBASELIB::TestClock::Uninstall();
    ASSERT_EQ(1u, f.callback.groupRooms.size());
    EXPECT_EQ(now, f.callback.groupRooms.front().dwLocalTime);
    EXPECT_TRUE(f.callback.groupRooms.front().mapUser.empty());
}

TEST(ConfMsgReaderRoomMiscTest, ChatReadsBackAsWritten) {
    zmtest::WriterReadBack sent;
    ASSERT_TRUE(sent.Start());

    ChatMsgInfo msg;
    msg.msg = "Hello \xE4\xB8\x96\xE7\x95\x8C <&>";
    msg.color = 0xFF00;
    msg.src_user_id = 1;
    msg.dst_user_id = 2;
    tagLOGFONTA font;
    std::strcpy(font.lfFaceName, "Arial");
    font.lfHeight = -14;
    font.lfWidth = 6;
    font.lfWeight = 400;
    font.lfUnderline = 1;
    font.lfStrikeOut = 1;
    font.lfCharSet = 1;
    font.lfItalic = 1;
    msg.font = font;
    msg.src_real_user = {4, 70, "Live name"};
    msg.dst_real_user = {5, 80, ""};
    ASSERT_EQ(S_OK, sent.writer.WriteChatMsg(msg));
    std::string text = sent.TakeSentText();
    ASSERT_FALSE(text.empty());
    // The room server relays the chat message under the incoming id.
    const size_t id = text.find("id=\"");
    ASSERT_NE(std::string::npos, id);
    text.replace(id + 4, 4, "6612");

    EXPECT_EQ(CONFMSG_OK, sent.f.Feed(text));
    ASSERT_EQ(1u, sent.f.callback.calls.size());
    const ChatMsgInfo& got = sent.f.callback.chat;
    EXPECT_EQ(msg.msg, got.msg);
    EXPECT_EQ(msg.color, got.color);
    EXPECT_EQ(1, got.src_user_id);
    EXPECT_EQ(2, got.dst_user_id);
    ASSERT_TRUE(got.font.has_value());
    EXPECT_STREQ("Arial", got.font->lfFaceName);
    EXPECT_EQ(std::make_tuple(-14, 6, 400, 1, 1, 1, 1),
              std::make_tuple(got.font->lfHeight, got.font->lfWidth, got.font->lfWeight, int(got.font->lfUnderline),
                              int(got.font->lfStrikeOut), int(got.font->lfCharSet), int(got.font->lfItalic)));
    EXPECT_EQ(std::make_tuple(4, 70, std::string("Live name")),
              std::make_tuple(got.src_real_user.user_type, got.src_real_user.user_id, got.src_real_user.display_name));
    EXPECT_EQ(std::make_tuple(5, 80), std::make_tuple(got.dst_real_user.user_type, got.dst_real_user.user_id));
}

}  // namespace
