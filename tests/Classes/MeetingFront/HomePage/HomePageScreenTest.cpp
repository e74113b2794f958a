// The home page screen against the sim's scheduled meetings: day sections with the "More" row,
// the empty footer, paging to the end, pulling without network, the "More" row's tab switch,
// the instant meeting, and the forced sign-out of a presence offline 50002.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/HomePage/HomePageViewController.h"
#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/logging/Logger.h"
#include "platform/reactive/Subject.h"
#include "platform/refresh/Refresh.h"
#include "platform/uikit/Storyboard.h"
#include "tests/Classes/MeetingFront/ZMFileFolder/RecordFilesOnTheSim.h"
#include "tests/support/SimPresence.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

// The join road without the cores: records the rooms a join started.
class Joins final : public MeetingListEnvironment {
public:
    std::vector<int64_t> rooms;
    bool isEnableInterNet() override { return NetworkConfigUtils::isEnableInterNet(); }
    bool isPaasOnlineReconnecting() override { return false; }
    bool bPublicLogin() override { return true; }
    void getCachedLoginParam(LoginParamObj*) override {}
    void saveLoginParam2Cache(LoginParamObj*) override {}
    void setMeetingStep(uint64_t) override {}
    void cancelStartup() override {}
    void startupSuccess() override {}
    void inputMeetingPassword(const std::string&) override {}
    bool openRoute(const std::string&) override { return true; }
    void reloginRoomList() override {}
    Signal<Unit> cancelMeetingSignal() override { return Signal<Unit>::never(); }
    Signal<Unit> fetchNetFeature() override { return Signal<Unit>::empty(); }
    Signal<int64_t> joinMeeting(int64_t roomId, const std::string&, bool, const std::optional<std::string>&) override {
        rooms.push_back(roomId);
        return Signal<int64_t>::never();
    }
};

