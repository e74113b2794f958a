// Room state, rights, role and user permissions, video polling, recording and interpretation
// messages: the calls they produce and the role-permission batch kept across messages.
#include <gtest/gtest.h>

#include "ReaderTestSupport.h"
#include "meetingcore/core/RolePermissionEngine.h"

namespace {

using zmtest::ReaderFixture;

TEST(ConfMsgReaderRoomStateTest, MessagesProduceTheirCalls) {
    const struct {
        const char* name;
        std::string xml;
        std::vector<std::string> calls;
    } cases[] = {
        {"room state: every switch in order",
         "<cmd id=\"6610\"><SrcUserID val=\"4\" /><Mode val=\"257\" /><Lock val=\"1\" /><EnableRecord val=\"0\" />"
         "<EnableChat val=\"0\" /><EnableP2PChat val=\"1\" /><EnablePubChat val=\"2\" /><EnableSendFile val=\"0\" />"
         "<EnableSaveWB val=\"1\" /><EnableKeepVideo val=\"1\" /><EnableVoiceMotivation val=\"0\" />"
         "<EnableChatMsgCheck val=\"1\" /><H323VideoMode val=\"2\" /><H323VideoNum val=\"4\" />"
         "<ServerRecordStatus val=\"1\" /><ServerRecordType val=\"2\" /><RecordStartTime val=\"1700000000\" /></cmd>",
         {"OnSetRoomMode(1)", "OnSetRoomLock(1)", "OnSetRoomRecord(0)", "OnRoomEnableChat(0)",
          "OnRoomEnableP2PChat(1)", "OnRoomEnablePubChat(1)", "OnRoomEnableSendFile(0)", "OnRoomEnableSaveWB(1)",
          "OnRoomReservePresenterVideo(1)", "OnRoomEnableVoiceMotivation(0)", "OnRoomEnableChatCheck(1)",
          "OnH323ModeNotify(2, 4)", "OnServerRecordNotify(4, 1, 2, 1700000000)"}},
        {"room state: only Lock", "<cmd id=\"6610\"><Lock val=\"0\" /></cmd>", {"OnSetRoomLock(0)"}},
        {"room state: only the H.323 count", "<cmd id=\"6610\"><H323VideoNum val=\"3\" /></cmd>",
         {"OnH323ModeNotify(-1, 3)"}},
        {"room state: recording status without type", "<cmd id=\"6610\"><ServerRecordStatus val=\"1\" /></cmd>", {}},
        {"chair right", "<cmd id=\"6611\"><ChairRight val=\"3\" /><Result val=\"0\" /></cmd>",
         {"OnReqChairRightRet(3, 0)"}},
        {"chair right without fields", "<cmd id=\"6611\" />", {"OnReqChairRightRet(255, -1)"}},
        {"chat check", "<cmd id=\"6629\"><SerialNumber val=\"5\" /><CheckUserID val=\"9\" /><CheckResult val=\"0\" />"
         "</cmd>", {"OnChatCheckeResult(5, 9, 0)"}},
        {"chat check without result", "<cmd id=\"6629\"><SerialNumber val=\"5\" /><CheckUserID val=\"9\" /></cmd>",
         {"OnChatCheckeResult(5, 9, 1)"}},
        {"chat check without checking user", "<cmd id=\"6629\"><SerialNumber val=\"5\" /><CheckResult val=\"1\" />"
         "</cmd>", {"OnChatCheckeResult(5, 4294967295, 1)"}},
        {"operate rights: reply then rights",
         "<cmd id=\"6630\"><Result val=\"0\" /><Operation val=\"1\" /><RightType val=\"2\" />"
         "<OccupiedUserID val=\"8\" /><RightIndex val=\"3\" /></cmd>",
         {"OnOperateRightsRep(0, 1, 2, 8, 3)", "OnOperateRights(0, 1, 2, 8, 3)"}},
        {"operate rights without index",
         "<cmd id=\"6630\"><Result val=\"0\" /><Operation val=\"1\" /><RightType val=\"2\" />"
         "<OccupiedUserID val=\"8\" /></cmd>", {}},
        {"role permission set", "<cmd id=\"6632\"><RoleCode val=\"presenter\" /><KickUser val=\"1\" /></cmd>",
         {"OnUpdateRolePermission(presenter, KickUser, 1)"}},
        {"role permission set, permission first and without val",
         "<cmd id=\"6632\"><LockMeeting /><RoleCode val=\"admin\" /></cmd>",
         {"OnUpdateRolePermission(admin, LockMeeting, 0)"}},
        {"role permission set without permission", "<cmd id=\"6632\"><RoleCode val=\"admin\" /></cmd>",
         {"OnUpdateRolePermission(admin, , 0)"}},
        {"role permission set with empty role", "<cmd id=\"6632\"><RoleCode val=\"\" /><Chat val=\"1\" /></cmd>", {}},
        {"video polling",
         "<cmd id=\"6633\"><VideoPolling val=\"18\"><Operation val=\"17\" /><Screen val=\"1\" /><Window val=\"35\" />"
         "<CurrentUserID val=\"4\" /><NextUserID val=\"5\" /><Interval val=\"30\" /></VideoPolling></cmd>",
         {"OnVideoPollingStateNotify(2, 1, 1, 3, 30, 4, 5)"}},
        {"video polling without its element", "<cmd id=\"6633\"><Operation val=\"1\" /></cmd>", {}},
        {"user permission set", "<cmd id=\"6635\"><UserID val=\"7\" /><Chat val=\"2\" /></cmd>",
         {"OnUpdateUserPermission(7, Chat, 2)"}},
        {"user permission set without val or permission", "<cmd id=\"6635\"><UserID val=\"7\" /></cmd>",
         {"OnUpdateUserPermission(7, , 0)"}},
        {"user permission set for user 0", "<cmd id=\"6635\"><UserID val=\"0\" /><Chat val=\"1\" /></cmd>", {}},
        {"user permission set without user", "<cmd id=\"6635\"><Chat val=\"1\" /></cmd>", {}},
        {"recording error", "<cmd id=\"6637\"><ServerRecord><Error val=\"12\" /></ServerRecord></cmd>",
         {"OnServerRecordErrorNotify(12)"}},
        {"recording error without error", "<cmd id=\"6637\"><ServerRecord /></cmd>", {}},
        {"multiple data sharers", "<cmd id=\"6638\"><EnableMultiDataSharer val=\"3\" /></cmd>",
         {"OnRoomEnableMultiDataSharer(1)"}},
        {"multiple data sharers without field", "<cmd id=\"6638\" />", {}},
        {"receive language",
         "<cmd id=\"6640\"><SrcUserID val=\"1\" /><UserID val=\"2\" /><Language val=\"en\" /></cmd>",
         {"OnReceiveLanguage(1, 2, en)"}},
        {"receive language without language", "<cmd id=\"6640\"><SrcUserID val=\"1\" /><UserID val=\"2\" /></cmd>",
         {}},
        {"receive language without source", "<cmd id=\"6640\"><UserID val=\"2\" /><Language val=\"en\" /></cmd>", {}},
    };
    zmtest::ExpectFrameCases(cases);
}

TEST(ConfMsgReaderRoomStateTest, TranslationReplyKeepsTheFirstEntryPerUser) {
    ReaderFixture f;
    f.Feed("<cmd id=\"6641\"><language><UserID val=\"5\" /><SrcCode val=\"zh\" /><SrcDesc val=\"Chinese\" />"
           "<DstCode val=\"en\" /><DstDesc val=\"English\" /></language>"
           "<Language><UserID val=\"5\" /><SrcCode val=\"fr\" /></Language>"
           "<Language><UserID val=\"6\" /><SrcCode val=\"de\" /></Language><Other /><END /></cmd>");
    ASSERT_EQ(std::vector<std::string>{"OnTranslateRep(2, 1)"}, f.callback.calls);
    const TranslateInfo& first = f.callback.translators->at(5);
    EXPECT_EQ("zh", first.src_lan.lan_code);
    EXPECT_EQ("Chinese", first.src_lan.lan_desc);
    EXPECT_EQ("en", first.dst_lan.lan_code);
    EXPECT_EQ("English", first.dst_lan.lan_desc);
    EXPECT_EQ("de", f.callback.translators->at(6).src_lan.lan_code);

    // Each reply gets a map of its own.
    TranslateInfoMapPtr previous = f.callback.translators;
    f.Feed("<cmd id=\"6641\"><Language><UserID val=\"9\" /></Language></cmd>");
    EXPECT_EQ("OnTranslateRep(1, 0)", f.callback.calls.back());
    EXPECT_EQ(2u, previous->size());
}

const char* const kRolesPart1 =
    "<cmd id=\"6631\"><Role><RoleCode val=\"presenter\" /><Permissions>"
    "<Audio val=\"1\"><BroadcastOwnAudio val=\"1\" /><ConfigOthersAudio val=\"0\"><Deep val=\"1\" />"
    "</ConfigOthersAudio></Audio><Video val=\"0\"><ViewOthersVideo val=\"1\" /></Video><NoVal />"
    "</Permissions></Role><Role><Permissions><Chat val=\"1\" /></Permissions></Role></cmd>";
const char* const kRolesPart2 =
    "<cmd id=\"6631\"><Role><RoleCode val=\"attendee\" /><Permissions><Audio val=\"1\" />"
    "<CustomPermissionX val=\"1\" /></Permissions></Role><RoleEnd /></cmd>";

TEST(ConfMsgReaderRoomStateTest, RolePermissionBatchSpansMessagesUntilItsEnd) {
    ReaderFixture f;
    EXPECT_EQ(CONFMSG_OK, f.Feed(kRolesPart1));
    EXPECT_TRUE(f.callback.calls.empty());
    f.Feed(kRolesPart2);
    ASSERT_EQ(std::vector<std::string>{"OnRolePermissionRep(2 roles, 3 permissions)"}, f.callback.calls);

    const std::list<RoleInfo>& roles = *f.callback.roles;
    EXPECT_EQ("presenter", roles.front().code);
    EXPECT_EQ((std::set<std::string>{"Audio", "BroadcastOwnAudio"}), roles.front().permissions);
    EXPECT_EQ("attendee", roles.back().code);
    EXPECT_EQ((std::set<std::string>{"Audio", "CustomPermissionX"}), roles.back().permissions);

    const auto& tree = *f.callback.permissionTree;
    EXPECT_EQ("", tree.at("Audio").parent);
    EXPECT_EQ(RolePermissionEngine::GetRolePermission("Audio"), tree.at("Audio").rolePermissionType);
    EXPECT_EQ(1u, tree.at("Audio").rolePermissionType);
    EXPECT_EQ("Audio", tree.at("BroadcastOwnAudio").parent);
    EXPECT_EQ(RolePermissionEngine::GetRolePermission("CustomPermissionX"),
              tree.at("CustomPermissionX").rolePermissionType);
    EXPECT_GE(tree.at("CustomPermissionX").rolePermissionType, 92u);

    // The next role message starts a new batch.
    f.Feed(kRolesPart2);
    EXPECT_EQ("OnRolePermissionRep(1 roles, 2 permissions)", f.callback.calls.back());
}

TEST(ConfMsgReaderRoomStateTest, RebindingTheSessionDiscardsAnUnfinishedBatch) {
    ReaderFixture f;
    f.Feed(kRolesPart1);
    f.parser.SetSessionID(2);
    f.Feed(kRolesPart2);
    ASSERT_EQ(std::vector<std::string>{"OnRolePermissionRep(1 roles, 2 permissions)"}, f.callback.calls);
    EXPECT_EQ("attendee", f.callback.roles->front().code);
}

// A batch that never ends cannot grow without bound: past the role, permission or grant limit
// it is discarded together with the rest of its messages, and the batch after its end reads
// normally.
TEST(ConfMsgReaderRoomStateTest, OversizedBatchesAreDiscardedUpToTheirEnd) {
    // Each role gets permissionsEach codes of its own, or with shared the same codes as every
    // other role.
    auto roles = [](int first, int count, int permissionsEach, bool end, bool shared = false) {
        std::string xml = "<cmd id=\"6631\">";
        for (int r = first; r < first + count; ++r) {
            xml += "<Role><RoleCode val=\"r" + std::to_string(r) + "\" /><Permissions>";
            for (int p = 0; p < permissionsEach; ++p)
                xml += (shared ? "<P" : "<P" + std::to_string(r) + "_") + std::to_string(p) + " val=\"1\" />";
            xml += "</Permissions></Role>";
        }
        return xml + (end ? "<RoleEnd /></cmd>" : "</cmd>");
    };
    const size_t maxRoles = ConfMsgParser::kMaxPendingRoles;
    const size_t maxPermissions = ConfMsgParser::kMaxPendingPermissions;
    const size_t maxGrants = ConfMsgParser::kMaxPendingGrants;
    const struct {
        const char* name;
        int rolesPerMessage;
        int permissionsEach;
        int messages;   // the messages before the last one
        bool shared;
    } cases[] = {
        {"too many roles", 300, 0, static_cast<int>(maxRoles / 300 + 1), false},
        {"too many permissions", 10, 50, static_cast<int>(maxPermissions / 500 + 1), false},
        // Few roles and codes, but every role granted every code: memory grows with the grants.
        {"too many grants", 2, 1000, static_cast<int>(maxGrants / 2000 + 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderFixture f;
        int next = 0;
        int dropped = 0;
        for (int m = 0; m < c.messages; ++m) {
            if (f.Feed(roles(next, c.rolesPerMessage, c.permissionsEach, false, c.shared)) == CONFMSG_DROPPED)
                ++dropped;
            next += c.rolesPerMessage;
            EXPECT_LE(f.parser.PendingRoles() ? f.parser.PendingRoles()->size() : 0u, maxRoles);
            EXPECT_LE(f.parser.PendingPermissions() ? f.parser.PendingPermissions()->size() : 0u, maxPermissions);
            size_t grants = 0;
            if (f.parser.PendingRoles()) {
                for (const RoleInfo& role : *f.parser.PendingRoles())
                    grants += role.permissions.size();
            }
            EXPECT_LE(grants, maxGrants);
        }
        EXPECT_EQ(1, dropped);
        // The rest of the discarded batch, its end included, is dropped; nothing is reported.
        EXPECT_EQ(CONFMSG_DROPPED, f.Feed(roles(next, 1, 1, true)));
        EXPECT_TRUE(f.callback.calls.empty());
        // The next batch is read as usual.
        EXPECT_EQ(CONFMSG_OK, f.Feed(kRolesPart2));
        EXPECT_EQ(std::vector<std::string>{"OnRolePermissionRep(1 roles, 2 permissions)"}, f.callback.calls);
    }
    // A batch within the limits spanning several messages is reported whole.
    ReaderFixture f;
    f.Feed(roles(0, 500, 1, false));
    f.Feed(roles(500, 500, 1, true));
    EXPECT_EQ(std::vector<std::string>{"OnRolePermissionRep(1000 roles, 1000 permissions)"}, f.callback.calls);
}

}  // namespace
