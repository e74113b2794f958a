// The user-manager adaptor over a participant list the test fills: the list the screens show
// (who is left out, in which order, into a list that held records before), the tree nodes, the
// local user before and after it is known, the comparison's sign, and the changes that must
// keep what the core already holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/records/RecordConverters.h"
#include "meetingcore/core/UserManager.h"

namespace {

constexpr uint32_t kLocal = 10;

RoomUserInfo User(uint32_t id, const char* nick, uint8_t right = 2) {
    RoomUserInfo u;
    u.dwUserID = id;
    u.strNickName = nick;
    u.bUserRight = right;
    return u;
}

class UserAdaptor : public ::testing::Test {
protected:
    void SetUp() override { adaptor = UserMgrAdaptor::initWithUserMgr(&users); }
    void Add(RoomUserInfo u) { users.AddUser(u); }
    // The room: the local user, an attendee, a seated one, the chair, one offline and one in a
    // breakout room.
    void FillRoom() {
        Add(User(kLocal, "Zed"));
        RoomUserInfo presenter = User(20, "Amy");
        presenter.bDataState = 2;
        Add(presenter);
        RoomUserInfo seated = User(30, "Seated");
        seated.nSeatList = 2;
        Add(seated);
        Add(User(40, "Chair", 3));
        RoomUserInfo offline = User(50, "Gone");
        offline.bUserState = 1;
        Add(offline);
        RoomUserInfo away = User(60, "Away");
        away.bGroupState = 1;
        Add(away);
        users.SetLocalUserID(kLocal);
    }