class HomePageScreen : public zmtest::RecordFilesOnTheSim {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_tz = old;
        ::setenv("TZ", "CST-8", 1);
        ::tzset();
        // The presence component logs: the process's log writer starts before the threads are counted.
        zmplatform::Logger::shared().sinks();
        zmtest::RecordFilesOnTheSim::SetUp();
        if (HasFatalFailure()) return;
        joins = std::make_shared<Joins>();
        MeetingListEnvironment::install(joins);
        HomePageViewController::Hooks h;
        h.createInstantMeeting = [this](const std::shared_ptr<tagCreateInstantRoomInfoObj>& info,
                                        WebRequestBack<tagInstantRoomDetailInfoObj> back) {
            created.push_back(info);
            pendingCreate = std::move(back);
        };
        h.offlineEvents = [this] { return offline.signal(); };
        h.loginOut = [this] {
            ++signOuts;
            presentedAtSignOut = tabs && tabs->presentedViewController();
        };
        HomePageViewController::setHooks(h);
        goldenFolder = ZM_HOMEPAGE_GOLDEN_DIR;
    }
    void TearDown() override {
        HomePageViewController::setHooks({});
        MeetingListEnvironment::install(nullptr);
        MeetingFrontService::instance().myUserFunctionObj = nullptr;
        pendingCreate = nullptr;
        screen.reset();
        tabs.reset();
        zmtest::RecordFilesOnTheSim::TearDown();
        if (m_hadTz) ::setenv("TZ", m_tz.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    static std::string Entries(const std::vector<std::pair<std::string, std::string>>& startAndName) {
        std::string json = "[";
        int id = 1;
        for (const auto& e : startAndName) {
            if (json.size() > 1) json += ",";
            json += "{\"roomId\":" + std::to_string(900 + id++) + ",\"roomName\":\"" + e.second + "\",\"hopeStartTime\":\"" +
                    e.first + "\",\"hopeEndTime\":\"" + e.first + "\",\"inviteCode\":\"123456789\"}";
        }
        return json + "]";
    }
    // The screen as its scene makes it, pushed and loaded once.
    void Open() {
        auto board = UIStoryboard::storyboardWithName(HomePageViewController::kStoryboardName);
        ASSERT_TRUE(board);
        screen = std::dynamic_pointer_cast<HomePageViewController>(
            board->instantiateViewControllerWithIdentifier(HomePageViewController::kIdentifier));
        ASSERT_TRUE(screen);
        screen->setZMViewModel(ZMViewModel::create<ZMHomePageViewModel>());
        nav->pushViewController(screen, false);
        runUntilIdle();
        ASSERT_TRUE(Idle());
    }
    bool Idle() {
        return settle([&] { return !screen->viewModel()->loadAllScheduleMeetingCommand()->isExecuting(); }) &&
               (runUntilIdle(), true);
    }
    std::shared_ptr<RefreshAutoFooter> Footer() { return RefreshAutoFooter::of(*screen->tableView); }
    // The switches the appearance's query may have replaced.
    static void GiveRights() {
        auto functions = std::make_shared<tagUserFunctionObj>();
        functions->userFunction = {"meeting_now", "schedule_meeting"};
        MeetingFrontService::instance().myUserFunctionObj = functions;
    }
    std::string MessageBoxText() {
        UIViewController* top = ParentViewController::alertWindowVC();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        auto* alert = dynamic_cast<UIAlertController*>(top);
        return alert ? alert->message() : std::string();
    }

    std::shared_ptr<Joins> joins;
    std::vector<std::shared_ptr<tagCreateInstantRoomInfoObj>> created;
    WebRequestBack<tagInstantRoomDetailInfoObj> pendingCreate;
    rx::Subject<uint64_t> offline;
    int signOuts = 0;
    bool presentedAtSignOut = false;
    std::shared_ptr<MeetingFrontTabBarViewController> tabs;
    std::shared_ptr<HomePageViewController> screen;

private:
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(HomePageScreen, DaysAreSectionsAndTheFirstCarriesTheMoreRow) {
    ASSERT_EQ(sim.command("schedules " + Entries({{"2026-03-03 09:00:00", "a"},
                                                  {"2026-03-04 09:00:00", "b"},
                                                  {"2026-03-04 10:00:00", "c"}})),
              "ok");
    Open();
    UITableView& t = *screen->tableView;
    ASSERT_EQ(t.numberOfSections(), 2);
    EXPECT_EQ(t.numberOfRowsInSection(0), 1);
    EXPECT_EQ(t.numberOfRowsInSection(1), 2);
    EXPECT_FALSE(Footer()->isHidden());
    EXPECT_EQ(screen->heightForHeaderInSection(t, 0), 60.0);
    EXPECT_EQ(screen->heightForHeaderInSection(t, 1), 30.0);
    UIViewRef first = screen->viewForHeaderInSection(t, 0);
    UIViewRef second = screen->viewForHeaderInSection(t, 1);
    EXPECT_TRUE(first->viewWithAccessibilityIdentifier("moreRow"));
    EXPECT_FALSE(second->viewWithAccessibilityIdentifier("moreRow"));
    auto* date = dynamic_cast<UILabel*>(second->viewWithAccessibilityIdentifier("dateLabel"));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text().substr(0, 10), "2026-03-04");
    expectPicture("home-two-days", 0.02);
    // The next page is empty: the footer ends in its no-more-data state, a further pull loads
    // nothing.
    Footer()->beginRefreshing();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Footer()->state(), RefreshState::NoMoreData);
    EXPECT_EQ(screen->viewModel()->pageCount, 2);
    const int asked = Count("INTERFACE_MEETING_SCHEDULE_PAGE");
    screen->pullUp();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Count("INTERFACE_MEETING_SCHEDULE_PAGE"), asked);
    EXPECT_EQ(Footer()->state(), RefreshState::NoMoreData);
    // A pull-down starts over and ends the footer normally.
    RefreshHeader::of(*screen->tableView)->beginRefreshing();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(screen->viewModel()->isLoadInWeekSchedulMeetingAll);
    EXPECT_EQ(Footer()->state(), RefreshState::Idle);
    EXPECT_EQ(t.numberOfSections(), 2);
}

