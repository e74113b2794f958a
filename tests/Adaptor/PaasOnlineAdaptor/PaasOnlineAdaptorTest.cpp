// The presence adaptors over recording stand-ins of the presence client: the reconnect
// bookkeeping with events raised on threads of their own, the notice on the main loop, the
// reconnecting state, the other terminal's status text, and the adaptors' lifetimes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/PaasOnlineAdaptor/MeetingTunnelAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasStatusUtilAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/RetiredSinks.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "PresenceDoubles.h"
#include "platform/Console.h"
#include "platform/MainLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestSupport.h"

namespace {

using namespace onlinemanager;
using presencetest::RecordingPaasOnline;
using presencetest::RecordingTunnel;
using presencetest::RecordingUserOnline;

enum class Ev { Online, Offline, Ready, Start, Success, Fail };

// One event as the presence client raises it: with a tunnel type (the only form it uses) or
// without.
void Fire(IPaasOnlineNotify* n, Ev ev, bool typed) {
    switch (ev) {
        case Ev::Online: n->OnOnline(); break;
        case Ev::Offline: n->OnOffline(ErrCode(36)); break;
        case Ev::Ready: typed ? n->OnReadyReconnect(kTunnelPlatform) : n->OnReadyReconnect(); break;
        case Ev::Start: typed ? n->OnReconnectStart(kTunnelGateway) : n->OnReconnectStart(); break;
        case Ev::Success: typed ? n->OnReconnectSucess(kTunnelPlatform) : n->OnReconnectSucess(); break;
        case Ev::Fail: typed ? n->OnReconnectFail(kTunnelPlatform, ErrCode(7)) : n->OnReconnectFail(ErrCode(7)); break;
    }
}

// The debug prints of the adaptor, kept from the console (the last few) instead of flooding the
// test's output.
std::mutex g_printLock;
std::vector<std::string> g_prints;
void CapturePrint(const char* line) {
    std::lock_guard<std::mutex> g(g_printLock);
    if (g_prints.size() >= 64) g_prints.erase(g_prints.begin());
    g_prints.emplace_back(line);
}
std::vector<std::string> TakePrints() {
    std::lock_guard<std::mutex> g(g_printLock);
    std::vector<std::string> out;
    out.swap(g_prints);
    return out;
}

struct Step {
    Ev ev;
    int times;
};

class PaasOnlineAdaptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        zmplatform::ConsoleSetSink(&CapturePrint);
        TakePrints();
        notices = zmplatform::NotificationCenter::defaultCenter().addObserver(
            kPaasOnlineReconnectFail, nullptr, zmplatform::DispatchQueue(), [this](const zmplatform::Notification&) {
                std::lock_guard<std::mutex> g(lock);
                noticeThreads.push_back(std::this_thread::get_id());
            });
    }
    void TearDown() override {
        notices.reset();
        AppDelegateFlags::setShared(nullptr);
        PaasOnlineAdaptor::setSupportZBPLoginPredicate(nullptr);
        zmplatform::ConsoleSetSink(nullptr);
    }
    size_t Notices() {
        std::lock_guard<std::mutex> g(lock);
        return noticeThreads.size();
    }
    // Raises the runs in order on a thread of their own.
    void RaiseOnThread(const std::vector<Step>& runs, bool typed) {
        paas.RaiseOnThread([&](IPaasOnlineNotify* n) {
            for (const Step& r : runs)
                for (int i = 0; i < r.times; ++i) Fire(n, r.ev, typed);
        });
    }

    zmplatform::MainLoop loop;
    RecordingPaasOnline paas;
    zmplatform::NotificationToken notices;
    std::mutex lock;
    std::vector<std::thread::id> noticeThreads;
};

