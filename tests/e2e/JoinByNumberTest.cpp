// The join by room number against the fake meeting service, through the app's own start-up and
// the real front service: the road of stages, the password road and a room that does not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"
#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

// The app's environment, with the stages it starts and the routes it opens written down.
class Recorded final : public JoinMeetingEnvironment {
public:
    explicit Recorded(std::shared_ptr<JoinMeetingEnvironment> app) : m_app(std::move(app)) {}
    std::vector<std::string> stages, routes, passwords;

    template <class T>
    Signal<T> Note(const std::string& name, Signal<T> inner) {
        return Signal<T>::create([this, name, inner](const Subscriber<T>& s) {
            DispatchQueue::main().async([this, name] { stages.push_back(name); });
            return inner.subscribe(s);
        });
    }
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
    void inputMeetingPwd(const std::string& p) override {
        passwords.push_back(p);
        m_app->inputMeetingPwd(p);
    }
    UserDefaults& userDefaults() override { return m_app->userDefaults(); }
    Signal<Unit> cancelMeetingSignal() override { return m_app->cancelMeetingSignal(); }
    Signal<Unit> requestEntranceConfig() override { return Note("S1", m_app->requestEntranceConfig()); }
    Signal<Unit> fetchServerAddr() override { return Note("S2", m_app->fetchServerAddr()); }
    Signal<Unit> fetchMeetingRoomSampleInfo(const std::string& r) override {
        return Note("S3", m_app->fetchMeetingRoomSampleInfo(r));
    }
    Signal<Unit> fetchLocalFeature() override { return Note("S4", m_app->fetchLocalFeature()); }
    Signal<Unit> fetchNetFeature() override { return Note("S5", m_app->fetchNetFeature()); }
    Signal<int64_t> joinMeeting(const std::string& r, const std::string& p, const std::string& n, bool b) override {
        return Note("S6", m_app->joinMeeting(r, p, n, b));
    }
    Signal<Unit> verifyUser() override { return Note("S7", m_app->verifyUser()); }
    Signal<Unit> fetchAnonymousPaasAuthInfo() override { return Note("S8", m_app->fetchAnonymousPaasAuthInfo()); }
    Signal<uint64_t> loginPaas() override { return Note("S9", m_app->loginPaas()); }
    Signal<Value::Dict> checkUpdate() override { return Note("S10", m_app->checkUpdate()); }
    Signal<int64_t> joinMeetingById(int64_t id, const std::string& node, const std::optional<std::string>& p) override {
        return m_app->joinMeetingById(id, node, p);
    }

private:
    std::shared_ptr<JoinMeetingEnvironment> m_app;
};

class JoinByNumber : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        // The dispatch pool's workers live for the process once started; all are started
        // before the fixture counts the threads.
        const int width = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
        auto started = std::make_shared<std::atomic<int>>(0);
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (QoS qos : {QoS::Default, QoS::Background})
            for (int i = 0; i < width; ++i)
                DispatchQueue::global(qos).async([started, finished, width] {
                    ++*started;
                    zmtest::WaitUntil([&] { return started->load() >= width; }, std::chrono::milliseconds(2000));
                    ++*finished;
                });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return finished->load() == 2 * width; }));
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        // The sim is the user's private server; nobody is signed in.
        MeetingFrontService::instance().updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        AppDelegateFlags::shared()->isLogOut = true;
        env = std::make_shared<Recorded>(JoinMeetingEnvironment::app());
        JoinMeetingEnvironment::install(env);
        vm = ZMViewModel::create<KALDOJoinMeetingViewModel>();
        vm->nickName = "Guest";
    }
    void TearDown() override {
        if (vm) vm->cancelJoinMeeting()->execute(Unit());
        vm.reset();
        JoinMeetingEnvironment::install(nullptr);
        FrontServiceStageHost::setWebApiHooks({});
        zmtest::AppTestHarness::TearDown();
    }

    struct Run {
        std::vector<int64_t> values;
        std::optional<Error> error;
        bool completed = false;
    };
    std::shared_ptr<Run> Start(const std::string& room) {
        vm->roomID = room;
        auto run = std::make_shared<Run>();
        vm->joinMeetingCommand()->execute(Unit()).subscribe([run](const int64_t& v) { run->values.push_back(v); },
                                                            [run](const Error& e) { run->error = e; },
                                                            [run] { run->completed = true; });
        return run;
    }
    // Settles while the clock moves on in steps of half a second (the start-up's own pauses
    // pass), up to two minutes of the test clock.
    bool Ended(const std::shared_ptr<Run>& run) {
        auto done = [run] { return run->completed || run->error.has_value(); };
        for (int step = 0; step < 240 && !done(); ++step) {
            settle(done, std::chrono::milliseconds(50));
            advance(500);
        }
        return settle(done, std::chrono::milliseconds(10));
    }

    std::shared_ptr<Recorded> env;
    std::shared_ptr<KALDOJoinMeetingViewModel> vm;
};