TEST_F(HomePageScreen, NoMeetingsShowTheEmptyFooterAndHideTheLoadMore) {
    ASSERT_EQ(sim.command("schedules []"), "ok");
    Open();
    EXPECT_EQ(screen->tableView->numberOfSections(), 0);
    EXPECT_TRUE(Footer()->isHidden());
    ASSERT_TRUE(screen->tableView->tableFooterView());
    EXPECT_EQ(screen->tableView->tableFooterView()->accessibilityIdentifier(), "emptyFooterView");
    auto* label = dynamic_cast<UILabel*>(screen->tableView->tableFooterView()->viewWithAccessibilityIdentifier("emptyFooterLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), Text("NoBookMeetingInPastWeek"));
    EXPECT_TRUE(screen->tableView->tableFooterView()->viewWithAccessibilityIdentifier("moreRow"));
}

TEST_F(HomePageScreen, PullingUpWithoutNetworkEndsTheFooterAndKeepsThePage) {
    ASSERT_EQ(sim.command("schedules " + Entries({{"2026-03-03 09:00:00", "a"}})), "ok");
    Open();
    reachability->setStatus(kReachabilityNotReachable);
    ASSERT_TRUE(settle([] { return !NetworkConfigUtils::isEnableInterNet(); }));
    const int asked = Count("INTERFACE_MEETING_SCHEDULE_PAGE");
    Footer()->beginRefreshing();
    runUntilIdle();
    EXPECT_FALSE(Footer()->isRefreshing());
    EXPECT_EQ(screen->viewModel()->pageCount, 1);
    ASSERT_TRUE(settle([&] { return MessageBoxText() == Text("noInternetTip"); }));
    EXPECT_EQ(Count("INTERFACE_MEETING_SCHEDULE_PAGE"), asked);
}

// A pull while a load runs starts nothing and leaves the paging alone: a page number moved on
// meanwhile would skip a page on the next pull (or ask one already shown again).
TEST_F(HomePageScreen, APullWhileALoadRunsKeepsThePage) {
    ASSERT_EQ(sim.command("schedules " + Entries({{"2026-03-03 09:00:00", "a"}})), "ok");
    Open();
    const int asked = Count("INTERFACE_MEETING_SCHEDULE_PAGE");
    ASSERT_EQ(sim.command("web-hold INTERFACE_MEETING_SCHEDULE_PAGE"), "ok");
    screen->pullDown();
    ASSERT_TRUE(screen->viewModel()->loadAllScheduleMeetingCommand()->isExecuting());
    Footer()->beginRefreshing();
    runUntilIdle();
    screen->pullUp();
    EXPECT_EQ(screen->viewModel()->pageCount, 1);
    screen->pullDown();
    EXPECT_EQ(screen->viewModel()->pageCount, 1);
    ASSERT_EQ(sim.command("web-release"), "ok");
    ASSERT_TRUE(Idle());
    EXPECT_EQ(screen->viewModel()->pageCount, 1);
    // Only the held load reached the server.
    EXPECT_EQ(Count("INTERFACE_MEETING_SCHEDULE_PAGE"), asked + 1);
    EXPECT_EQ(screen->tableView->numberOfSections(), 1);
    EXPECT_FALSE(Footer()->isRefreshing());
}

TEST_F(HomePageScreen, MoreSelectsTheSecondTabAndTellsTheRoomList) {
    ASSERT_EQ(sim.command("schedules []"), "ok");
    Open();
    int posted = 0;
    NotificationToken watch = NotificationCenter::defaultCenter().addObserver(
        HomePageViewController::kMoreScheduleShow, nullptr, DispatchQueue(), [&](const Notification&) { ++posted; });
    // Not on the main tab bar: nothing.
    screen->go2BookMeetingList();
    EXPECT_EQ(posted, 0);
    tabs = MeetingFrontTabBarViewController::init();
    tabs->setViewControllers({make<UIViewController>(), make<UIViewController>()});
    window->setRootViewController(tabs);
    runUntilIdle();
    ASSERT_EQ(tabs->selectedIndex(), 0u);
    screen->go2BookMeetingList();
    EXPECT_EQ(tabs->selectedIndex(), 1u);
    EXPECT_EQ(posted, 1);
}

TEST_F(HomePageScreen, AnInstantMeetingIsJoinedByItsCodeAndNamedAfterTheNickname) {
    ASSERT_EQ(sim.command("schedules []"), "ok");
    Open();
    LoginParamObj cached;
    MeetingFrontService::instance().getCachedLoginParam(&cached);
    cached.strLastNickName = std::string("Ann");
    cached.strLastUserName = std::string("ann01");
    MeetingFrontService::instance().saveLoginParam2Cache(&cached);
    GiveRights();
    tap("startMeetingNowButton");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]->roomName, "Ann" + Text("instantMeetingRoomNameSuffix"));
    EXPECT_EQ(created[0]->verifyMode, 1);
    EXPECT_EQ(created[0]->meetingTemplate, 3);
    EXPECT_EQ(created[0]->meetingType, 2);
    auto answer = std::make_shared<tagInstantRoomDetailInfoObj>();
    answer->rep->nCode = 1;
    answer->info->inviteCode = "987654321";
    pendingCreate(1, answer);
    runUntilIdle();
    EXPECT_EQ(joins->rooms, std::vector<int64_t>{987654321});
    // Without a nickname the user name names the room.
    cached.strLastNickName = std::string();
    MeetingFrontService::instance().saveLoginParam2Cache(&cached);
    GiveRights();
    // The join's entering overlay covers the window: the button's operation is called.
    screen->go2StartMeetingNow();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1]->roomName, "ann01" + Text("instantMeetingRoomNameSuffix"));
}

