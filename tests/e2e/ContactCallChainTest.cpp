// A contact call from a signed-in app to a colleague, end to end on the loopback fakes: the
// caller's real road (the conference container's presence client on "OnlineManager" against
// the fake signalling server, the web-API facade against the web fake for the instant meeting,
// the join through the front and room servers) and the callee's presence client as a plain
// session client of the signalling fake. The conference container exists once per process, so
// the callee is not a second app here; ContactCallPresenceTest has both sides as real presence
// adaptors.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/records/OnlineUserRecords.h"
#include "Classes/records/WebRecords.h"
#include "framecore/base/WTime.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"
#include "tests/peers/frontchain/FrontChain.h"

namespace {

using zmpeer::FrontChain;

constexpr char kInviteCode[] = "31415926";
constexpr uint32_t kCalleeId = 3001;

// The callee: a presence client that signs in as kCalleeId and keeps what the server sends.
class Callee {
public:
    explicit Callee(zmpeer::SessionStack& stack)
        : m_endpoint(stack, [this](const zmpeer::SessionEvent& e) {
              std::lock_guard<std::mutex> g(m_lock);
              if (e.code == SESSION_EVENT_DATA) m_data.push_back(e.data);
              if (e.code == SESSION_EVENT_CREATED) m_up = true;
          }) {}
    ~Callee() { m_endpoint.Stop(); }

