// Joining from a meeting list against the fake meeting service, through the app's own start-up
// and the real front service: the list view model's checks, stages, cancel and entry, and the
// list screen base (a small test list screen) with its overlay, password prompt and mobile-data
// warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListModel.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Utf16.h"
#include "tests/support/AppTestHarness.h"
#include "tests/support/TestSupport.h"

using namespace zmplatform;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

// The app's environment, with what the join asks of it written down and a few answers steered.
class Recorded final : public MeetingListEnvironment {
public:
    explicit Recorded(std::shared_ptr<MeetingListEnvironment> app) : m_app(std::move(app)) {}

    struct JoinCall {
        int64_t roomId;
        std::string nodeId;
        bool containLoginRoomID;
        bool onMain;  // stage B was connected on the main thread
    };
    std::vector<JoinCall> joins;         // main thread
    std::vector<std::string> routes;     // main thread
    std::vector<std::string> passwords;  // main thread
    int relogins = 0;
    int cancels = 0;
    std::atomic<int> featuresDoneOffMain{0};
    bool reconnecting = false;
    std::optional<Error> featureError;
    std::vector<int64_t> policyAtJoin;  // "configNetWorkSwith" when each join began

    bool isEnableInterNet() override {
        policyAtJoin.push_back(UserDefaults::standard().integer(NetworkConfigUtils::kNetworkPolicyKey));
        return m_app->isEnableInterNet();
    }
    bool isPaasOnlineReconnecting() override { return reconnecting || m_app->isPaasOnlineReconnecting(); }
    bool bPublicLogin() override { return m_app->bPublicLogin(); }
    void getCachedLoginParam(LoginParamObj* p) override { m_app->getCachedLoginParam(p); }
    void saveLoginParam2Cache(LoginParamObj* p) override { m_app->saveLoginParam2Cache(p); }
    void setMeetingStep(uint64_t step) override { m_app->setMeetingStep(step); }
    void cancelStartup() override {
        ++cancels;
        m_app->cancelStartup();
    }
    void startupSuccess() override { m_app->startupSuccess(); }
    void inputMeetingPassword(const std::string& p) override {
        passwords.push_back(p);
        m_app->inputMeetingPassword(p);
    }
    bool openRoute(const std::string& route) override {
        routes.push_back(route);
        return true;
    }
    void reloginRoomList() override { ++relogins; }
    Signal<Unit> cancelMeetingSignal() override { return m_app->cancelMeetingSignal(); }
    Signal<Unit> fetchNetFeature() override {
        if (featureError) return Signal<Unit>::error(*featureError);
        Signal<Unit> inner = m_app->fetchNetFeature();
        // The feature service decides where it completes: here always on a background lane.
        return Signal<Unit>::create([this, inner](const Subscriber<Unit>& s) {
            return inner.deliverOn(rx::Scheduler::background(QoS::Default))
                .subscribe(nullptr, [s](const Error& e) { s.sendError(e); },
                           [this, s] {
                               if (!DispatchQueue::main().isCurrent()) ++featuresDoneOffMain;
                               s.sendCompleted();
                           });
        });
    }
    Signal<int64_t> joinMeeting(int64_t roomId, const std::string& nodeId, bool contain,
                                const std::optional<std::string>& password) override {
        Signal<int64_t> inner = m_app->joinMeeting(roomId, nodeId, contain, password);
        return Signal<int64_t>::create([this, inner, roomId, nodeId, contain](const Subscriber<int64_t>& s) {
            joins.push_back({roomId, nodeId, contain, DispatchQueue::main().isCurrent()});
            return inner.subscribe(s);
        });
    }

private:
    std::shared_ptr<MeetingListEnvironment> m_app;
};

// The smallest list screen: the base with nothing of its own.
class TestListScreen : public ZMMeetingListViewController {};