TEST_F(HomePageScreen, Offline50002SignsOutAfterClosingWhatTheTabBarPresents) {
    ASSERT_EQ(sim.command("schedules []"), "ok");
    tabs = MeetingFrontTabBarViewController::init();
    auto home = make<HomePageViewController>();
    home->setZMViewModel(ZMViewModel::create<ZMHomePageViewModel>());
    tabs->setViewControllers({make<UINavigationController>(home), make<UIViewController>()});
    window->setRootViewController(tabs);
    runUntilIdle();
    screen = home;
    ASSERT_TRUE(Idle());
    // Other reasons: nothing.
    offline.sendNext(uint64_t{30});
    runUntilIdle();
    EXPECT_EQ(signOuts, 0);
    tabs->presentViewController(make<UIViewController>(), false);
    runUntilIdle();
    ASSERT_TRUE(tabs->presentedViewController());
    offline.sendNext(HomePageViewController::kForcedOfflineReason);
    ASSERT_TRUE(settle([&] { return signOuts == 1; }));
    EXPECT_FALSE(presentedAtSignOut);
    EXPECT_FALSE(tabs->presentedViewController());
    // With nothing presented the sign-out comes at once, with its alert.
    auto alert = home->paasOnlineKicked();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), Text("AlertViewTitleInfo"));
    EXPECT_EQ(alert->message().find("%@"), std::string::npos);
}

// The presence server logs the signed-in user out (another terminal took the login): the
// presence adaptor's offline 50002 reaches the home page, which signs out; the sim's own forced
// logout, no hook in between.
TEST_F(HomePageScreen, TheSimsForcedPresenceLogoutSignsOut) {
    HomePageViewController::Hooks h;
    h.loginOut = [this] { ++signOuts; };
    HomePageViewController::setHooks(h);
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    ASSERT_TRUE(online);
    auto paas = online->paasOnlineAdaptor();
    ASSERT_TRUE(paas);
    ASSERT_FALSE(MeetingFrontService::instance().ZBPAccessStr.empty());
    ASSERT_TRUE(paas->login(zmtest::SimPresenceLogin(1001, 7001, MeetingFrontService::instance().ZBPAccessStr), false));
    ASSERT_TRUE(settle([&] { return paas->currentPaasOnlineStatus() == PaasOnlineAdaptor::kPaasOnline; }));

    ASSERT_EQ(sim.command("schedules []"), "ok");
    tabs = MeetingFrontTabBarViewController::init();
    auto home = make<HomePageViewController>();
    home->setZMViewModel(ZMViewModel::create<ZMHomePageViewModel>());
    tabs->setViewControllers({make<UINavigationController>(home), make<UIViewController>()});
    window->setRootViewController(tabs);
    runUntilIdle();
    screen = home;
    ASSERT_TRUE(Idle());
    ASSERT_EQ(sim.command("presence-kick"), "ok");
    ASSERT_TRUE(settle([&] { return signOuts == 1; }));
    EXPECT_EQ(paas->currentPaasOnlineStatus(), uint64_t(PaasOnlineAdaptor::kPaasOffline));
    paas->logout();
}

}  // namespace