class BookkeepingTest : public PaasOnlineAdaptorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BookkeepingTest, FailuresInARowRaiseANoticeOnTheMainLoopAtEveryHundredth) {
    struct Case {
        const char* name;
        std::vector<Step> runs;
        size_t notices;
        int64_t count;
        uint64_t status;
    };
    const Case cases[] = {
        {"99 failures", {{Ev::Fail, 99}}, 0, 99, 0},
        {"100 failures", {{Ev::Fail, 100}}, 1, 0, 0},
        {"200 failures", {{Ev::Fail, 200}}, 2, 0, 0},
        {"online after 50", {{Ev::Fail, 50}, {Ev::Online, 1}, {Ev::Fail, 99}}, 0, 99, 0},
        {"reconnected after 50", {{Ev::Fail, 50}, {Ev::Success, 1}, {Ev::Fail, 99}}, 0, 99, 0},
        {"offline after 50", {{Ev::Fail, 50}, {Ev::Offline, 1}, {Ev::Fail, 50}}, 1, 0, 0},
        {"reconnecting", {{Ev::Start, 1}}, 0, 0, 2},
        {"reconnecting, then a failure", {{Ev::Start, 1}, {Ev::Fail, 1}}, 0, 1, 0},
        {"reconnected", {{Ev::Start, 1}, {Ev::Success, 1}}, 0, 0, 1},
        {"online, then ready", {{Ev::Online, 1}, {Ev::Ready, 1}}, 0, 0, 1},
        {"online, then offline", {{Ev::Online, 1}, {Ev::Offline, 1}}, 0, 0, 0},
    };
    const bool typed = GetParam();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
        {
            std::lock_guard<std::mutex> g(lock);
            noticeThreads.clear();
        }
        RaiseOnThread(c.runs, typed);
        EXPECT_EQ(c.count, adaptor->reconnectFailCount());
        EXPECT_EQ(c.status, adaptor->currentPaasOnlineStatus());
        EXPECT_EQ(0u, Notices()) << "posted on the raising thread";
        loop.RunUntilIdle();
        EXPECT_EQ(c.notices, Notices());
        std::lock_guard<std::mutex> g(lock);
        for (auto id : noticeThreads) EXPECT_EQ(std::this_thread::get_id(), id);
    }
}

INSTANTIATE_TEST_SUITE_P(Events, BookkeepingTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TunnelTyped" : "Untyped");
                         });

TEST_F(PaasOnlineAdaptorTest, FailuresFromSeveralThreadsAtOnceAreEachCountedOnce) {
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i)
                paas.Raise([&](IPaasOnlineNotify* n) { Fire(n, Ev::Fail, (t + i) % 2 == 0); });
        });
    for (auto& t : threads) t.join();
    loop.RunUntilIdle();
    EXPECT_EQ(10u, Notices());
    EXPECT_EQ(0, adaptor->reconnectFailCount());
}

TEST_F(PaasOnlineAdaptorTest, ObserversHearEachEventAfterTheBookkeepingOnTheRaisingThread) {
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    std::vector<std::string> seen;
    auto note = [&](const std::string& what) {
        seen.push_back(what + " count " + std::to_string(adaptor->reconnectFailCount()) + " status " +
                       std::to_string(adaptor->currentPaasOnlineStatus()));
    };
    std::thread::id observedOn;
    std::vector<zmplatform::rx::Disposable> subs = {
        adaptor->OnReconnectStartEvents.signal().subscribe([&](const std::tuple<>&) { note("start"); }),
        adaptor->OnReconnectFailEvents.signal().subscribe([&](const std::tuple<uint64_t>& e) {
            observedOn = std::this_thread::get_id();
            note("fail " + std::to_string(std::get<0>(e)));
        }),
        adaptor->OnReconnectSucessEvents.signal().subscribe([&](const std::tuple<>&) { note("success"); }),
        adaptor->OnOfflineEvents.signal().subscribe(
            [&](const std::tuple<uint64_t>& e) { note("offline " + std::to_string(std::get<0>(e))); }),
        adaptor->OnOnlineEvents.signal().subscribe([&](const std::tuple<>&) { note("online"); }),
        adaptor->OnReadyReconnectEvents.signal().subscribe([&](const std::tuple<>&) { note("ready"); }),
    };
    const std::thread::id raiser =
        paas.RaiseOnThread([](IPaasOnlineNotify* n) {
            Fire(n, Ev::Ready, true);
            Fire(n, Ev::Start, true);
            Fire(n, Ev::Fail, true);
            Fire(n, Ev::Success, true);
            Fire(n, Ev::Offline, false);
            Fire(n, Ev::Online, false);
        });
    EXPECT_EQ((std::vector<std::string>{"ready count 0 status 0", "start count 0 status 2", "fail 7 count 1 status 0",
                                        "success count 0 status 1", "offline 36 count 0 status 0",
                                        "online count 0 status 1"}),
              seen);
    EXPECT_EQ(raiser, observedOn);
    std::vector<std::string> prints;
    for (const auto& line : TakePrints())
        if (line.find("Print: ") != std::string::npos) {
            std::string text = line.substr(line.find("Print: ") + 7);
            text.erase(text.find_last_not_of('\n') + 1);
            prints.push_back(text);
        }
    EXPECT_EQ((std::vector<std::string>{"重连开始", "重连失败次数: 1", "重连成功"}), prints);
    for (auto d : subs) d.dispose();
}

