// The user-online adaptor over a recording user-online service: ids across the 32-bit boundary,
// invitations and their answers, the own presence text, and the service's events as the
// adaptor's observers hear them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/records/OnlineUserRecords.h"
#include "PresenceDoubles.h"

namespace {

using namespace onlinemanager;
using presencetest::RecordingUserOnline;

class UserOnlineAdaptorTest : public ::testing::Test {
protected:
    void SetUp() override { adaptor = UserOnlineAdaptor::initWithUserOnline(&service); }
    void TearDown() override {
        for (auto& d : subs) d.dispose();
    }
    void Observe() {
        subs.push_back(adaptor->OnQueryUserStatusEvents.signal().subscribe(
            [this](const std::tuple<std::shared_ptr<UserOnlineInfoObj>>& e) {
                const auto& info = std::get<0>(e);
                std::string line = "query " + std::to_string(info->userId) + " status " + std::to_string(info->status);
                for (const auto& t : info->terminalInfos) line += " " + t->mutexTerminal + "/" + t->customInfo;
                heard.push_back(line);
            }));
        subs.push_back(adaptor->OnUserStatusChangedEvents.signal().subscribe([this](const std::tuple<UserIdList>& e) {
            std::string line = "changed";
            for (int64_t id : std::get<0>(e)) line += " " + std::to_string(id);
            heard.push_back(line);
        }));
        subs.push_back(adaptor->OnRefreshUserStatusFinishedEvents.signal().subscribe(
            [this](const std::tuple<uint64_t, uint64_t>& e) {
                heard.push_back("finished " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)));
            }));
        subs.push_back(adaptor->OnInviteIncomeEvents.signal().subscribe(
            [this](const std::tuple<uint64_t, int64_t, std::shared_ptr<InviteDataObj>>& e) {
                const auto& data = std::get<2>(e);
                heard.push_back("income " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)) +
                                " code " + std::to_string(data->inviteCode) + " from " + data->inviter->userName);
            }));
        subs.push_back(adaptor->OnInviteAcceptedEvents.signal().subscribe([this](const std::tuple<int64_t, int64_t>& e) {
            heard.push_back("accepted " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)));
        }));
        subs.push_back(adaptor->OnInviteRejectedEvents.signal().subscribe(
            [this](const std::tuple<int64_t, int64_t, uint64_t>& e) {
                heard.push_back("rejected " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)) +
                                " " + std::to_string(std::get<2>(e)));
            }));
        subs.push_back(adaptor->OnAbandonInviteEvents.signal().subscribe(
            [this](const std::tuple<int64_t, int64_t, uint64_t>& e) {
                heard.push_back("abandon " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)) +
                                " " + std::to_string(std::get<2>(e)));
            }));
    }

    RecordingUserOnline service;
    std::shared_ptr<UserOnlineAdaptor> adaptor;
    std::vector<zmplatform::rx::Disposable> subs;
    std::vector<std::string> heard;
};

TEST_F(UserOnlineAdaptorTest, InvitationsKeepTheirUnsignedIdsAndARefusalIsMinusOne) {
    auto data = std::make_shared<InviteDataObj>();
    data->inviteCode = 555;
    data->calloutType = 65537;  // the core keeps the low 16 bits
    data->inviter->userId = 12;
    data->inviter->userName = "Ann";
    service.nextInviteId = 4000000000u;
    EXPECT_EQ(4000000000, adaptor->inviteUsersWithUserIds({5, 6}, data));
    service.answer = false;
    EXPECT_EQ(-1, adaptor->inviteUsersWithUserIds({5}, data));
    service.answer = true;
    EXPECT_EQ(-1, adaptor->inviteUsersWithUserIds({}, data));    // the service's refusal
    EXPECT_EQ(-1, adaptor->inviteUsersWithUserIds({5}, nullptr));  // no record: nothing sent

    // Answers and withdrawals; ids are cut to 32 bits.
    EXPECT_TRUE(adaptor->acceptInviteWithInviterUserId(12, 4000000000u, false));
    EXPECT_TRUE(adaptor->acceptInviteWithInviterUserId(0x100000000ull + 12, 34, true));
    EXPECT_TRUE(adaptor->abandonInviteWithInviteId(4000000000u, {5, 0x100000006}));
    EXPECT_EQ((std::vector<std::string>{"invite [5,6] code 555 callout 1 from 12/Ann",
                                        "invite [5] code 555 callout 1 from 12/Ann", "invite [] code 555 callout 1 from 12/Ann",
                                        "refuse 12 4000000000", "accept 12 34", "abandon 4000000000 [5,6]"}),
              service.Calls());
}

