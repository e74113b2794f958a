// A contact call made by the app's own call view model against the fake meeting service: the app
// started over the sim, "alice" signed in to its web API and logged in to its presence server,
// the call view model made as the presence login makes it. The callee is the sim's scripted
// company user (the callee line): a second app cannot share this process's data container. The
// call goes out as the app sends it (the instant meeting over the web API, the invitation over
// the presence client); an acceptance takes the caller into the instant meeting's room through
// the join a call starts, a refusal (plain or busy) ends the call.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallView.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Value.h"
#include "platform/logging/Logger.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/SimPresence.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

constexpr int64_t kAlice = 1001;
constexpr int64_t kCompany = 7001;
constexpr int64_t kCarol = 3001;
// The sim's first instant meeting room; its number is the invite code.
constexpr int64_t kInstantRoom = 9100;

// The join environment of the app with the routes it opens written down (the meeting screen
// itself is not this suite's).
class RecordedJoin final : public JoinMeetingEnvironment {
public:
    explicit RecordedJoin(std::shared_ptr<JoinMeetingEnvironment> app) : m_app(std::move(app)) {}
    std::vector<std::string> routes;
    std::vector<int64_t> joinedRooms;

    bool isEnableInterNet() override { return m_app->isEnableInterNet(); }
    bool isLogOut() override { return m_app->isLogOut(); }
    bool isPaasOnlineReconnecting() override { return m_app->isPaasOnlineReconnecting(); }
    bool isSupportZBPLogin() override { return m_app->isSupportZBPLogin(); }
    bool bLoginByURL() override { return m_app->bLoginByURL(); }
    uint64_t serverType() override { return m_app->serverType(); }
    uint64_t meetingStep() override { return m_app->meetingStep(); }
    void getCachedLoginParam(LoginParamObj* p) override { m_app->getCachedLoginParam(p); }
    void saveLoginParam2Cache(LoginParamObj* p) override { m_app->saveLoginParam2Cache(p); }
    void setCurrentRoomInfo(uint64_t id, const std::string& node) override { m_app->setCurrentRoomInfo(id, node); }
    void clearMark() override { m_app->clearMark(); }
    void cancelStartup() override { m_app->cancelStartup(); }
    void startupSuccess() override { m_app->startupSuccess(); }
    void recordEntered(const std::string& r, const std::string& n) override { m_app->recordEntered(r, n); }
    bool openRoute(const std::string& route) override {
        routes.push_back(route);
        return true;
    }
    void postEvent(const std::string&) override {}
    void pushSettings() override {}
    std::string lastRoomID() override { return m_app->lastRoomID(); }
    std::optional<std::string> lastRoomPwd() override { return m_app->lastRoomPwd(); }
    void setLastRoomPwd(const std::string& p) override { m_app->setLastRoomPwd(p); }
    std::string lastNickName() override { return m_app->lastNickName(); }
    std::string lastUserName() override { return m_app->lastUserName(); }
    void setLastNickName(const std::string& n) override { m_app->setLastNickName(n); }
    void inputMeetingPwd(const std::string& p) override { m_app->inputMeetingPwd(p); }
    UserDefaults& userDefaults() override { return m_app->userDefaults(); }
    Signal<Unit> cancelMeetingSignal() override { return m_app->cancelMeetingSignal(); }
    Signal<Unit> requestEntranceConfig() override { return m_app->requestEntranceConfig(); }
    Signal<Unit> fetchServerAddr() override { return m_app->fetchServerAddr(); }
    Signal<Unit> fetchMeetingRoomSampleInfo(const std::string& r) override { return m_app->fetchMeetingRoomSampleInfo(r); }
    Signal<Unit> fetchLocalFeature() override { return m_app->fetchLocalFeature(); }
    Signal<Unit> fetchNetFeature() override { return m_app->fetchNetFeature(); }
    Signal<int64_t> joinMeeting(const std::string& r, const std::string& p, const std::string& n, bool b) override {
        return m_app->joinMeeting(r, p, n, b);
    }
    Signal<Unit> verifyUser() override { return m_app->verifyUser(); }
    Signal<Unit> fetchAnonymousPaasAuthInfo() override { return m_app->fetchAnonymousPaasAuthInfo(); }
    Signal<uint64_t> loginPaas() override { return m_app->loginPaas(); }
    Signal<Value::Dict> checkUpdate() override { return m_app->checkUpdate(); }
    Signal<int64_t> joinMeetingById(int64_t id, const std::string& node, const std::optional<std::string>& p) override {
        joinedRooms.push_back(id);
        return m_app->joinMeetingById(id, node, p);
    }

private:
    std::shared_ptr<JoinMeetingEnvironment> m_app;
};

