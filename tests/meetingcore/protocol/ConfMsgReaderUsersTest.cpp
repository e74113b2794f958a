// The room login reply and the user messages: record defaults, the stop rules for incomplete
// users, the user-state calls and their order, and the permissions handed to the core.
#include <gtest/gtest.h>

#include <ctime>

#include "ReaderTestSupport.h"

namespace {

using zmtest::PermissionCapture;
using zmtest::ReaderFixture;

// A complete user of the users-entered message, with extra fields appended inside.
std::string EnteredUser(int id, const std::string& extra = "", const char* role = "<Role val=\"attendee\" />") {
    const std::string n = std::to_string(id);
    return "<User><UserID val=\"" + n + "\" /><Right val=\"2\" /><UserLevel val=\"1\" /><Name val=\"u" + n +
           "\" /><DisplayName val=\"User " + n + "\" />" + role +
           "<DataState val=\"0\" /><VNCState val=\"0\" />" + extra + "</User>";
}

TEST(ConfMsgReaderUsersTest, FailedRoomLoginReportsDefaultRecords) {
    PermissionCapture permissions;
    ReaderFixture f;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    EXPECT_EQ(CONFMSG_OK, f.Feed("<cmd id=\"6601\"><Result val=\"5\" /><RoomInfo><Name val=\"x\" /></RoomInfo>"
                                 "<UserPermission><KickUser val=\"1\" /></UserPermission></cmd>"));
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(std::vector<std::string>{"OnLoginRep(5, 0 nodes, 0 depts)"}, f.callback.calls);
    EXPECT_TRUE(permissions.Decisions({0, 31}, {"KickUser"}).empty());

    const RoomInfo& room = f.callback.room;
    EXPECT_EQ("", room.strRoomName);
    EXPECT_EQ(1, room.bH323VideoMode);
    EXPECT_EQ(0, room.bH323VideoNum);
    EXPECT_EQ(4294967295u, room.dwCompanyID);
    EXPECT_EQ(1, room.bEnableChat);
    EXPECT_EQ(1, room.bEnableP2PChat);
    EXPECT_EQ(1, room.bEnablePubChat);
    EXPECT_EQ(0, room.bEnableChatCheck);
    EXPECT_EQ(1, room.bEnableSendFile);
    EXPECT_EQ(0, room.bEnableSaveWB);
    EXPECT_EQ(255, room.bEnableVoiceMotivation);
    EXPECT_EQ(0, room.bUserSrvAVSetting);
    EXPECT_GE(room.tStartTime, before);
    EXPECT_LE(room.tStartTime, after);

    const RoomConfig& c = f.callback.roomConfig;
    EXPECT_EQ(1, c.bEnableWB);
    EXPECT_EQ(1, c.bEnableVideo);
    EXPECT_EQ(0, c.bEnableMultiVideo);
    EXPECT_EQ(16u, c.dwVideoRcvCountAttender);
    EXPECT_EQ(720u, c.dwVideoWidth);
    EXPECT_EQ(576u, c.dwVideoHeight);
    EXPECT_EQ(1000u, c.dwVideoBitrate);
    EXPECT_EQ(1000u, c.dwMediaBitrate);
    EXPECT_EQ(30u, c.dwVideoFrameRate);

    EXPECT_EQ(zbmeeting::TERMINAL_DEFAULT, f.callback.localUser.TerminalType);
    EXPECT_EQ(0u, f.callback.localUser.dwBuyServer);
    EXPECT_EQ(0, f.callback.videoParam.nWidth);
    EXPECT_EQ("", f.callback.servers.strAVAddr);
}

TEST(ConfMsgReaderUsersTest, RoomLoginReplyFillsEveryRecord) {
    PermissionCapture permissions;
    CConfDataContainer::getInstance().SetLocalUserID(31);
    ReaderFixture f;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    f.Feed("<cmd id=\"6601\" ver=\"3.2\"><Result val=\"0\" /><UserSrvNodeID val=\"ignored\" />"
           "<NodeInfo><Node><NodeID val=\"n1\" /><NodeName val=\"Top\" /></Node>"
           "<Node><NodeID val=\"n2\" /><NodeName val=\"Sub\" /><ParentNodeID val=\"n1\" /></Node></NodeInfo>"
           "<DeptInfo><Dept><NodeID val=\"d1\" /><NodeName val=\"Sales\" /><ParentNodeID val=\"n2\" /></Dept></DeptInfo>"
           "<UserPermission><KickUser val=\"1\" /><LockMeeting val=\"0\" /><Chat val=\"2\" /><Video /></UserPermission>"
           "<RoomInfo><Name val=\"Weekly\" /><CompanyID val=\"44\" /><Lock val=\"1\" /><EnableChat val=\"0\" />"
           "<EnableChatMsgCheck val=\"5\" /><EnableVoiceMotivation val=\"0\" /><StartTime val=\"1000\" />"
           "<CurTime val=\"1600\" /><RoomConfig><EnableVideo val=\"0\" /><VideoBitrate val=\"2048\" />"
           "<VideoWidth val=\"1280\" /></RoomConfig></RoomInfo>"
           "<AVSetting><UseSetting val=\"1\" /><VideoCodec val=\"7\" /><VideoSize val=\"9\" />"
           "<VideoBitrate val=\"512\" /></AVSetting>"
           "<UserInfo><Right val=\"3\" /><DisplayName val=\"Me\" /><BuyServer val=\"-5\" /><Role val=\"presenter\" />"
           "<EnableOnlineInvitation val=\"7\" /></UserInfo>"
           "<SupportZBP val=\"1\" /><AVServer><AppID val=\"3\" /><CheckCode val=\"-1\" /><Addr val=\"tcp:av:1\" />"
           "<Guid val=\"{12345678-9abc-def0-0123-456789abcdef}\" /></AVServer>"
           "<FilesServer><AppID val=\"9\" /><Addr val=\"tcp:files:2\" /></FilesServer></cmd>");
    ASSERT_EQ(std::vector<std::string>{"OnLoginRep(0, 2 nodes, 1 depts)"}, f.callback.calls);
    EXPECT_EQ((std::vector<std::string>{"31 KickUser 1", "31 LockMeeting 0"}),
              permissions.Decisions({31}, {"KickUser", "LockMeeting", "Chat", "Video"}));

    EXPECT_EQ(1, f.callback.nodes.front().nNodeType);
    EXPECT_EQ("n1", f.callback.nodes.back().strParentID);
    EXPECT_EQ(2, f.callback.depts.front().nNodeType);
    EXPECT_EQ("Sales", f.callback.depts.front().strNodeName);

    const RoomInfo& room = f.callback.room;
    EXPECT_EQ("Weekly", room.strRoomName);
    EXPECT_EQ(44u, room.dwCompanyID);
    EXPECT_EQ(1, room.bRoomLock);
    EXPECT_EQ(0, room.bEnableChat);
    EXPECT_EQ(2, room.bEnableChatCheck);
    EXPECT_EQ(0, room.bEnableVoiceMotivation);
    EXPECT_EQ(1, room.bUserSrvAVSetting);
    EXPECT_GE(room.tStartTime, before - 600);
    EXPECT_LE(room.tStartTime, static_cast<int64_t>(std::time(nullptr)) - 600);

    EXPECT_EQ(0, f.callback.roomConfig.bEnableVideo);
    EXPECT_EQ(2048u, f.callback.roomConfig.dwVideoBitrate);
    EXPECT_EQ(2048u, f.callback.roomConfig.dwMediaBitrate);
    EXPECT_EQ(1280u, f.callback.roomConfig.dwVideoWidth);
    EXPECT_EQ(576u, f.callback.roomConfig.dwVideoHeight);

    const VideoParam& video = f.callback.videoParam;
    EXPECT_EQ(7, video.nEncoderID);
    EXPECT_EQ(512, video.nBitrate);
    EXPECT_EQ(320, video.nWidth);  // an unknown size is 320x240
    EXPECT_EQ(240, video.nHeigth);
    EXPECT_EQ(1, video.bDenoise);

    const RoomUserInfo& me = f.callback.localUser;
    EXPECT_EQ(3, me.bUserRight);
    EXPECT_EQ("Me", me.strNickName);
    EXPECT_EQ(0u, me.dwBuyServer);
    EXPECT_EQ("presenter", me.strRole);
    EXPECT_EQ(1, me.bEnableOnlineInvitation);

    const RoomSrvInfo& srv = f.callback.servers;
    EXPECT_EQ("3.2", srv.strVersion);
    EXPECT_EQ(1, srv.bSupportZBP);
    EXPECT_EQ(3, srv.wAVAppID);
    EXPECT_EQ(4294967295u, srv.dwAVCheckCode);
    EXPECT_EQ("tcp:av:1", srv.strAVAddr);
    EXPECT_EQ(0x12345678u, srv.guidAV.Data1);
    EXPECT_EQ("", srv.strVNCAddr);
    EXPECT_EQ(9, srv.wFileSrvAppID);
    EXPECT_EQ("tcp:files:2", srv.strFileSrvAddr);
}

TEST(ConfMsgReaderUsersTest, RoomLoginChatCheckAndVideoSizeValues) {
    const struct {
        const char* field;
        int chatCheck;
    } checks[] = {{"", 0}, {"<EnableChatMsgCheck val=\"0\" />", 1}, {"<EnableChatMsgCheck val=\"5\" />", 2}};
    for (const auto& c : checks) {
        ReaderFixture f;
        f.Feed(std::string("<cmd id=\"6601\"><Result val=\"0\" /><RoomInfo>") + c.field + "</RoomInfo></cmd>");
        EXPECT_EQ(c.chatCheck, f.callback.room.bEnableChatCheck) << c.field;
    }
    const struct {
        int size;
        int width;
        int height;
    } sizes[] = {{0, 160, 120}, {4, 640, 480}, {8, 1920, 1080}, {9, 320, 240}, {-1, 320, 240}};
    for (const auto& s : sizes) {
        ReaderFixture f;
        f.Feed("<cmd id=\"6601\"><Result val=\"0\" /><AVSetting><UseSetting val=\"1\" /><VideoSize val=\"" +
               std::to_string(s.size) + "\" /></AVSetting></cmd>");
        EXPECT_EQ(s.width, f.callback.videoParam.nWidth) << s.size;
        EXPECT_EQ(s.height, f.callback.videoParam.nHeigth) << s.size;
    }
    ReaderFixture off;
    off.Feed("<cmd id=\"6601\"><Result val=\"0\" /><AVSetting><UseSetting val=\"0\" /><VideoSize val=\"4\" />"
             "<VideoCodec val=\"3\" /></AVSetting></cmd>");
    EXPECT_EQ(0, off.callback.videoParam.nWidth);
    EXPECT_EQ(0, off.callback.videoParam.nEncoderID);
    EXPECT_EQ(0, off.callback.room.bUserSrvAVSetting);
}

TEST(ConfMsgReaderUsersTest, EnteredUsersStopAtTheFirstIncompleteUser) {
    const struct {
        const char* name;
        std::string users;
        const char* call;
        int result;
    } cases[] = {
        {"empty list", "", "OnUserEnter([])", CONFMSG_OK},
        {"two complete users", EnteredUser(1) + EnteredUser(2), "OnUserEnter([1 2])", CONFMSG_OK},
        {"second user lacks Role", EnteredUser(1) + EnteredUser(2, "", "") + EnteredUser(3), "OnUserEnter([1])",
         CONFMSG_INCOMPLETE},
        {"first user lacks UserID", "<User><Right val=\"2\" /></User>" + EnteredUser(2), "OnUserEnter([])",
         CONFMSG_INCOMPLETE},
        {"private talk without State ends the list",
         EnteredUser(1) + EnteredUser(2, "<PrivateTalk><DstUserID val=\"1\" /></PrivateTalk>") + EnteredUser(3),
         "OnUserEnter([1])", CONFMSG_INCOMPLETE},
        {"user without DataState", EnteredUser(1) + "<User><UserID val=\"2\" /><Right val=\"2\" />"
         "<UserLevel val=\"1\" /><Name val=\"n\" /><DisplayName val=\"d\" /><Role val=\"r\" /><VNCState val=\"0\" />"
         "</User>", "OnUserEnter([1])", CONFMSG_INCOMPLETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderFixture f;
        EXPECT_EQ(c.result, f.Feed("<cmd id=\"6602\">" + c.users + "</cmd>"));
        EXPECT_EQ(std::vector<std::string>{c.call}, f.callback.calls);
    }
}

TEST(ConfMsgReaderUsersTest, EnteredUserFieldsChannelsAndDefaults) {
    ReaderFixture f;
    f.Feed("<cmd id=\"6602\">" +
           EnteredUser(1, "<ShortNumber val=\"800\" /><TerminalType val=\"4\" /><EnableChat val=\"0\" />"
                          "<Audio><ID val=\"1\" /><Name val=\"mic\" /><State val=\"2\" /></Audio>"
                          "<Audio><ID val=\"2\" /><Name val=\"mic2\" /></Audio>"
                          "<Audio><ID val=\"3\" /><Name val=\"never\" /><State val=\"1\" /></Audio>"
                          "<Video><ID val=\"1\" /><Name val=\"cam\" /><State val=\"2\" /></Video>"
                          "<Video><ID val=\"2\" /><State val=\"2\" /></Video>"
                          "<Video><ID val=\"3\" /><Name val=\"never\" /><State val=\"2\" /></Video>"
                          "<PrivateTalk><DstUserID val=\"9\" /><State val=\"1\" /></PrivateTalk>") +
           EnteredUser(2) + "</cmd>");
    ASSERT_EQ(2u, f.callback.users.size());
    const RoomUserInfo& a = f.callback.users[0];
    EXPECT_EQ(800u, a.dwShortNumber);
    EXPECT_EQ(zbmeeting::TERMINAL_TELEPHONE, a.TerminalType);
    EXPECT_EQ(0, a.bEnableChat);
    EXPECT_EQ("mic", a.audioChannel.strName);
    EXPECT_EQ(1, a.audioChannel.bID);
    EXPECT_EQ(1, a.audioChannel.bHasAudio);
    EXPECT_EQ(1u, a.vclMgr.GetChannelCount());
    EXPECT_EQ(2, a.vclMgr.GetChannelState(1));
    EXPECT_EQ(9u, a.dwPrivateTalkDstUserID);
    EXPECT_EQ(1, a.bPrivateTalkState);

    const RoomUserInfo& b = f.callback.users[1];
    EXPECT_EQ("u2", b.strUserName);
    EXPECT_EQ("User 2", b.strNickName);
    EXPECT_EQ("attendee", b.strRole);
    EXPECT_EQ(zbmeeting::TERMINAL_DEFAULT, b.TerminalType);
    EXPECT_EQ(1, b.bEnableChat);
    EXPECT_EQ(255, b.bVNCAudioID);
    EXPECT_EQ(0, b.bUserState);
    EXPECT_EQ(0, b.audioChannel.bHasAudio);
    EXPECT_EQ(0u, b.vclMgr.GetChannelCount());
}

TEST(ConfMsgReaderUsersTest, OfflineUsersAreMarkedAndStopAtTheFirstIncompleteUser) {
    ReaderFixture f;
    EXPECT_EQ(CONFMSG_INCOMPLETE,
              f.Feed("<cmd id=\"6603\">"
                     "<User><UserID val=\"4\" /><Right val=\"1\" /><UserLevel val=\"0\" /><Name val=\"a\" />"
                     "<DisplayName val=\"A\" /><BuyServer val=\"-5\" /></User>"
                     "<User><UserID val=\"5\" /><Right val=\"1\" /><UserLevel val=\"0\" /><Name val=\"b\" />"
                     "<DisplayName val=\"B\" /></User>"
                     "<User><UserID val=\"6\" /><Right val=\"1\" /><Name val=\"c\" /><DisplayName val=\"C\" /></User>"
                     "<User><UserID val=\"7\" /><Right val=\"1\" /><UserLevel val=\"0\" /><Name val=\"d\" />"
                     "<DisplayName val=\"D\" /></User></cmd>"));
    ASSERT_EQ(std::vector<std::string>{"OnUserEnter([4 5])"}, f.callback.calls);
    for (const RoomUserInfo& user : f.callback.users) {
        EXPECT_EQ(1, user.bUserState);
        EXPECT_EQ(1, user.bUserType);
        EXPECT_EQ(zbmeeting::TERMINAL_DEFAULT, user.TerminalType);
    }
    EXPECT_EQ(0u, f.callback.users[0].dwBuyServer);
    EXPECT_EQ(4294967295u, f.callback.users[1].dwBuyServer);
}

TEST(ConfMsgReaderUsersTest, UserPermissionsReachTheCoreOnlyForListedUsers) {
    PermissionCapture permissions;
    ReaderFixture f;
    f.Feed("<cmd id=\"6602\">" +
           EnteredUser(1, "", "<Role val=\"a\" /><UserPermission><Chat val=\"1\" /><Video val=\"2\" /><Audio />"
                              "<KickUser val=\"0\" /></UserPermission>") +
           EnteredUser(2, "<UserPermission><Chat val=\"1\" /></UserPermission>", "") + "</cmd>");
    EXPECT_EQ(std::vector<std::string>{"OnUserEnter([1])"}, f.callback.calls);
    EXPECT_EQ((std::vector<std::string>{"1 Chat 1", "1 KickUser 0"}),
              permissions.Decisions({1, 2}, {"Chat", "Video", "Audio", "KickUser"}));
}

TEST(ConfMsgReaderUsersTest, UserMessagesAndTheirDropRules) {
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> calls;
    } cases[] = {
        {"leave", "<cmd id=\"6605\"><UserID val=\"7\" /></cmd>", {"OnUserLeave(7)"}},
        {"leave without user", "<cmd id=\"6605\" />", {}},
        {"kicked", "<cmd id=\"6606\"><KickID val=\"2\" /><UserID val=\"7\" /></cmd>", {"OnUserKicked(2, 7)"}},
        {"kicked without KickID", "<cmd id=\"6606\"><UserID val=\"7\" /></cmd>", {}},
        {"kicked with user 0", "<cmd id=\"6606\"><KickID val=\"2\" /><UserID val=\"0\" /></cmd>", {}},
        {"room closed", "<cmd id=\"6607\"><Reason val=\"3\" /></cmd>", {"OnCloseRoom(3)"}},
        {"room closed without reason", "<cmd id=\"6607\" />", {"OnCloseRoom(0)"}},
        {"devices",
         "<cmd id=\"6608\"><UserID val=\"7\" /><Audio><Operation val=\"1\" /><ID val=\"1\" /><Name val=\"mic\" />"
         "</Audio><DefVideoDevID val=\"2\" /><Video><Operation val=\"1\" /><ID val=\"2\" /><Name val=\"a\" />"
         "</Video><Video><Operation val=\"2\" /><ID val=\"2\" /><Name val=\"b\" /></Video></cmd>",
         {"OnUserAVInfoState(7, 1, 1, 1, audio 1:1:mic, 2, [2:2:0:b])"}},
        {"devices without audio or video",
         "<cmd id=\"6608\"><UserID val=\"7\" /></cmd>", {"OnUserAVInfoState(7, 0, 0, 0, audio 0:0:, 0, [])"}},
        {"devices without user", "<cmd id=\"6608\"><Audio><Name val=\"mic\" /></Audio></cmd>", {}},
        // -1 (and its unsigned form) names nobody: no call about user 4294967295.
        {"devices for user -1", "<cmd id=\"6608\"><UserID val=\"-1\" /></cmd>", {}},
        {"devices for user 4294967295", "<cmd id=\"6608\"><UserID val=\"4294967295\" /></cmd>", {}},
        // A number field that holds no number is absent, not 0 or its leading digits.
        {"leave with a user id that is no number", "<cmd id=\"6605\"><UserID val=\"abc\" /></cmd>", {}},
        {"leave with trailing junk", "<cmd id=\"6605\"><UserID val=\"12abc\" /></cmd>", {}},
        {"leave with an empty user id", "<cmd id=\"6605\"><UserID val=\"\" /></cmd>", {}},
        {"leave with a user id beyond 32 bits", "<cmd id=\"6605\"><UserID val=\"4294967296\" /></cmd>", {}},
        {"room closed with a reason that is no number", "<cmd id=\"6607\"><Reason val=\"x\" /></cmd>",
         {"OnCloseRoom(0)"}},
        {"devices with an unnamed video",
         "<cmd id=\"6608\"><UserID val=\"7\" /><Video><ID val=\"1\" /><Name val=\"a\" /></Video>"
         "<Video><ID val=\"2\" /></Video></cmd>", {}},
        {"devices with an unnamed audio", "<cmd id=\"6608\"><UserID val=\"7\" /><Audio><ID val=\"1\" /></Audio></cmd>",
         {}},
        {"department list",
         "<cmd id=\"6628\"><Dept><NodeID val=\"d1\" /><DeptName val=\"A\" /></Dept><Dept /><DeptEnd /></cmd>",
         {"OnQueryDeptListRep(2, 1)"}},
        {"department list page", "<cmd id=\"6628\"><Dept><NodeID val=\"d1\" /></Dept></cmd>",
         {"OnQueryDeptListRep(1, 0)"}},
    };
    zmtest::ExpectFrameCases(cases);
}

TEST(ConfMsgReaderUsersTest, UserStateChangeCallsInOrder) {
    ReaderFixture f;
    f.Feed("<cmd id=\"6609\"><SrcUserID val=\"3\" /><UserID val=\"7\" /><Audio><ID val=\"1\" /><State val=\"2\" />"
           "</Audio><Video><ID val=\"1\" /><State val=\"1\" /></Video><Video><ID val=\"1\" /><State val=\"2\" />"
           "</Video><Video><ID val=\"4\" /><State val=\"0\" /></Video><DataState val=\"2\" /><VNCState val=\"1\" />"
           "<VNCAudioID val=\"5\" /><WBMarkState val=\"2\" /><DataSharerState val=\"2\" /><ManagerState val=\"258\" />"
           "<PrivateTalk><OptUserID val=\"3\" /><DstUserID val=\"8\" /><State val=\"1\" /></PrivateTalk>"
           "<AudioShareID val=\"1\" /><VideoShareID val=\"2\" /><AudioOutMute val=\"1\" /><Right val=\"3\" />"
           "<EnableChat val=\"0\" /><GroupState val=\"2\" /><EnableOnlineInvitation val=\"9\" />"
           "<Info><Sex val=\"1\" /><DisplayName val=\"New\" /><Tel val=\"1\" /><Mobile val=\"2\" /><EMail val=\"e\" />"
           "</Info></cmd>");
    EXPECT_EQ((std::vector<std::string>{
                  "OnUserAudioState(7, 1, 2)",
                  "OnUserVideoState(7, [1:-1:2: 4:-1:0:])",
                  "OnUserDataState(7, 2)",
                  "OnUserVNCState(7, 1)",
                  "OnUserVNCAudioState(7, 5)",
                  "OnUserWBMarkState(7, 2)",
                  "OnUserPrivateTalkState(3, 7, 8, 1)",
                  "OnUserMediaShare(3, 7, 1, 2, 2)",
                  "OnUserAudioOutMute(7, 1)",
                  "OnUserRight(7, 3)",
                  "OnUserEnableChat(7, 0)",
                  "OnUserGroupStateMsg(7, 2)",
                  "OnEnableOnlineInvitation(7, 1)",
                  "OnSharerState(7, 2)",
                  "OnManagerState(7, 2)",
                  "OnUserUpdateInfo(7, 1, New, 1, 2, e)",
              }),
              f.callback.calls);
}

TEST(ConfMsgReaderUsersTest, UserStateChangeEdgeCases) {
    const std::string longText(256, 'x');
    const std::string fitText(255, 'y');
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> calls;
        int result;
    } cases[] = {
        {"no user id calls nothing", "<cmd id=\"6609\"><Right val=\"3\" /><AudioShareID val=\"1\" />"
         "<VideoShareID val=\"1\" /><Info><Sex val=\"1\" /></Info></cmd>", {}, CONFMSG_DROPPED},
        {"user id -1 calls nothing", "<cmd id=\"6609\"><UserID val=\"-1\" /><Right val=\"3\" /></cmd>", {},
         CONFMSG_DROPPED},
        {"user id that is no number calls nothing", "<cmd id=\"6609\"><UserID val=\"7a\" /><Right val=\"3\" /></cmd>",
         {}, CONFMSG_DROPPED},
        {"a right that is no number is not reported",
         "<cmd id=\"6609\"><UserID val=\"7\" /><Right val=\"high\" /><AudioOutMute val=\"1\" /></cmd>",
         {"OnUserAudioOutMute(7, 1)"}, CONFMSG_OK},
        {"audio state -1 is not reported",
         "<cmd id=\"6609\"><UserID val=\"7\" /><Audio><ID val=\"1\" /></Audio></cmd>", {}, CONFMSG_OK},
        {"audio without id passes 255",
         "<cmd id=\"6609\"><UserID val=\"7\" /><Audio><State val=\"0\" /></Audio></cmd>",
         {"OnUserAudioState(7, 255, 0)"}, CONFMSG_OK},
        {"media share needs both share ids",
         "<cmd id=\"6609\"><UserID val=\"7\" /><AudioShareID val=\"1\" /><MediaShareState val=\"1\" /></cmd>", {},
         CONFMSG_OK},
        {"media share state without field is 2",
         "<cmd id=\"6609\"><UserID val=\"7\" /><AudioShareID val=\"1\" /><VideoShareID val=\"0\" /></cmd>",
         {"OnUserMediaShare(0, 7, 1, 0, 2)"}, CONFMSG_OK},
        {"incomplete private talk is not reported",
         "<cmd id=\"6609\"><UserID val=\"7\" /><PrivateTalk><DstUserID val=\"8\" /><State val=\"1\" />"
         "</PrivateTalk></cmd>", {}, CONFMSG_OK},
        {"info values too long for their buffer are absent",
         "<cmd id=\"6609\"><UserID val=\"7\" /><Info><DisplayName val=\"" + longText + "\" /><Tel val=\"" +
             fitText + "\" /></Info></cmd>",
         {"OnUserUpdateInfo(7, 0, , " + fitText + ", , )"}, CONFMSG_OK},
    };
    zmtest::ExpectFrameCases(cases);
}

}  // namespace