class MeetingListJoin : public zmtest::AppTestHarness {
protected:
    void SetUp() override {
        // The front service's stages start dispatch workers, which live for the process: all
        // are started before the fixture counts the threads.
        ASSERT_TRUE(startDispatchPool());
        zmtest::AppTestHarness::SetUp();
        if (HasFatalFailure()) return;
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        // The sim is the user's private server; the user is signed in and in the lists.
        MeetingFrontService& service = MeetingFrontService::instance();
        service.updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
        AppDelegateFlags::shared()->isLogOut = false;
        // What signing in learnt: the entrance configuration and the server addresses.
        bool ready = false;
        std::optional<Error> failed;
        for (Signal<Unit> stage : {service.zm_requestEntranceConfig(), service.zm_fetchServerAddr()}) {
            ready = false;
            auto watch = stage.subscribe(nullptr, [&](const Error& e) { failed = e; }, [&] { ready = true; });
            ASSERT_TRUE(settle([&] { return ready || failed; }));
            ASSERT_FALSE(failed) << failed->localizedDescription();
        }
        // The account signed in to the web service (the features ask for its company).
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
        // The sign-in answers from the front server's log-in: its token request may reach the
        // sim later, and a test comparing what the sim received must not take it for its own.
        ASSERT_TRUE(settle([&] { return Count(Received("web"), "OAUTH_GET_TOKEN") == 1; })) << Received("web");
        if (auto info = service.currentInfo()) info->meetingStep = ZMLoginServerInfo::kStepLoggedIn;
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
        ZMAppGlobalVariables::shareInstance().setStartMeetingNow(true);
        env = std::make_shared<Recorded>(MeetingListEnvironment::app());
        MeetingListEnvironment::install(env);
    }
    void TearDown() override {
        if (vm && vm->joinMeetingCommand() && vm->joinMeetingCommand()->isExecuting())
            vm->cancelJoinMeetingCommand()->execute(Unit());
        if (screen) {
            window->setRootViewController(nullptr);
            loop->RunUntilIdle();
            screen.reset();
            nav.reset();
        }
        vm.reset();
        MeetingFrontService::instance().zm_cancelStartup();
        MeetingListEnvironment::install(nullptr);
        FrontServiceStageHost::setWebApiHooks({});
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
        zmtest::AppTestHarness::TearDown();
    }

    struct JoinRun {
        std::vector<int64_t> values;
        std::optional<Error> error;
        bool completed = false;
        bool endedOnMain = true;  // every end so far came on the main thread
        bool ended() const { return completed || error.has_value(); }
    };
    static std::shared_ptr<TagRoomInfoObj> Room(int64_t id, const std::string& node = "1") {
        auto room = std::make_shared<TagRoomInfoObj>();
        room->roomId = id;
        room->nodeID = node;
        return room;
    }
    void MakeModel() {
        vm = ZMViewModel::create<ZMMeetingListModel>();
        vm->bindViewModel();
    }
    std::shared_ptr<JoinRun> Start(int64_t room) {
        auto run = std::make_shared<JoinRun>();
        // Read on the main thread only: a join's events must all come there.
        vm->joinMeetingCommand()->execute(Room(room)).subscribe(
            [run](const int64_t& v) { run->values.push_back(v); },
            [run](const Error& e) {
                run->endedOnMain = run->endedOnMain && DispatchQueue::main().isCurrent();
                if (run->endedOnMain) run->error = e;
            },
            [run] {
                run->endedOnMain = run->endedOnMain && DispatchQueue::main().isCurrent();
                if (run->endedOnMain) run->completed = true;
            });
        return run;
    }
    // Settles while the clock moves on in steps of half a second (the start-up's own pauses
    // pass), up to two minutes of the test clock.
    bool Ended(const std::shared_ptr<JoinRun>& run) {
        auto done = [run] { return run->ended(); };
        for (int step = 0; step < 240 && !done(); ++step) {
            settle(done, std::chrono::milliseconds(50));
            advance(500);
        }
        return settle(done, std::chrono::milliseconds(10));
    }
    bool Reached(const std::shared_ptr<JoinRun>& run, int64_t value) {
        return settle([&] {
            return std::count(run->values.begin(), run->values.end(), value) > 0 || run->ended();
        }, std::chrono::seconds(20)) && !run->ended();
    }
    std::string Received(const char* server) { return sim.command(std::string("received ") + server); }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }

    // The test list screen over a new model, in a navigation controller, as the window's root.
    void Show() {
        MakeModel();
        screen = ZMViewController::initWithViewModel<TestListScreen>(vm);
        nav = make<UIBGNavigationController>(screen);
        window->setRootViewController(nav);
        loop->RunUntilIdle();
        ASSERT_TRUE(screen->isViewLoaded());
    }
    void Animate() {
        for (int i = 0; i < 8; ++i) advance(250);
    }
    UIAlertController* Presented() { return dynamic_cast<UIAlertController*>(ZMAppHUD::alertWindowVC()); }
    void Press(const char* key) {
        UIAlertController* alert = Presented();
        ASSERT_TRUE(alert) << key;
        for (size_t i = 0; i < alert->actions().size(); ++i)
            if (alert->actions()[i]->title() == ZMCommonString::getCommonStringByKey(key)) {
                Run("tap alertAction" + std::to_string(i));
                Animate();
                return;
            }
        FAIL() << "no action " << key;
    }
    // Lets the join's background lane and the main loop run until pred holds (bounded).
    bool Until(const std::function<bool()>& pred) {
        const bool held = settle(pred, std::chrono::seconds(20));
        Animate();
        return held;
    }

    std::shared_ptr<Recorded> env;
    std::shared_ptr<ZMMeetingListModel> vm;
    std::shared_ptr<TestListScreen> screen;
    std::shared_ptr<UIBGNavigationController> nav;
};