class ContactCallOnTheSim : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        ASSERT_TRUE(startDispatchPool());
        // The presence component logs: the process's log writer starts before the threads are counted.
        zmplatform::Logger::shared().sinks();
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        AppDelegateFlags::shared()->isLogOut = false;
        for (Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            bool ready = false;
            std::optional<Error> failed;
            auto watch = stage.subscribe(nullptr, [&](const Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        ASSERT_FALSE(service.ZBPAccessStr.empty());
        // The account's sign-in, as the sign-in screen makes it: the web token, the front
        // server's user log-in, the cached login with her nickname.
        bool signedIn = false;
        std::optional<Error> refused;
        auto login = service.zm_loginWithUserName("alice", "alice-pass", true)
                         .subscribe(nullptr, [&](const Error& e) { refused = e; }, [&] { signedIn = true; });
        ASSERT_TRUE(settle([&] { return signedIn || refused; }));
        ASSERT_FALSE(refused) << refused->localizedDescription();
        if (auto info = service.currentInfo()) info->meetingStep = ZMLoginServerInfo::kStepLoggedIn;
        service.userInfoObj()->userId = kAlice;
        service.userInfoObj()->companyId = kCompany;
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);

        // The platform login at the sim's presence server.
        auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
        ASSERT_TRUE(online);
        paas = online->paasOnlineAdaptor();
        ASSERT_TRUE(paas);
        ASSERT_TRUE(paas->login(zmtest::SimPresenceLogin(kAlice, kCompany, service.ZBPAccessStr), false));
        ASSERT_TRUE(settle([&] { return paas->currentPaasOnlineStatus() == PaasOnlineAdaptor::kPaasOnline; }));

        // The join a call starts goes through the app's join environment, its routes recorded.
        join = std::make_shared<RecordedJoin>(JoinMeetingEnvironment::app());
        JoinMeetingEnvironment::install(join);
        // The call view model as the presence login makes it (the maker the start-up installed).
        call = ZMViewModel::create<ZMContactCallViewModel>();
        ASSERT_TRUE(call->userOnlineAdaptor());
        AppDelegateFlags::shared()->contactCallViewModel = call;
    }
    void TearDown() override {
        if (call) call->destory();
        call.reset();
        AppDelegateFlags::shared()->contactCallViewModel.reset();
        loop->RunUntilIdle();
        MeetingFrontService::instance().zm_cancelStartup();
        ConfDataContainerAdaptor::getInstance().exitRoom();
        if (paas) paas->logout();
        paas.reset();
        loop->RunUntilIdle();
        JoinMeetingEnvironment::install(nullptr);
        FrontServiceStageHost::setWebApiHooks({});
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
        zmtest::AppTestHarness::TearDown();
    }

    static std::shared_ptr<tagOnlineUserInfoObj> Carol() {
        auto carol = std::make_shared<tagOnlineUserInfoObj>();
        carol->ID = kCarol;
        carol->name = "user3001";
        carol->nickname = "Carol Chen";
        carol->status = 2;
        return carol;
    }
    std::optional<Value> Received(const std::string& what) {
        const std::string answer = sim.command("received " + what);
        if (answer.rfind("ok ", 0) != 0) return std::nullopt;
        return Value::fromJson(answer.substr(3));
    }
    // The instant meetings the sim's web API was asked to make, as their bodies.
    std::vector<Value> InstantMeetingsAsked() {
        std::vector<Value> out;
        if (std::optional<Value> web = Received("web"))
            for (const Value& r : web->asArray())
                if (r["method"].asText() == "POST" && r["path"].asText() == "/api/INTERFACE_INSTANT_MEETING")
                    if (std::optional<Value> body = Value::fromJson(r["body"].asText())) out.push_back(*body);
        return out;
    }
    // The texts the signalling server received of one kind.
    std::vector<std::string> Signalled(int64_t id) {
        std::vector<std::string> out;
        if (std::optional<Value> seen = Received("signalling"))
            for (const Value& m : seen->asArray())
                if (m["id"].asInt() == id) out.push_back(m["text"].asText());
        return out;
    }
    // The answers the signalling server passed on to inviters.
    std::vector<Value> Answers() {
        std::optional<Value> seen = Received("answers");
        return seen ? seen->asArray() : std::vector<Value>();
    }
    bool FrontAskedForRoom(int64_t room) {
        const std::string front = sim.command("received front");
        return front.find("<RoomID val=\\\"" + std::to_string(room) + "\\\"") != std::string::npos;
    }
    // Runs the main loop while the test clock moves on in half seconds (the start-up's own
    // pauses pass), up to two minutes of the clock.
    bool SettleWithClock(const std::function<bool()>& done) {
        for (int step = 0; step < 240 && !done(); ++step) {
            settle(done, std::chrono::milliseconds(50));
            advance(500);
        }
        return settle(done, std::chrono::milliseconds(10));
    }

    std::shared_ptr<PaasOnlineAdaptor> paas;
    std::shared_ptr<RecordedJoin> join;
    std::shared_ptr<ZMContactCallViewModel> call;
};