// A guest without platform login: the stages run in order against the sim up to the room's
// start-up, which logs in to the sim's room; a cancel then stops the start-up in the core, runs
// no later stage and forgets the login state.
TEST_F(JoinByNumber, AGuestRunsTheStagesToTheRoomStartUpAndACancelStopsThere) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    // The meeting's presence is not answered: the start-up waits after the room's log-in.
    ASSERT_EQ(sim.command("gateway silent"), "ok");
    auto run = Start("8001");
    ASSERT_TRUE(settle([&] { return std::count(run->values.begin(), run->values.end(), 5) > 0 || run->error; },
                       std::chrono::seconds(20)))
        << ::testing::PrintToString(env->stages) << ::testing::PrintToString(run->values);
    ASSERT_FALSE(run->error) << run->error->code() << " " << run->error->localizedDescription();
    EXPECT_EQ(env->stages, (std::vector<std::string>{"S1", "S2", "S4", "S5", "S6"}));
    // The room's log-in reached the sim's front server with the typed number.
    const std::string front = sim.command("received front");
    EXPECT_NE(front.find("30004"), std::string::npos) << front;
    EXPECT_NE(front.find("8001"), std::string::npos) << front;
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), 0);

    vm->cancelJoinMeeting()->execute(Unit());
    ASSERT_TRUE(settle([&] { return run->completed; }));
    settle([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(env->stages.back(), "S6");
    EXPECT_FALSE(vm->onUpdateInfo().value().has_value());
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
    auto info = MeetingFrontService::instance().currentInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->meetingStep, 0u);
    EXPECT_TRUE(env->routes.empty());
}

// A guest without platform login goes the whole road: the room's log-in, the meeting's presence
// at the room's gateway, the room's services, the update check, and the meeting screen opened.
TEST_F(JoinByNumber, AGuestEntersTheMeeting) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    auto run = Start("8001");
    ASSERT_TRUE(Ended(run)) << ::testing::PrintToString(env->stages) << ::testing::PrintToString(run->values);
    ASSERT_FALSE(run->error) << run->error->code() << " " << run->error->localizedDescription();
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(env->stages, (std::vector<std::string>{"S1", "S2", "S4", "S5", "S6", "S10"}));
    EXPECT_EQ(env->routes, (std::vector<std::string>{"/push/MainViewModel"}));
    // The presence joined at the gateway the room named.
    const std::string gateway = sim.command("received gateway");
    EXPECT_NE(gateway.find("\"id\":8701"), std::string::npos) << gateway;
    auto info = MeetingFrontService::instance().currentInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->lastRoomID, "8001");
}