    bool SignIn(const std::string& link) {
        if (!m_endpoint.Start()) return false;
        m_session = m_endpoint.Connect(link, SESSIONTYPE_0, zmpeer::FakeSignallingServer::kAppId);
        if (m_session == 0 || !zmtest::WaitUntil([&] { return Up(); })) return false;
        Send(R"({"business":"BASE","id":10000,"user_id":")" + std::to_string(kCalleeId) + R"(","token":"t"})");
        return !WaitFor(R"("id":10001)").empty();
    }
    void Send(const std::string& text) { m_endpoint.Send(m_session, text); }
    std::string WaitFor(const std::string& part) {
        std::string found;
        zmtest::WaitUntil([&] {
            std::lock_guard<std::mutex> g(m_lock);
            for (const auto& d : m_data)
                if (d.find(part) != std::string::npos) {
                    found = d;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    bool Up() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_up;
    }
    zmpeer::SessionEndpoint m_endpoint;
    uint16_t m_session = 0;
    std::mutex m_lock;
    std::vector<std::string> m_data;
    bool m_up = false;
};

TEST(ContactCallChain, TheCallerCallsTheCalleeAcceptsAndBothHaveTheSameMeetingAtTheFakeRoom) {
    WBASELIB::TestClock::Install(false);
    {
        FrontChain chain;
        std::vector<std::string> stages;
        chain.SetStageListener([&](const FrontChain::Stage& s) { stages.push_back(s.name + (s.ok ? "" : " failed: " + s.error)); });
        std::string error;
        ASSERT_TRUE(chain.Start(&error)) << error;
        ASSERT_TRUE(chain.SignInToPlatform()) << ::testing::PrintToString(stages);
        chain.web->SetReply("/api/INTERFACE_INSTANT_MEETING",
                            {200, std::string(R"({"resCode":1,"resMessage":"success","result":{"meetingName":"Alice A's meeting",)"
                                              R"("creatorId":1001,"verifyMode":3,"maxUserCount":25,"meetingTemplate":3,)"
                                              R"("roomId":900,"inviteCode":")") + kInviteCode +
                                      R"(","userInfos":[{"userId":3001,"userName":"carol","displayName":"Carol Chen"}]}})"});

        Callee callee(*chain.stack);
        ASSERT_TRUE(callee.SignIn(chain.signalling->AddrLink()));

        // The caller's presence client, as the contact-call module reads it from the container.
        std::shared_ptr<OnlineMgrAdaptor> online = ConfDataContainerAdaptor::getInstance().onlineMgr();
        ASSERT_NE(online, nullptr);
        std::shared_ptr<UserOnlineAdaptor> users = online->paasOnlineAdaptor()->userOnlineAdaptor();
        ASSERT_NE(users, nullptr);
        std::mutex lock;
        std::vector<std::string> heard;
        auto accepted = users->OnInviteAcceptedEvents.signal().subscribe([&](const std::tuple<int64_t, int64_t>& e) {
            std::lock_guard<std::mutex> g(lock);
            heard.push_back("accepted " + std::to_string(std::get<0>(e)) + " " + std::to_string(std::get<1>(e)));
        });

        // The instant meeting over the web bridge, with the callee in it.
        tagCreateInstantRoomInfoObj request;
        request.roomName = "Alice A's meeting";
        request.verifyMode = 3;
        request.meetingTemplate = 3;
        request.meetingType = 1;
        request.userList = {int64_t(kCalleeId)};
        std::shared_ptr<tagInstantRoomDetailInfoObj> meeting;
        bool answered = false;
        MeetingFrontManager::instance().createInstantMeeting(
            &request, [&](uint32_t, std::shared_ptr<tagInstantRoomDetailInfoObj> reply) {
                meeting = reply;
                answered = true;
            });
        ASSERT_TRUE(chain.Settle([&] { return answered; }));
        ASSERT_NE(meeting, nullptr);
        ASSERT_EQ(meeting->rep->nCode, 1);
        ASSERT_EQ(meeting->info->inviteCode, kInviteCode);

        // The invitation over the presence client; the callee hears it with the meeting's code.
        auto data = std::make_shared<InviteDataObj>();
        data->inviteCode = std::stoi(kInviteCode);
        data->calloutType = 1;
        data->inviter->userId = int32_t(FrontChain::kAliceUserID);
        data->inviter->userName = "Alice A";
        const int64_t inviteId = users->inviteUsersWithUserIds({int64_t(kCalleeId)}, data);
        ASSERT_GT(inviteId, 0);
        const std::string invitation = callee.WaitFor(R"("id":14002)");
        ASSERT_FALSE(invitation.empty());
        EXPECT_NE(invitation.find(R"("user_id":")" + std::to_string(FrontChain::kAliceUserID) + "\""), std::string::npos)
            << invitation;
        EXPECT_NE(invitation.find(std::string("inviteCode\\\":") + kInviteCode), std::string::npos) << invitation;

        // The callee accepts, as its presence business answers; the caller hears the acceptance.
        callee.Send(R"({"business":"GS","id":14003,"seq_id":)" + std::to_string(inviteId) + R"(,"user_id":")" +
                    std::to_string(FrontChain::kAliceUserID) + R"(","group_id":"","operate":0,"extend_info":""})");
        const std::string want = "accepted " + std::to_string(kCalleeId) + " " + std::to_string(inviteId);
        ASSERT_TRUE(chain.Settle([&] {
            std::lock_guard<std::mutex> g(lock);
            return std::find(heard.begin(), heard.end(), want) != heard.end();
        })) << ::testing::PrintToString(heard);
        accepted.dispose();

        // The caller joins the meeting by the invite code the web gave and the callee was sent:
        // the front server takes it into the fake room, where the meeting starts.
        ASSERT_TRUE(chain.Join(kInviteCode, "Alice A")) << ::testing::PrintToString(stages);
        // (The fake front server takes every number into its one room, kRoomID.)
        const std::vector<std::string> conf = chain.ConfCommands();
        EXPECT_NE(std::find(conf.begin(), conf.end(), "room 6501"), conf.end()) << ::testing::PrintToString(conf);
        ASSERT_TRUE(chain.StartMeeting(std::make_shared<adaptortest::RecordingRoomDelegate>()));
        EXPECT_EQ(ConfDataContainerAdaptor::getInstance().getAppStep(), 4) << "in the main room";
        ASSERT_TRUE(chain.LeaveMeeting());
        chain.Finish();
    }
    WBASELIB::TestClock::Uninstall();
}

}  // namespace