// Carol accepts: the instant meeting is made with her in it, she is invited with its invite
// code, her acceptance reaches the caller, and the caller's join takes her into the meeting's
// room on the sim (the front server's room log-in, the room server's, the meeting screen's route;
// the screen itself, which starts the meeting, is the meeting screen suites').
TEST_F(ContactCallOnTheSim, TheCalleeAcceptsAndTheCallerEntersTheInstantMeeting) {
    ASSERT_EQ("ok", sim.command("callee " + std::to_string(kCarol) + " accept"));
    call->createInstantMeetingWithTagOnlineUserInfoObj(Carol());
    ASSERT_TRUE(call->contactCallView()) << "the calling screen shows at once";
    EXPECT_EQ(call->callName(), "Carol Chen");

    // The clock stands while the call goes out and is answered (its countdown does not run out).
    ASSERT_TRUE(settle([&] { return !join->joinedRooms.empty(); }, std::chrono::seconds(20)))
        << "answers " << Answers().size() << " inviting " << call->isInviting();
    ASSERT_TRUE(SettleWithClock([&] { return !join->routes.empty(); }))
        << "joined " << ::testing::PrintToString(join->joinedRooms) << " inviting " << call->isInviting();
    EXPECT_EQ(join->routes, std::vector<std::string>{"/push/MainViewModel"});
    EXPECT_EQ(join->joinedRooms, std::vector<int64_t>{kInstantRoom});

    // The instant meeting the call asked for, with Carol in it.
    const std::vector<Value> asked = InstantMeetingsAsked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["verifyMode"].asInt(), 3);
    EXPECT_EQ(asked[0]["meetingTemplate"].asInt(), 3);
    ASSERT_EQ(asked[0]["userList"].asArray().size(), 1u);
    EXPECT_EQ(asked[0]["userList"][size_t{0}].asInt(), kCarol);
    // The invitation names Carol and carries the meeting's invite code; her answer went back.
    const std::vector<std::string> invites = Signalled(14000);
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_NE(invites[0].find("\"user_id\":\"3001\""), std::string::npos) << invites[0];
    EXPECT_NE(invites[0].find("inviteCode\\\":" + std::to_string(kInstantRoom)), std::string::npos) << invites[0];
    const std::vector<Value> answers = Answers();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["callee"].asText(), "3001");
    EXPECT_EQ(answers[0]["inviter"].asText(), std::to_string(kAlice));
    EXPECT_EQ(answers[0]["result"].asInt(), 0);
    EXPECT_EQ(static_cast<uint64_t>(answers[0]["seq_id"].asInt()), call->inviteId());

    // The caller is in the instant meeting's room: both servers took her log-in to it.
    EXPECT_TRUE(FrontAskedForRoom(kInstantRoom)) << sim.command("received front");
    const std::string room = sim.command("received room");
    EXPECT_NE(room.find("<RoomID val=\\\"" + std::to_string(kInstantRoom) + "\\\""), std::string::npos) << room;
    // The call is over on the caller's side: no screen, no countdown left to abandon anything.
    EXPECT_FALSE(call->contactCallView());
    EXPECT_FALSE(call->isCallingCountDownEnd());
    EXPECT_TRUE(Signalled(14006).empty()) << "nothing was abandoned";
}