TEST_F(PaasOnlineAdaptorTest, AReconnectionPublishesTheOwnPresenceAgainFromTheMainLoop) {
    RecordingUserOnline users;
    paas.userOnline = &users;
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    for (bool inRoom : {true, false}) {
        AppDelegateFlags::shared()->isOnMeetingRoom = inRoom;
        const size_t before = users.Calls().size();
        RaiseOnThread({{Ev::Success, 1}}, true);
        EXPECT_EQ(before, users.Calls().size());
        loop.RunUntilIdle();
        ASSERT_EQ(before + 1, users.Calls().size());
        EXPECT_EQ(inRoom ? "custom \"1\"" : "custom \"\"", users.Calls().back());
    }
    EXPECT_EQ(1, paas.userOnlineReads.load());

    // A flood of successes from several threads before the main loop runs publishes once, with
    // the flags as they are then; a success after that publishes again.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) paas.Raise([](IPaasOnlineNotify* n) { Fire(n, Ev::Success, true); });
        });
    for (auto& t : threads) t.join();
    AppDelegateFlags::shared()->isOnMeetingRoom = true;
    const size_t before = users.Calls().size();
    loop.RunUntilIdle();
    ASSERT_EQ(before + 1, users.Calls().size());
    EXPECT_EQ("custom \"1\"", users.Calls().back());
    RaiseOnThread({{Ev::Success, 1}}, false);
    loop.RunUntilIdle();
    EXPECT_EQ(before + 2, users.Calls().size());
}

TEST_F(PaasOnlineAdaptorTest, ReconnectingOnlyWhileLoggedInNotOnlineAndPlatformLoginSupported) {
    struct Case {
        bool loggedOut;
        uint64_t status;
        int support;  // -1: no predicate installed
        bool reconnecting;
    };
    const Case cases[] = {
        {false, 0, 1, true},   {false, 2, 1, true},   {false, 1, 1, false}, {true, 0, 1, false},
        {true, 2, 1, false},   {false, 2, 0, false},  {false, 0, -1, false}, {false, 2, -1, false},
    };
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "logged out " << c.loggedOut << ", status " << c.status << ", support "
                                        << c.support);
        AppDelegateFlags::shared()->isLogOut = c.loggedOut;
        adaptor->setCurrentPaasOnlineStatus(c.status);
        if (c.support < 0)
            PaasOnlineAdaptor::setSupportZBPLoginPredicate(nullptr);
        else
            PaasOnlineAdaptor::setSupportZBPLoginPredicate([s = c.support == 1] { return s; });
        EXPECT_EQ(c.reconnecting, adaptor->isPaasOnlineReconnecting());
    }
}

TEST_F(PaasOnlineAdaptorTest, TheOtherTerminalIsInAMeetingOnlyForAStatusTextThatSaysSo) {
    struct Case {
        const char* name;
        bool present;
        std::string text;
        bool inMeeting;
    };
    const Case cases[] = {
        {"absent", false, "", false},
        {"1", true, "1", true},
        {"3", true, "3", true},
        {"2", true, "2", false},
        {"0", true, "0", false},
        {"-5", true, "-5", false},
        {"empty", true, "", false},
        {"abc", true, "abc", false},
        {"out of range", true, "99999999999", false},
        {"255 bytes", true, "1" + std::string(254, ' '), true},
        {"256 bytes", true, "1" + std::string(255, ' '), false},
    };
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paas.properties.clear();
        if (c.present) paas.properties[kPropertyConflictCustom] = c.text;
        paas.properties[kPropertyOnline] = "1";  // a property of another key is never read
        EXPECT_EQ(c.inMeeting, adaptor->isOtherAccountInMeeting());
        EXPECT_EQ(int32_t(kPropertyConflictCustom), paas.lastPropertyKey);
        EXPECT_EQ(256, paas.lastPropertySize);

        // The text is appended to what the string held; a value that does not fit gives none.
        std::string status = "x";
        const bool fits = c.present && c.text.size() < 256;
        EXPECT_EQ(fits, adaptor->getConnectProperty(kPropertyOnline, &status));
        EXPECT_EQ(fits ? "x" + c.text : "x", status);
    }

    // A property read that fills the whole buffer without a terminator gives no text.
    paas.mode = RecordingPaasOnline::PropertyMode::Overfill;
    std::string status;
    EXPECT_FALSE(adaptor->getConnectProperty(1, &status));
    EXPECT_EQ("", status);
    EXPECT_FALSE(adaptor->isOtherAccountInMeeting());
}