// The two checks fail the join before anything is asked of anyone.
TEST_F(MeetingListJoin, ChecksFailBeforeAnyRequest) {
    struct Case {
        const char* what;
        bool offline;
        bool reconnecting;
        const char* key;
    } cases[] = {
        {"no network", true, false, "noInternetTip"},
        {"presence reconnecting", false, true, "paasReconnectingTips"},
    };
    MakeModel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reachability->setStatus(c.offline ? kReachabilityNotReachable : kReachabilityViaWiFi);
        env->reconnecting = c.reconnecting;
        const std::string webBefore = Received("web"), frontBefore = Received("front");
        auto run = Start(8001);
        settle([&] { return run->ended(); }, std::chrono::milliseconds(200));
        ASSERT_TRUE(run->error);
        EXPECT_EQ(run->error->localizedDescription(), ZMCommonString::getCommonStringByKey(c.key));
        EXPECT_EQ(ZMError::messageType(*run->error), 0u);
        EXPECT_EQ(Received("web"), webBefore);
        EXPECT_EQ(Received("front"), frontBefore);
        EXPECT_TRUE(env->joins.empty());
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
        // A refused join does not count as the model's first.
        EXPECT_FALSE(vm->isRoomListContainLoginRoomID());
    }
}

// A join reaches the room start-up through the features; stage B starts on the main thread
// although the features end on a background lane; the first join of a model passes NO, the
// next YES. A cancel stops the start-up in the core (the front server sees the room's and the
// user's log-out) and resets the run state.
TEST_F(MeetingListJoin, JoinsStartOnTheMainThreadAndACancelStopsTheStartUp) {
    // A room with a password: the start-up waits for it with the front server's session open.
    ASSERT_EQ(sim.command("room 7001 2468"), "ok");
    MakeModel();
    EXPECT_EQ(vm->maxPasswordLength(), 64);
    for (const bool expected : {false, true}) {
        SCOPED_TRACE(expected ? "second join" : "first join");
        const std::string frontBefore = Received("front");
        const int offMain = env->featuresDoneOffMain.load();
        auto run = Start(7001);
        ASSERT_TRUE(Reached(run, -1)) << ::testing::PrintToString(run->values)
                                      << (run->error ? run->error->localizedDescription() : "");
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), 1);
        ASSERT_FALSE(env->joins.empty());
        EXPECT_EQ(env->joins.back().containLoginRoomID, expected);
        EXPECT_EQ(env->joins.back().roomId, 7001);
        EXPECT_EQ(env->featuresDoneOffMain.load(), offMain + 1);
        EXPECT_TRUE(env->joins.back().onMain);
        const std::string front = Received("front");
        EXPECT_GT(Count(front, "30004"), Count(frontBefore, "30004")) << front;

        vm->cancelJoinMeetingCommand()->execute(Unit());
        ASSERT_TRUE(settle([&] { return run->completed; }));
        EXPECT_FALSE(run->error);
        auto info = MeetingFrontService::instance().currentInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->meetingStep, 1u);
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
        EXPECT_FALSE(ZMAppGlobalVariables::shareInstance().isStartMeetingNow());
        EXPECT_TRUE(env->routes.empty());
        // The core left the room: the front server saw the room's log-out.
        EXPECT_TRUE(settle([&] { return Count(Received("front"), "30008") > Count(frontBefore, "30008"); }))
            << Received("front");
        // On the private server the room list is asked to sign in again.
        EXPECT_EQ(env->relogins, expected ? 2 : 1);
        ZMAppGlobalVariables::shareInstance().setStartMeetingNow(true);
    }
    EXPECT_EQ(env->joins.size(), 2u);
}