TEST_F(UserOnlineAdaptorTest, TheOwnPresenceIsOneInAMeetingAndEmptyOutside) {
    adaptor->setInMeeting();
    adaptor->setOutMeeting();
    EXPECT_TRUE(adaptor->setSelfCustomInfoWithCustomInfo("3"));
    service.answer = false;
    EXPECT_FALSE(adaptor->setSelfCustomInfoWithCustomInfo("3"));
    EXPECT_EQ((std::vector<std::string>{"custom \"1\"", "custom \"\"", "custom \"3\"", "custom \"3\""}), service.Calls());
}

TEST_F(UserOnlineAdaptorTest, QueryAnswersComeInListOrderBeforeTheCallReturns) {
    Observe();
    UserOnlineInfo seven;
    seven.userId = 7;
    seven.status = 1;
    seven.terminalInfos.push_back({"pc", 4, 1, "1"});
    service.known[7] = seven;
    EXPECT_EQ(1, adaptor->queryUserStatusWithUserList({7, 8}));
    EXPECT_EQ((std::vector<std::string>{"query 7 status 1 pc/1", "query 8 status 0"}), heard);
    heard.clear();
    EXPECT_EQ(1, adaptor->queryUserStatusWithUserList({}));
    EXPECT_TRUE(heard.empty());

    uint32_t request = 0;
    EXPECT_TRUE(adaptor->refreshCompanyUserStatusWithRequestId(&request));
    EXPECT_EQ(41u, request);
    EXPECT_FALSE(adaptor->refreshUserStatusWithUserList({}, &request));  // the service refuses an empty list
    EXPECT_TRUE(adaptor->refreshUserStatusWithUserList({9}, &request));
    EXPECT_EQ(42u, request);
}

TEST_F(UserOnlineAdaptorTest, ServiceEventsReachObserversWithIdsWidenedUnsigned) {
    Observe();
    InviteData data;
    data.inviteCode = 99;
    data.inviter.userName = "Bo";
    service.Raise([&](IUserOnlineNotify* n) {
        n->OnUserStatusChanged({7, 4000000000u});
        n->OnRefreshUserStatusFinished(42, ErrCode(0));
        n->OnInviteIncome(12, 34, data);
        n->OnInviteIncome(4000000000u, 4000000001u, data);
        n->OnInviteAccepted(4000000000u, 0xFFFFFFFFu);
        n->OnInviteRejected(5, 6, 17);
        n->OnAbandonInvite(5, 6, -1);
    });
    EXPECT_EQ((std::vector<std::string>{"changed 7 4000000000", "finished 42 0", "income 12 34 code 99 from Bo",
                                        "income 4000000000 4000000001 code 99 from Bo", "accepted 4000000000 4294967295",
                                        "rejected 5 6 17", "abandon 5 6 4294967295"}),
              heard);

    // Gone: the sink was taken back and later events reach nobody.
    adaptor.reset();
    EXPECT_EQ(1, service.removes.load());
    heard.clear();
    service.Raise([](IUserOnlineNotify* n) { n->OnInviteAccepted(1, 2); });
    EXPECT_TRUE(heard.empty());
}

}  // namespace