TEST_F(PaasOnlineAdaptorTest, StatusTextsAreMadeFromTheStatusAlone) {
    std::string text = "2";
    EXPECT_TRUE(PaasStatusUtilAdaptor::makeWithStatus(1, &text));
    EXPECT_EQ("1", text);
    EXPECT_FALSE(PaasStatusUtilAdaptor::makeWithStatus(1, nullptr));
    text = "2";
    EXPECT_FALSE(PaasStatusUtilAdaptor::makeForPrivateWithStatus(1, &text));
    EXPECT_EQ("2", text);
    EXPECT_TRUE(PaasStatusUtilAdaptor::removeWithStatus(1, &text));
    EXPECT_TRUE(PaasStatusUtilAdaptor::removeForPrivateWithStatus(1, &text));
    EXPECT_EQ("2", text);  // an empty text never replaces an app-side one
}

TEST_F(PaasOnlineAdaptorTest, TheOnlineManagerMakesOneAdaptorWithOneSinkAndOneStrategy) {
    struct FakeManager : IOnlineManager {
        RecordingPaasOnline* paas = nullptr;
        RecordingTunnel tunnel;
        int paasReads = 0, destroys = 0;
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        int32_t Initialize(IUnknown*) override { return 0; }
        HRESULT GetZbpConnectionForAVMP(IUnknown**) override { return E_FAIL; }
        HRESULT GetPaasOnline(IPaasOnline** out) override {
            ++paasReads;
            *out = paas;
            return S_OK;
        }
        HRESULT GetMeetingTunnel(TunnelType type, IMeetingTunnel** out) override {
            *out = &tunnel;
            return type == kTunnelPlatform ? S_OK : HRESULT(E_FAIL);
        }
        HRESULT Destroy() override {
            ++destroys;
            return S_OK;
        }
    } manager;
    manager.paas = &paas;
    RecordingTunnel tunnel;
    RecordingUserOnline users;
    paas.tunnel = &tunnel;
    paas.userOnline = &users;

    std::shared_ptr<OnlineMgrAdaptor> online = OnlineMgrAdaptor::initWithOnlineMgr(&manager);
    // First reads from several threads at once still make one.
    std::shared_ptr<PaasOnlineAdaptor> reads[4];
    std::vector<std::thread> readers;
    for (auto& r : reads) readers.emplace_back([&] { r = online->paasOnlineAdaptor(); });
    for (auto& t : readers) t.join();
    std::shared_ptr<PaasOnlineAdaptor> first = online->paasOnlineAdaptor();
    for (const auto& r : reads) EXPECT_EQ(first, r);
    EXPECT_EQ(1, manager.paasReads);
    EXPECT_EQ(1, paas.adds.load());
    EXPECT_EQ(1, paas.strategySets.load());
    ASSERT_NE(nullptr, paas.strategy.load());
    EXPECT_EQ(1, paas.strategy.load()->QueryReconnect());
    EXPECT_EQ(1, paas.strategy.load()->QueryRelogin());

    EXPECT_EQ(first->userOnlineAdaptor(), first->userOnlineAdaptor());
    EXPECT_EQ(1, users.adds.load());
    EXPECT_EQ(first->meetingTunnelAdaptor(), first->meetingTunnelAdaptor());
    first->meetingTunnelAdaptor()->leaveMeeting();
    EXPECT_EQ(1, tunnel.leaves.load());
    EXPECT_EQ(1, paas.tunnelReads.load());

    EXPECT_EQ(0, online->getMeetingTunnel(kTunnelPlatform));
    EXPECT_EQ(int64_t(int32_t(E_FAIL)), online->getMeetingTunnel(kTunnelGateway));  // sign-extended
    first->relogin(true);
    first->logout();
    first->triggerNotify();
    EXPECT_EQ(std::vector<bool>{true}, paas.reloginFlags);
    EXPECT_EQ(1, paas.logouts.load());
    EXPECT_EQ(1, paas.triggers.load());

    // The component frees its objects: the adaptor, still held, lets go of them first.
    EXPECT_EQ(0, online->destroy());
    EXPECT_EQ(1, manager.destroys);
    EXPECT_EQ(1, paas.removes.load());
    EXPECT_EQ(1, users.removes.load());
    EXPECT_EQ(nullptr, paas.strategy.load());
    first->relogin(true);
    first->logout();
    first->triggerNotify();
    first->meetingTunnelAdaptor()->leaveMeeting();
    EXPECT_EQ(std::vector<bool>{true}, paas.reloginFlags);
    EXPECT_EQ(1, paas.logouts.load());
    EXPECT_EQ(1, paas.triggers.load());
    EXPECT_EQ(1, tunnel.leaves.load());
    EXPECT_NE(first, online->paasOnlineAdaptor());
}