// A join that completes enters the meeting, unless the join way was turned to 3 meanwhile (its
// starter opens the meeting itself); either way the join way ends at -1.
TEST_F(MeetingListJoin, ACompletedJoinEntersUnlessItsStarterOpensTheMeeting) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    for (const int64_t way : {int64_t(1), int64_t(3)}) {
        SCOPED_TRACE(way);
        MakeModel();
        env->routes.clear();
        auto run = Start(8001);
        // The join set way 1 as it began; a call or the join screen may take it over meanwhile.
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), 1);
        ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(way);
        ASSERT_TRUE(Ended(run));
        ASSERT_FALSE(run->error) << run->error->localizedDescription();
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
        auto info = MeetingFrontService::instance().currentInfo();
        ASSERT_TRUE(info);
        if (way == 3) {
            EXPECT_TRUE(env->routes.empty());
            EXPECT_EQ(info->meetingStep, 1u);
        } else {
            EXPECT_EQ(env->routes, std::vector<std::string>{"/push/MainViewModel"});
            EXPECT_EQ(info->meetingStep, 2u);
        }
        MeetingFrontService::instance().zm_cancelStartup();
        info->meetingStep = 1;
        settle([] { return false; }, std::chrono::milliseconds(100));
    }
}

// A model that goes away while the features load (its screen closed, the user signed out)
// starts no room: nobody would show the meeting or could cancel it.
TEST_F(MeetingListJoin, AModelGoneBeforeTheStartUpStartsNoRoom) {
    ASSERT_EQ(sim.command("room 8001"), "ok");
    MakeModel();
    const std::string frontBefore = Received("front");
    auto run = Start(8001);
    std::weak_ptr<ZMMeetingListModel> gone = vm;
    vm.reset();
    ASSERT_TRUE(gone.expired());
    ASSERT_TRUE(settle([&] { return run->ended() || !env->joins.empty(); }));
    settle([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(env->joins.empty());
    EXPECT_EQ(Count(Received("front"), "30004"), Count(frontBefore, "30004"));
    EXPECT_TRUE(run->completed);
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
    EXPECT_TRUE(env->routes.empty());
}

// Failures: of the features (the start-up never begins, the join way stays 1) and of the
// start-up (isLoading cleared, the room list asked to relogin).
TEST_F(MeetingListJoin, FailuresOfEitherStage) {
    MakeModel();
    env->featureError = Error("MeetingFrontErrorDomain", 673);
    auto run = Start(8001);
    // The features fail on their background lane; the join fails on the main thread.
    ASSERT_TRUE(settle([&] { return run->ended(); }));
    EXPECT_TRUE(run->endedOnMain);
    ASSERT_TRUE(run->error);
    EXPECT_EQ(run->error->code(), 673);
    EXPECT_TRUE(env->joins.empty());
    EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), 1);
    EXPECT_TRUE(vm->isLoading());
    EXPECT_EQ(env->relogins, 0);

    env->featureError.reset();
    ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(-1);
    run = Start(8473);  // a room the front server reports missing
    ASSERT_TRUE(Ended(run));
    ASSERT_TRUE(run->error);
    EXPECT_EQ(env->joins.size(), 1u);
    EXPECT_FALSE(vm->isLoading());
    EXPECT_EQ(env->relogins, 1);
    EXPECT_TRUE(env->routes.empty());
    EXPECT_FALSE(vm->joinMeetingCommand()->isExecuting());
}