    CUserManager users;
    std::shared_ptr<UserMgrAdaptor> adaptor;
};

TEST_F(UserAdaptor, ListShowsTheOnlineUsersOfTheRoomLocalUserFirstInAListEmptiedFirst) {
    FillRoom();
    UserMgrAdaptor::Users list;
    for (int i = 0; i < 3; ++i) list.push_back(std::make_shared<RoomUserInfoObj>());
    adaptor->getUserList(&list);
    std::vector<uint64_t> ids;
    for (const auto& u : list) ids.push_back(u->dwUserID);
    EXPECT_EQ((std::vector<uint64_t>{kLocal, 30, 40, 20}), ids);
    EXPECT_EQ("Chair", list[2]->strNickName);
    EXPECT_EQ(5u, adaptor->getOnlineCount());  // the local user and the one in a breakout room count
    adaptor->getUserList(nullptr);
    RoomUserInfoObj presenter;
    EXPECT_TRUE(adaptor->hasDataUser());
    EXPECT_TRUE(adaptor->getDataUser(&presenter));
    EXPECT_EQ(20u, presenter.dwUserID);
}

TEST_F(UserAdaptor, LocalUserBeforeItIsKnownGivesTheFreshRecordsValues) {
    Add(User(20, "Amy"));
    RoomUserInfoObj record;
    record.strNickName = "kept";
    ASSERT_EQ(-1, record.nDefVideoDevID);
    EXPECT_FALSE(adaptor->getLocalUser(&record));
    EXPECT_EQ(0, record.nDefVideoDevID);
    EXPECT_EQ(1, record.TerminalType);
    EXPECT_EQ(0u, record.dwUserID);
    EXPECT_EQ("kept", record.strNickName);
    EXPECT_EQ(0u, adaptor->getLocalUserID());

    users.SetLocalUserID(20);
    EXPECT_TRUE(adaptor->getLocalUser(&record));
    EXPECT_EQ(20u, record.dwUserID);
    EXPECT_EQ("Amy", record.strNickName);
    EXPECT_EQ(20u, adaptor->getLocalUserID());
}

TEST_F(UserAdaptor, ComparisonSignFollowsTheDisplayOrder) {
    FillRoom();
    RoomUserInfoObj local, other, chair;
    ASSERT_TRUE(adaptor->getUser(kLocal, &local));
    ASSERT_TRUE(adaptor->getUser(20, &other));
    ASSERT_TRUE(adaptor->getUser(40, &chair));
    const struct {
        const char* name;
        const RoomUserInfoObj* a;
        const RoomUserInfoObj* b;
        int sign;
    } cases[] = {
        {"local first", &local, &other, -1},  {"local second", &other, &local, 1},
        {"chair before attendee", &chair, &other, -1}, {"missing record", nullptr, &other, 0},
    };
    for (const auto& k : cases) {
        const int32_t r = adaptor->compareUser(k.a, k.b);
        EXPECT_EQ(k.sign, (r > 0) - (r < 0)) << k.name;
    }
}

TEST_F(UserAdaptor, ModifyKeepsTheStoredAudioSourceAndRefusesUnknownUsers) {
    RoomUserInfo amy = User(20, "Amy");
    amy.audioChannel.dwSourceID = 77;
    amy.nDefVideoDevID = 3;
    Add(amy);
    RoomUserInfoObj record;
    ASSERT_TRUE(adaptor->getUser(20, &record));
    record.strNickName = "Amy B";
    EXPECT_TRUE(adaptor->modifyUser(0x100000000ull + 20, &record));
    RoomUserInfo stored;
    ASSERT_TRUE(users.GetUser(20, stored));
    EXPECT_EQ("Amy B", stored.strNickName);
    EXPECT_EQ(77u, stored.audioChannel.dwSourceID);
    EXPECT_EQ(0, stored.nDefVideoDevID);

    EXPECT_FALSE(adaptor->modifyUser(21, &record));
    EXPECT_FALSE(adaptor->modifyUser(20, nullptr));
    RoomUserInfoObj untouched;
    untouched.strNickName = "untouched";
    EXPECT_FALSE(adaptor->getUser(21, &untouched));
    EXPECT_EQ("untouched", untouched.strNickName);
    EXPECT_TRUE(adaptor->removeUser(21));
    EXPECT_TRUE(adaptor->modifyUserOffline(21));
    EXPECT_TRUE(adaptor->modifyUserOffline(20));
    ASSERT_TRUE(users.GetUser(20, stored));
    EXPECT_EQ(1, stored.bUserState);
    EXPECT_TRUE(adaptor->removeUser(20));
    EXPECT_FALSE(adaptor->getUser(20, &untouched));
}

TEST_F(UserAdaptor, TreeNodesAreAppendedAndTextsThatAreNotUtf8BecomeEmpty) {
    std::list<DeptNodeInfo> nodes = {
        {1, "root", "Company", "", 0},
        {1, "sales", "Sales \xC3\xA9quipe", "root", 0},
        {1, "bad\xFF", "\xC0\x80", "root\xFE", 0},
    };
    users.SetNodeList(nodes);
    // The participant list shows the organisation nodes when the tree kind is 1; the default
    // kind shows departments.
    users.SetDeptList(nodes, true);

    UserMgrAdaptor::Nodes list = {std::make_shared<DeptNodeInfoObj>(), std::make_shared<DeptNodeInfoObj>()};
    list[0]->strNodeName = "first";
    EXPECT_TRUE(adaptor->getUserTreeNodeList(&list));
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ("first", list[0]->strNodeName);
    const struct {
        const char* id;
        const char* name;
        const char* parent;
        int32_t level;
    } expected[] = {
        {"root", "Company", "", 1},
        {"sales", "Sales \xC3\xA9quipe", "root", 2},
        {"", "", "", 1},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].id, list[i + 2]->strNodeID);
        EXPECT_EQ(expected[i].name, list[i + 2]->strNodeName);
        EXPECT_EQ(expected[i].parent, list[i + 2]->strParentID);
        EXPECT_EQ(expected[i].level, list[i + 2]->nLevel);
        EXPECT_EQ(1, list[i + 2]->nNodeType);
    }
    EXPECT_FALSE(adaptor->getUserTreeNodeList(nullptr));
}

TEST_F(UserAdaptor, WithoutAUserManagerEverythingAnswersNeutrally) {
    const auto none = UserMgrAdaptor::initWithUserMgr(nullptr);
    RoomUserInfoObj record;
    UserMgrAdaptor::Users list = {std::make_shared<RoomUserInfoObj>()};
    UserMgrAdaptor::Nodes nodes;
    EXPECT_FALSE(none->getLocalUser(&record));
    EXPECT_FALSE(none->getUser(1, &record));
    EXPECT_FALSE(none->getDataUser(&record));
    EXPECT_FALSE(none->hasDataUser());
    EXPECT_FALSE(none->modifyUser(1, &record));
    none->getUserList(&list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(0u, none->getOnlineCount());
    EXPECT_EQ(0u, none->getLocalUserID());
    EXPECT_EQ(0, none->compareUser(&record, &record));
    EXPECT_FALSE(none->getUserTreeNodeList(&nodes));
    none->setShowUserTree(true);
    EXPECT_FALSE(none->getShowUserTree());
}

}  // namespace