TEST_F(PaasOnlineAdaptorTest, TheLoginRecordIsSentWithTheForceFlagAndAMissingOneSendsNothing) {
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    EXPECT_FALSE(adaptor->login(nullptr, true));
    EXPECT_TRUE(paas.logins.empty());

    auto param = std::make_shared<PaasLoginParamObj>();
    param->userId = 501;
    param->companyId = 9;
    param->token = "t";
    param->serverAddrLink = "http://127.0.0.1:1/a";
    param->terminalType = 13;
    EXPECT_TRUE(adaptor->login(param, true));
    paas.loginAnswer = false;
    EXPECT_FALSE(adaptor->login(param, false));
    ASSERT_EQ(2u, paas.logins.size());
    EXPECT_EQ(501u, paas.logins[0].first.userId);
    EXPECT_EQ(9u, paas.logins[0].first.companyId);
    EXPECT_EQ("t", paas.logins[0].first.token);
    EXPECT_EQ("http://127.0.0.1:1/a", paas.logins[0].first.serverAddrLink);
    EXPECT_EQ(13, int(paas.logins[0].first.terminalType));
    EXPECT_TRUE(paas.logins[0].second);
    EXPECT_FALSE(paas.logins[1].second);
}

TEST_F(PaasOnlineAdaptorTest, WithoutPresenceObjectsEveryCallAnswersNeutrally) {
    std::shared_ptr<OnlineMgrAdaptor> online = OnlineMgrAdaptor::initWithOnlineMgr(nullptr);
    EXPECT_EQ(int64_t(int32_t(E_FAIL)), online->getMeetingTunnel(kTunnelPlatform));
    EXPECT_EQ(int64_t(int32_t(E_FAIL)), online->destroy());
    std::shared_ptr<PaasOnlineAdaptor> adaptor = online->paasOnlineAdaptor();
    ASSERT_NE(nullptr, adaptor);
    EXPECT_FALSE(adaptor->login(std::make_shared<PaasLoginParamObj>(), true));
    std::string status = "x";
    EXPECT_FALSE(adaptor->getConnectProperty(1, &status));
    EXPECT_EQ("x", status);
    EXPECT_FALSE(adaptor->isOtherAccountInMeeting());
    adaptor->relogin(true);
    adaptor->logout();
    adaptor->triggerNotify();
    adaptor->meetingTunnelAdaptor()->leaveMeeting();

    // The platform login object without a user-online service or tunnel.
    std::shared_ptr<PaasOnlineAdaptor> bare = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    std::shared_ptr<UserOnlineAdaptor> users = bare->userOnlineAdaptor();
    ASSERT_NE(nullptr, users);
    uint32_t request = 5;
    EXPECT_EQ(0, users->queryUserStatusWithUserList({7}));
    EXPECT_FALSE(users->refreshCompanyUserStatusWithRequestId(&request));
    EXPECT_FALSE(users->refreshUserStatusWithUserList({7}, &request));
    EXPECT_EQ(5u, request);
    EXPECT_FALSE(users->setSelfCustomInfoWithCustomInfo("1"));
    EXPECT_EQ(-1, users->inviteUsersWithUserIds({7}, std::make_shared<InviteDataObj>()));
    EXPECT_FALSE(users->acceptInviteWithInviterUserId(1, 2, true));
    EXPECT_FALSE(users->abandonInviteWithInviteId(2, {7}));
    users->setInMeeting();
    users->setOutMeeting();
    bare->meetingTunnelAdaptor()->leaveMeeting();
    // A reconnection with nothing to publish through.
    RaiseOnThread({{Ev::Success, 1}}, true);
    loop.RunUntilIdle();
}