// ---- the list screen base ----

// Binding with no join running stops the overlays once and makes the app's window key; a join
// then shows the entering overlay with the step texts, and step 5 takes the cancel button away.
TEST_F(MeetingListJoin, ScreenShowsTheStepsAndStep5DisablesCancel) {
    ZMAppHUD::showEnterInfomation(nullptr, "left over");
    loop->RunUntilIdle();
    MeetingRoomLoadingView& overlay = *MeetingRoomLoadingView::instance();
    ASSERT_TRUE(overlay.isLoading());
    Show();
    EXPECT_FALSE(overlay.isLoading());

    ASSERT_EQ(sim.command("room 8001"), "ok");
    ASSERT_EQ(sim.command("gateway silent"), "ok");
    // Each step and whether the overlay's cancel button was enabled once the screen had taken
    // it (this watch comes after the screen's and takes the steps the same way, in order).
    std::vector<std::pair<int64_t, bool>> seen;
    auto watch = vm->joinMeetingCommand()->executionSignals().switchToLatest().deliverOnMainThread().subscribe(
        [&](const int64_t& v) { seen.emplace_back(v, overlay.cancelBtn()->isEnabled()); });
    vm->joinMeetingCommand()->execute(Room(8001));
    ASSERT_TRUE(Until([&] { return std::any_of(seen.begin(), seen.end(), [](auto& p) { return p.first == 5; }); }))
        << ::testing::PrintToString(seen);
    EXPECT_TRUE(overlay.isLoading());
    // Enabled up to step 5, disabled from then on (later steps only change the text).
    bool afterFive = false;
    for (const auto& [step, enabled] : seen) {
        afterFive = afterFive || step == 5;
        EXPECT_EQ(enabled, !afterFive) << step;
    }
    EXPECT_EQ(overlay.contentMessage()->text(),
              ZMCommonString::getCommonStringByKey("startupMeetingRoomWnd_StartupState_" +
                                                   std::to_string(seen.back().first)));
    watch.dispose();
}

// Binding runs the reaction to a command that is not executing exactly once: one stop of the
// entering overlay, and the app's window key.
TEST_F(MeetingListJoin, BindingWithNoJoinStopsTheOverlaysOnce) {
    struct Counting final : EnteringMeetingOverlay {
        int starts = 0, stops = 0;
        void startLoadingwithContent(const std::string&, UIView*) override { ++starts; }
        void stopLoading() override { ++stops; }
    };
    auto counting = std::make_shared<Counting>();
    ZMAppHUD::setEnteringMeetingOverlay(counting);
    auto other = make<UIWindow>(window->frame());
    other->makeKeyAndVisible();
    Show();
    for (int i = 0; i < 4; ++i) advance(250);
    EXPECT_EQ(counting->stops, 1);
    EXPECT_EQ(counting->starts, 0);
    EXPECT_TRUE(window->isKeyWindow());
    MeetingRoomLoadingView::installOverlay();
}