// The sim's update check says a new version waits: the join holds at the update gate with the
// answer for the screen; "later" (the screen sends the answer on without a pending update)
// enters, a cancel instead enters nothing.
TEST_F(JoinByNumber, AnUpdateHoldsTheJoinUntilLaterOrCancel) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    ASSERT_EQ(sim.command("update 9.9.9 1.0.0 http://127.0.0.1/zmeeting.ipa"), "ok");
    for (const bool later : {true, false}) {
        SCOPED_TRACE(later ? "later" : "cancel");
        env->routes.clear();
        // What the update check handed the screen (the chain then sends a null after it), taken
        // on the main thread as the screen takes it: the check runs on a background lane.
        std::optional<zmplatform::Value::Dict> offered;
        auto watch = vm->onUpdateInfo().signal().deliverOnMainThread().subscribe([&](const KALDOJoinMeetingViewModel::UpdateInfo& info) {
            if (info && KALDOJoinMeetingViewModel::hasNewVersion(*info)) offered = *info;
        });
        auto run = Start("8001");
        auto pending = [&] { return offered.has_value(); };
        // The clock moves on through the start-up's pauses, then stands while the update check
        // (over HTTP, with its own time-out on the clock) is answered.
        auto asked = [&] { return std::count(env->stages.begin(), env->stages.end(), "S10") > 0; };
        for (int step = 0; step < 240 && !asked() && !run->error && !run->completed; ++step) {
            settle(asked, std::chrono::milliseconds(50));
            if (!asked()) advance(500);
        }
        settle([&] { return pending() || run->error || run->completed; }, std::chrono::seconds(20));
        watch.dispose();
        ASSERT_TRUE(pending()) << ::testing::PrintToString(env->stages)
                               << (run->error ? run->error->localizedDescription() : "") << run->completed;
        EXPECT_EQ((*offered)["newVersion"].asText(), "9.9.9");
        settle([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_FALSE(run->completed);
        EXPECT_TRUE(env->routes.empty());
        if (later) {
            zmplatform::Value::Dict goOn = *offered;
            goOn["hasNewVersion"] = zmplatform::Value(false);
            vm->onUpdateInfo().sendNext(goOn);
            ASSERT_TRUE(settle([&] { return run->completed; }));
            EXPECT_EQ(env->routes, (std::vector<std::string>{"/push/MainViewModel"}));
            MeetingFrontService::instance().zm_cancelStartup();
        } else {
            vm->cancelJoinMeeting()->execute(Unit());
            ASSERT_TRUE(settle([&] { return run->completed; }));
            settle([] { return false; }, std::chrono::milliseconds(100));
            EXPECT_TRUE(env->routes.empty());
            EXPECT_FALSE(vm->onUpdateInfo().value().has_value());
        }
    }
}

// The room asks for its password: -1 first, -2 for a wrong one, and the right one lets the
// start-up go on; the typed passwords never reach the user defaults.
TEST_F(JoinByNumber, ARoomPasswordIsAskedForUntilTheRightOneIsGiven) {
    ASSERT_EQ(sim.command("room 7001 2468"), "ok");
    auto run = Start("7001");
    ASSERT_TRUE(settle([&] { return !run->values.empty() && run->values.back() == -1; }, std::chrono::seconds(20)))
        << ::testing::PrintToString(run->values) << (run->error ? run->error->localizedDescription() : "");
    // Wrong answers, one after another: each is asked for again, nothing ends the join.
    const std::vector<std::string> wrong = {"1111", "24680", "2468 ", "\xe2\x80\x8e" "2468"};
    for (const std::string& password : wrong) {
        const size_t before = run->values.size();
        vm->roomPwd = password;
        MeetingFrontService::instance().zm_inputMeetingPwd(password);
        ASSERT_TRUE(settle([&] { return run->values.size() > before || run->error || run->completed; },
                           std::chrono::seconds(20)))
            << ::testing::PrintToString(run->values);
        ASSERT_FALSE(run->error) << password;
        EXPECT_EQ(run->values.back(), -2) << password;
    }
    const size_t asked = run->values.size();
    MeetingFrontService::instance().zm_inputMeetingPwd("2468");
    ASSERT_TRUE(settle([&] { return std::count(run->values.begin() + asked, run->values.end(), 5) > 0 || run->error; },
                       std::chrono::seconds(20)))
        << ::testing::PrintToString(run->values);
    EXPECT_FALSE(run->error);
    EXPECT_EQ(std::count(run->values.begin(), run->values.end(), -1), 1);
    EXPECT_EQ(std::count(run->values.begin(), run->values.end(), -2), static_cast<long>(wrong.size()));
    const std::string stored = UserDefaults::encode(MeetingFrontService::instance().defaults().all()).value_or("");
    EXPECT_EQ(stored.find("2468"), std::string::npos);
    for (const std::string& password : wrong) EXPECT_EQ(stored.find(password), std::string::npos) << password;
}

TEST_F(JoinByNumber, ARoomThatDoesNotExistFailsAndLeavesTheHistory) {
    auto entry = std::make_shared<tagJoinMeetingRecordObj>();
    entry->joinValue = "8473";
    ZMJoinDropdownService::addJoinMeeting(entry);
    auto kept = std::make_shared<tagJoinMeetingRecordObj>();
    kept->joinValue = "900";
    ZMJoinDropdownService::addJoinMeeting(kept);
    ZMAppGlobalVariables::shareInstance().setJoinMeetingHistoryArr(ZMJoinDropdownService::localList());
    int notFound = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(
        "kNotificationMeetingNotFind", nullptr, DispatchQueue(), [&](const Notification&) { ++notFound; });
    auto run = Start("8473");
    ASSERT_TRUE(Ended(run));
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->code(), 668);
    EXPECT_EQ(notFound, 1);
    ASSERT_EQ(ZMJoinDropdownService::localList().size(), 1u);
    EXPECT_EQ(ZMJoinDropdownService::localList()[0]->joinValue, std::optional<std::string>("900"));
    EXPECT_TRUE(env->routes.empty());
    observer.reset();
}

}  // namespace