TEST_F(PaasOnlineAdaptorTest, ADestroyedAdaptorTakesItsSinkAndStrategyBackFirst) {
    RecordingUserOnline users;
    paas.userOnline = &users;
    std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    IUserOnlineNotify* lateUserSink = adaptor->userOnlineAdaptor()->p_Notify();
    IPaasOnlineNotify* lateSink = adaptor->p_Notify();
    IReconnectionStrategy* lateStrategy = paas.strategy.load();
    // A reconnection whose re-announcement is still queued keeps neither the adaptor nor its
    // presence client busy.
    RaiseOnThread({{Ev::Success, 1}}, true);
    adaptor.reset();
    // Calls that were already under way when the adaptor went still find their sinks and the
    // strategy, which pass them to nobody.
    lateSink->OnReconnectFail(kTunnelPlatform, ErrCode(7));
    lateUserSink->OnInviteAccepted(1, 2);
    EXPECT_EQ(1, lateStrategy->QueryReconnect());
    EXPECT_EQ(1, paas.removes.load());
    EXPECT_EQ(nullptr, paas.strategy.load());
    EXPECT_EQ(1, users.removes.load());
    // Later events reach nobody.
    RaiseOnThread({{Ev::Fail, 100}, {Ev::Success, 1}}, true);
    loop.RunUntilIdle();
    EXPECT_EQ(0u, Notices());
    EXPECT_TRUE(users.Calls().empty());
}

TEST_F(PaasOnlineAdaptorTest, AnAdaptorLetGoWhileEventsArriveFromSeveralThreadsIsNeverCalledAfterwards) {
    RecordingUserOnline users;
    paas.userOnline = &users;
    const Ev kinds[] = {Ev::Fail, Ev::Start, Ev::Success, Ev::Ready, Ev::Offline, Ev::Online};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
        std::weak_ptr<PaasOnlineAdaptor> weak = adaptor;
        adaptor->userOnlineAdaptor();
        std::atomic<bool> stop{false};
        std::atomic<int> raised{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; !stop; ++i) {
                    paas.Raise([&](IPaasOnlineNotify* n) { Fire(n, kinds[(t + i) % 6], i % 2 == 0); });
                    users.Raise([&](IUserOnlineNotify* n) { n->OnInviteAccepted(uint32_t(t), uint32_t(i)); });
                    ++raised;
                }
            });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return raised >= 300; }));
        adaptor.reset();  // the last owner may now be an event under way on a raising thread
        ASSERT_TRUE(zmtest::WaitUntil([&] { return weak.expired(); }));
        stop = true;
        for (auto& t : threads) t.join();
        loop.RunUntilIdle();
        EXPECT_EQ(round + 1, paas.removes.load());
        EXPECT_EQ(round + 1, users.removes.load());
        EXPECT_EQ(nullptr, paas.strategy.load());
    }
}