// The overlay's cancel button and the closing of the meeting-language choice each end the join,
// once: another list screen, with no join of its own, hears the same cancels and does nothing
// (its cancel would tell the core and the run state a second time).
TEST_F(MeetingListJoin, ScreenCancelsFromTheOverlayAndTheLanguageChoice) {
    ASSERT_EQ(sim.command("room 7001 2468"), "ok");
    Show();
    auto idleModel = ZMViewModel::create<ZMMeetingListModel>();
    idleModel->bindViewModel();
    auto idle = ZMViewController::initWithViewModel<TestListScreen>(idleModel);
    idle->loadViewIfNeeded();
    for (const bool fromOverlay : {true, false}) {
        SCOPED_TRACE(fromOverlay ? "overlay" : "language choice");
        const int cancels = env->cancels;
        vm->joinMeetingCommand()->execute(Room(7001));
        ASSERT_TRUE(Until([&] { return Presented() == screen->passwordAlert().get() && Presented(); }));
        if (fromOverlay) MeetingRoomLoadingView::instance()->onCancelSubject().sendNext(Unit());
        else MeetingFrontService::instance().onCancelMeetingSubject().sendNext(Unit());
        ASSERT_TRUE(Until([&] { return !vm->joinMeetingCommand()->isExecuting(); }));
        EXPECT_EQ(env->cancels, cancels + 1);
        EXPECT_EQ(ZMAppGlobalVariables::shareInstance().joinMeetingWay(), -1);
        EXPECT_FALSE(MeetingRoomLoadingView::instance()->isLoading());
        // The prompt went with the join: its password has no start-up left to resume.
        EXPECT_FALSE(Presented());
    }
    EXPECT_TRUE(env->passwords.empty());
    // With no join running there is nothing to cancel.
    MeetingFrontService::instance().onCancelMeetingSubject().sendNext(Unit());
    MeetingRoomLoadingView::instance()->onCancelSubject().sendNext(Unit());
    loop->RunUntilIdle();
    EXPECT_EQ(env->cancels, 2);
}

// The password prompt: the length limit of the server (undo cannot bring the cut back),
// return does not close it, an empty password and a wrong one bring it back, the right one
// lets the start-up go on.
TEST_F(MeetingListJoin, ScreenAsksForThePasswordUntilTheRightOneIsGiven) {
    ASSERT_EQ(sim.command("room 7001 2468"), "ok");
    Show();
    vm->joinMeetingCommand()->execute(Room(7001));
    ASSERT_TRUE(Until([&] { return Presented() && Presented() == screen->passwordAlert().get(); }));
    auto Field = [&] { return screen->passwordAlert()->textFields().at(0); };
    UITextField* field = Field();
    EXPECT_EQ(field->tag(), ZMMeetingListViewController::kPasswordFieldTag);
    EXPECT_TRUE(field->isSecureTextEntry());
    EXPECT_FALSE(screen->textFieldShouldReturn(*field));
    // 10 KB typed at once: cut to the private server's 64, and undo has nothing to restore.
    std::string tenKB(10240, 'p');
    field->becomeFirstResponder();
    field->insertText(tenKB);
    loop->RunUntilIdle();
    EXPECT_EQ(Utf16::length(field->text()), 64u);
    EXPECT_FALSE(field->undoManager().canUndo());

    // An empty password: a message, then the prompt again; nothing reaches the start-up.
    field->setText("");
    Press("confirm");
    ASSERT_TRUE(Presented());
    EXPECT_EQ(Presented()->message(), ZMCommonString::getCommonStringByKey("PasswordEmptyMsg"));
    Press("iknow");
    EXPECT_EQ(Presented(), screen->passwordAlert().get());
    EXPECT_TRUE(env->passwords.empty());

    // A wrong one: -2, a message, the prompt again with an empty field.
    field = Field();
    field->becomeFirstResponder();
    field->insertText("1111");
    Press("confirm");
    ASSERT_TRUE(Until([&] { return Presented() && Presented()->message() ==
                                                      ZMCommonString::getCommonStringByKey("WrongMeetingPassword"); }));
    Press("iknow");
    ASSERT_EQ(Presented(), screen->passwordAlert().get());
    field = Field();
    EXPECT_EQ(field->text(), "");
    field->becomeFirstResponder();
    field->insertText("2468");
    Press("confirm");
    EXPECT_EQ(env->passwords, (std::vector<std::string>{"1111", "2468"}));
    EXPECT_TRUE(vm->joinMeetingCommand()->isExecuting());
}