namespace {

// Signed in, the history is the web service's: the list is asked for there and a row is
// deleted there by its record id.
TEST_F(JoinByNumber, SignedInHistoryLivesOnTheWebService) {
    int signedIn = 0;
    bool ok = false;
    ASSERT_GT(MeetingFrontManager::instance().accessUser("alice", "alice-pass", "password",
                                                         [&](uint32_t, bool success, int64_t) {
                                                             ++signedIn;
                                                             ok = success;
                                                         }),
              0);
    ASSERT_TRUE(settle([&] { return signedIn == 1; }));
    ASSERT_TRUE(ok);
    const size_t localBefore = ZMJoinDropdownService::localList().size();
    AppDelegateFlags::shared()->isLogOut = false;
    bool listed = false;
    ZMJoinDropdownService::joinMeetingDropdownList([&](ZMJoinDropdownService::Entries) { listed = true; });
    ASSERT_TRUE(settle([&] { return listed; }));
    ZMJoinDropdownService::deleteJoinMeetingDropdownId(4242);
    std::string received;
    auto seenDelete = [&] {
        received = sim.command("received web");
        std::optional<Value> seen = Value::fromJson(received.substr(3));
        if (!seen) return false;
        for (const Value& r : seen->asArray())
            if (r["method"].asText() == "DELETE" && r["path"].asText() == "/api/INTERFACE_JOIN_MEETING_RECORD/4242")
                return true;
        return false;
    };
    EXPECT_TRUE(settle(seenDelete)) << received;
    // The list was asked for five records.
    EXPECT_NE(received.find("\"query\":\"size=5\""), std::string::npos) << received;
    // The local list was left alone.
    EXPECT_EQ(ZMJoinDropdownService::localList().size(), localBefore);
    AppDelegateFlags::shared()->isLogOut = true;
}

// Signed in with platform login, the presence online: once the sim's presence goes away and
// the client is reconnecting, a join is refused before any stage, after the checks of the
// fields; back online, the join goes on again.
TEST_F(JoinByNumber, AReconnectingPresenceRefusesTheJoinAfterTheFieldChecks) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    MeetingFrontService& front = MeetingFrontService::instance();
    auto completes = [&](auto signal) {
        auto ended = std::make_shared<std::atomic<int>>(0);  // 1 completed, 2 failed
        signal.subscribe([](const auto&) {}, [ended](const Error&) { *ended = 2; }, [ended] { *ended = 1; });
        settle([&] { return ended->load() != 0; }, std::chrono::seconds(20));
        return ended->load() == 1;
    };
    ASSERT_TRUE(ConfigChannelAdapter::getInstance().set("zbp.login.enable", "1"));
    ASSERT_TRUE(completes(front.zm_requestEntranceConfig()));
    ASSERT_TRUE(completes(front.zm_fetchServerAddr()));
    ASSERT_TRUE(front.isSupportZBPLogin());
    ASSERT_TRUE(completes(front.zm_loginWithUserName("alice", "alice-pass", true)));
    ASSERT_TRUE(settle([] { return ZMAppGlobalVariables::shareInstance().loginUserId() != 0; }));
    if (front.userInfoObj()->userId <= 0)
        front.userInfoObj()->userId = static_cast<int64_t>(ZMAppGlobalVariables::shareInstance().loginUserId());
    ASSERT_TRUE(completes(front.zm_fetchRegisterPaasAuthInfo()));
    ASSERT_TRUE(completes(front.zm_loginPaasWithRegister(true, false)));
    AppDelegateFlags::shared()->isLogOut = false;
    ASSERT_FALSE(env->isPaasOnlineReconnecting());