TEST_F(PaasOnlineAdaptorTest, AdaptorsMadeAndLetGoOverAndOverKeepNoMoreSinksThanAreAliveAtOnce) {
    RecordingUserOnline users;
    paas.userOnline = &users;
    // One adaptor stays alive throughout, so the one made and let go is never the only one.
    std::shared_ptr<PaasOnlineAdaptor> steady = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    const void* steadySink = steady->p_Notify();
    const void* steadyUserSink = steady->userOnlineAdaptor()->p_Notify();
    std::set<const void*> sinks, userSinks, strategies;
    for (int cycle = 0; cycle < 500; ++cycle) {
        std::shared_ptr<PaasOnlineAdaptor> adaptor = PaasOnlineAdaptor::initWithPaasOnline(&paas);
        sinks.insert(adaptor->p_Notify());
        userSinks.insert(adaptor->userOnlineAdaptor()->p_Notify());
        strategies.insert(paas.strategy.load());
        if (cycle % 50 == 0) paas.Raise([](IPaasOnlineNotify* n) { n->OnOnline(); });  // purges removed entries
    }
    EXPECT_EQ(1u, sinks.size());
    EXPECT_EQ(1u, userSinks.size());
    EXPECT_EQ(1u, strategies.size());
    EXPECT_EQ(0u, sinks.count(steadySink));
    EXPECT_EQ(0u, userSinks.count(steadyUserSink));

    // Two adaptors alive at once never share a sink: each hears the client's events.
    std::shared_ptr<PaasOnlineAdaptor> second = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    EXPECT_NE(steady->p_Notify(), second->p_Notify());
    paas.Raise([](IPaasOnlineNotify* n) { n->OnReconnectStart(kTunnelPlatform); });
    EXPECT_EQ(uint64_t(PaasOnlineAdaptor::kPaasReconnecting), steady->currentPaasOnlineStatus());
    EXPECT_EQ(uint64_t(PaasOnlineAdaptor::kPaasReconnecting), second->currentPaasOnlineStatus());
}

TEST_F(PaasOnlineAdaptorTest, TheClientKeepsAStrategyUntilTheLastAdaptorOverItGoes) {
    // As when the online manager's adaptor is replaced: the new one is made, then the old one
    // let go.
    std::shared_ptr<PaasOnlineAdaptor> old = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    std::shared_ptr<PaasOnlineAdaptor> replacement = PaasOnlineAdaptor::initWithPaasOnline(&paas);
    old.reset();
    IReconnectionStrategy* strategy = paas.strategy.load();
    ASSERT_NE(nullptr, strategy);
    EXPECT_EQ(1, strategy->QueryReconnect());
    EXPECT_EQ(1, strategy->QueryRelogin());
    replacement.reset();
    EXPECT_EQ(nullptr, paas.strategy.load());
}

TEST_F(PaasOnlineAdaptorTest, ContainersTornDownAndMadeAgainKeepNoSinksOfTheirFreedComponents) {
    // Each round is a container of its own: a component whose platform login and user-online
    // objects sit at new addresses (the old ones kept, so no address comes round again).
    struct Component : IOnlineManager {
        RecordingPaasOnline paas;
        RecordingUserOnline users;
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 1; }
        int32_t Initialize(IUnknown*) override { return 0; }
        HRESULT GetZbpConnectionForAVMP(IUnknown**) override { return E_FAIL; }
        HRESULT GetPaasOnline(IPaasOnline** out) override {
            *out = &paas;
            return S_OK;
        }
        HRESULT GetMeetingTunnel(TunnelType, IMeetingTunnel** out) override {
            *out = nullptr;
            return E_FAIL;
        }
        HRESULT Destroy() override { return S_OK; }
    };
    std::vector<std::unique_ptr<Component>> components;
    size_t keptBefore = 0, userKeptBefore = 0;
    for (int round = 0; round < 50; ++round) {
        components.push_back(std::make_unique<Component>());
        Component& c = *components.back();
        c.paas.userOnline = &c.users;
        std::shared_ptr<OnlineMgrAdaptor> online = OnlineMgrAdaptor::initWithOnlineMgr(&c);
        // The front service holds the adaptors past the teardown, as it may.
        std::shared_ptr<PaasOnlineAdaptor> held = online->paasOnlineAdaptor();
        std::shared_ptr<UserOnlineAdaptor> heldUsers = held->userOnlineAdaptor();
        ASSERT_EQ(0, online->destroy());
        held.reset();
        heldUsers.reset();
        online.reset();
        if (round == 0) {
            keptBefore = RetiredSinks<PaasOnlineNotify>::keptCount();
            userKeptBefore = RetiredSinks<UserOnlineNotify>::keptCount();
        }
    }
    EXPECT_EQ(keptBefore, RetiredSinks<PaasOnlineNotify>::keptCount());
    EXPECT_EQ(userKeptBefore, RetiredSinks<UserOnlineNotify>::keptCount());
}

}  // namespace