// A join that ends while the wrong-password message is up (the language choice closed, say):
// the message's dismissal brings no prompt back, and nothing more reaches the start-up.
TEST_F(MeetingListJoin, AfterTheJoinEndsThePasswordMessagesResumeNothing) {
    ASSERT_EQ(sim.command("room 7001 2468"), "ok");
    Show();
    vm->joinMeetingCommand()->execute(Room(7001));
    ASSERT_TRUE(Until([&] { return Presented() && Presented() == screen->passwordAlert().get(); }));
    UITextField* field = screen->passwordAlert()->textFields().at(0);
    field->becomeFirstResponder();
    field->insertText("1111");
    Press("confirm");
    ASSERT_TRUE(Until([&] { return Presented() && Presented()->message() ==
                                                      ZMCommonString::getCommonStringByKey("WrongMeetingPassword"); }));
    MeetingFrontService::instance().onCancelMeetingSubject().sendNext(Unit());
    ASSERT_TRUE(Until([&] { return !vm->joinMeetingCommand()->isExecuting(); }));
    if (Presented()) Press("iknow");
    EXPECT_FALSE(Presented());
    EXPECT_EQ(env->passwords, std::vector<std::string>{"1111"});
    EXPECT_EQ(env->cancels, 1);
}

// The prompt's limit is the public server's 16 when the model was made on the public server.
TEST_F(MeetingListJoin, ThePublicServerCutsThePromptAt16) {
    MeetingFrontService::instance().resetServerAddrToDefault();
    ASSERT_TRUE(MeetingFrontService::instance().bPublicLogin());
    Show();
    EXPECT_EQ(vm->maxPasswordLength(), 16);
    // A later change of server does not change the model's limit.
    MeetingFrontService::instance().updateCurrentServerAddr("127.0.0.1", std::to_string(sim.port("front")));
    screen->pushEnterRoomPasswordView();
    Animate();
    ASSERT_TRUE(screen->passwordAlert());
    UITextField* field = screen->passwordAlert()->textFields().at(0);
    field->becomeFirstResponder();
    field->insertText(std::string(20, 'x'));
    loop->RunUntilIdle();
    EXPECT_EQ(field->text(), std::string(16, 'x'));
    EXPECT_FALSE(field->undoManager().canUndo());
    Press("Cancel");
}

// The mobile-data warning: audio only stores the Wi-Fi-only video choice before the join
// starts; video joins with the choice as it was.
TEST_F(MeetingListJoin, ScreenWarnsAboutMobileData) {
    struct Case {
        const char* press;
        int64_t policyAtJoin;
    } cases[] = {{"RecieveAudioOnly", 0}, {"RecieveVideo", 1}};
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, Value(int64_t(1)));
        env->policyAtJoin.clear();
        env->featureError = Error("MeetingFrontErrorDomain", 673);  // the join ends at the features
        screen->consumeTrafficHint(Room(8001));
        Animate();
        ASSERT_TRUE(Presented());
        EXPECT_EQ(Presented()->message(), ZMCommonString::getCommonStringByKey("WiFiAndWWANEnterWithWWAN"));
        Press(c.press);
        ASSERT_TRUE(Until([&] { return !env->policyAtJoin.empty() && !vm->joinMeetingCommand()->isExecuting(); }));
        EXPECT_EQ(env->policyAtJoin, std::vector<int64_t>{c.policyAtJoin});
        if (Presented()) Press("iknow");  // the feature error's message
    }
}

}  // namespace