    // The presence client notices the lost connection at its next reconnection tick.
    ASSERT_EQ(sim.command("presence reconnecting"), "ok");
    for (int step = 0; step < 40 && !env->isPaasOnlineReconnecting(); ++step) {
        settle([&] { return env->isPaasOnlineReconnecting(); }, std::chrono::milliseconds(50));
        if (!env->isPaasOnlineReconnecting()) advance(500);
    }
    ASSERT_TRUE(env->isPaasOnlineReconnecting());
    const std::string frontBefore = sim.command("received front");
    struct Row {
        std::string room, nick;
        const char* key;
    };
    const Row rows[] = {
        {"", "Alice", "v2_ConfIDNotEmpty"},
        {"8001", " ", "v2_NickNameNotEmpty"},
        {"8001", "Alice", "paasReconnectingTips"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        env->stages.clear();
        vm->nickName = row.nick;
        auto run = Start(row.room);
        ASSERT_TRUE(settle([&] { return run->error.has_value() || run->completed; }));
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey(row.key));
        settle([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_TRUE(env->stages.empty()) << ::testing::PrintToString(env->stages);
    }
    EXPECT_EQ(sim.command("received front"), frontBefore) << "the sim saw no request of a refused join";

    // Back online: the client's reconnection gets in and a join starts its stages again.
    ASSERT_EQ(sim.command("presence online"), "ok");
    for (int step = 0; step < 240 && env->isPaasOnlineReconnecting(); ++step) {
        settle([&] { return !env->isPaasOnlineReconnecting(); }, std::chrono::milliseconds(50));
        if (env->isPaasOnlineReconnecting()) advance(500);
    }
    ASSERT_FALSE(env->isPaasOnlineReconnecting());
    env->stages.clear();
    auto run = Start("8001");
    ASSERT_TRUE(settle([&] { return !env->stages.empty() || run->error.has_value(); }));
    EXPECT_FALSE(run->error) << run->error->localizedDescription();
    EXPECT_EQ(env->stages.front(), "S1");
    vm->cancelJoinMeeting()->execute(Unit());
    AppDelegateFlags::shared()->isLogOut = true;
    ConfigChannelAdapter::getInstance().set("zbp.login.enable", "False");
}

}  // namespace