// Carol refuses, plainly or as a client busy in another call: the caller hears the refusal,
// the call ends with the calling screen gone, nobody joins and nothing is abandoned; the next
// call goes out again.
TEST_F(ContactCallOnTheSim, ARefusalEndsTheCallWithoutAJoin) {
    struct Case {
        const char* answer;
    } cases[] = {{"refuse"}, {"busy"}};
    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ASSERT_EQ("ok", sim.command("callee " + std::to_string(kCarol) + " " + c.answer));
        call->createInstantMeetingWithTagOnlineUserInfoObj(Carol());
        ++calls;
        ASSERT_TRUE(call->contactCallView());
        ASSERT_TRUE(settle([&] { return Answers().size() == calls && !call->contactCallView(); }))
            << Answers().size() << " answers, screen " << (call->contactCallView() != nullptr);
        const Value answer = Answers().back();
        EXPECT_EQ(answer["callee"].asText(), "3001");
        EXPECT_EQ(answer["result"].asInt(), 1);
        EXPECT_EQ(static_cast<uint64_t>(answer["seq_id"].asInt()), call->inviteId());
        EXPECT_EQ(call->receiveRejectNum(), 1);
        EXPECT_EQ(call->inviteNum(), 1);
        EXPECT_FALSE(call->isCallingCountDownEnd());
        EXPECT_FALSE(call->isInviting());
        // The countdown's end, had it been left running, would abandon the call: it is over.
        advance(61000);
        settle([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_TRUE(Signalled(14006).empty()) << "a refused call abandons nothing";
        EXPECT_EQ(InstantMeetingsAsked().size(), calls);
        EXPECT_EQ(Signalled(14000).size(), calls);
        EXPECT_TRUE(join->joinedRooms.empty());
        EXPECT_TRUE(join->routes.empty());
        EXPECT_FALSE(FrontAskedForRoom(kInstantRoom + static_cast<int64_t>(calls) - 1));
    }
}

// The caller ends the call before anybody answers: while the instant meeting is still being
// made (the sim holds its answer, let go after the cancel), nothing is invited, nobody joins and
// no room is asked for; once the invitation rings at a callee who does not answer, the cancel
// withdraws it at the sim, as the countdown's end does a minute after a call nobody answers.
TEST_F(ContactCallOnTheSim, ACallEndedBeforeAnAnswerJoinsNothing) {
    // Cancelled while the meeting is made: its late answer invites nobody.
    ASSERT_EQ("ok", sim.command("web-hold INTERFACE_INSTANT_MEETING"));
    call->createInstantMeetingWithTagOnlineUserInfoObj(Carol());
    ASSERT_TRUE(call->contactCallView());
    ASSERT_TRUE(settle([&] { return InstantMeetingsAsked().size() == 1; }));
    call->cancelCommand()->execute(Unit());
    settle([&] { return !call->contactCallView(); });
    EXPECT_FALSE(call->contactCallView());
    ASSERT_EQ("ok", sim.command("web-release"));
    ASSERT_EQ("ok", sim.command("web-reset INTERFACE_INSTANT_MEETING"));
    settle([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(Signalled(14000).empty()) << "a cancelled call invites nobody";
    EXPECT_TRUE(Signalled(14006).empty());

    struct Case {
        const char* how;
        bool cancel;
    } cases[] = {{"cancel", true}, {"countdown", false}};
    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_EQ("ok", sim.command("callee " + std::to_string(kCarol) + " silent"));
        call->createInstantMeetingWithTagOnlineUserInfoObj(Carol());
        ++calls;
        ASSERT_TRUE(settle([&] { return Signalled(14000).size() == calls && call->isCallingCountDownEnd(); }));
        if (c.cancel) {
            call->cancelCommand()->execute(Unit());
        } else {
            advance(59000);
            settle([] { return false; }, std::chrono::milliseconds(100));
            EXPECT_TRUE(call->contactCallView()) << "still ringing before the minute is up";
            advance(1000);
        }
        ASSERT_TRUE(settle([&] { return Signalled(14006).size() == calls && !call->contactCallView(); }))
            << Signalled(14006).size() << " withdrawals";
        EXPECT_NE(Signalled(14006).back().find("\"seq_id\":" + std::to_string(call->inviteId())), std::string::npos)
            << Signalled(14006).back();
        EXPECT_FALSE(call->isCallingCountDownEnd());
        // Another minute passes: withdrawn once, nobody joins.
        advance(61000);
        settle([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(Signalled(14006).size(), calls) << "withdrawn once";
        EXPECT_TRUE(join->joinedRooms.empty());
        EXPECT_TRUE(join->routes.empty());
    }
    EXPECT_TRUE(Answers().empty());
}

}  // namespace
