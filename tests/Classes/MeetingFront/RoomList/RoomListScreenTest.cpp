// The room list screen with its view model's state put in place directly: construction by
// server kind, the title bar's width, the header buttons; the refresh controls and their
// titles; the three tables; the header actions, row taps and swipe-delete; the reaction to a
// lost platform connection; and pictures of the segments and the empty state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingFront/HomePage/ZMHomePageButton.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "Classes/Utils/CustomUI/ZMNavigationTitleView.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/refresh/Refresh.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/Storyboard.h"
#include "tests/support/TextWarmUp.h"
#include "tests/support/WorkerWarmUp.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;

namespace {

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

std::shared_ptr<RoomListInfoViewModel> Room(int64_t id, const std::string& name) {
    auto info = std::make_shared<TagRoomInfoObj>();
    info->roomId = id;
    info->roomName = name;
    info->curUserCount = 1;
    info->maxUserCount = 10;
    return RoomListInfoViewModel::initWithRoomInfo(info);
}

std::shared_ptr<tagScheduleInfoObj> Scheduled(int64_t roomId, const std::string& name) {
    auto s = std::make_shared<tagScheduleInfoObj>();
    s->roomId = roomId;
    s->roomName = name;
    s->hopeStartTime = 1700000000;
    s->hopeEndTime = 1700003600;
    s->inviteCode = "123456789";
    return s;
}

std::shared_ptr<tagInstantRoomInfoObj> Instant(const std::string& code) {
    auto m = std::make_shared<tagInstantRoomInfoObj>();
    m->meetingName = "Quick " + code;
    m->inviteCode = code;
    return m;
}

class RoomListScreen : public UITestHarness {
protected:
    void SetUp() override {
        static const bool bundled = [] {
            const std::string option = std::string("--bundle-dir=") + ZM_APP_BUNDLE;
            const char* argv[] = {"test_roomlist_screen", option.c_str()};
            return Bundle::setMainPathFromArguments(2, argv);
        }();
        ASSERT_TRUE(bundled);
        zmtest::WarmUpTextOnce();
        zmtest::WarmUpWorkersOnce();
        m_threads = zmtest::TextWarmUpProbe::Count();
        UITestHarness::SetUp();
        goldenFolder = ZM_ROOMLIST_GOLDEN_DIR;
        joins = std::make_shared<Joins>();
        MeetingListEnvironment::install(joins);
        RoomListViewController::registerClasses();
        RoomListViewController::Hooks h;
        h.isCascadeServer = [this] { return cascade; };
        h.isEnglishLanguage = [] { return true; };
        h.createInstantMeeting = [this](const std::shared_ptr<tagCreateInstantRoomInfoObj>& info,
                                        WebRequestBack<tagInstantRoomDetailInfoObj> back) {
            created.push_back(info);
            pendingCreate = std::move(back);
        };
        h.makeBookMeetingPage = [this] {
            ++bookingPages;
            return make<UIViewController>();
        };
        h.makeBookMeetingDetailPage = [this](int64_t roomId, std::shared_ptr<ZMMeetingListModel> model) {
            detailRooms.push_back(roomId);
            EXPECT_TRUE(model && model->joinMeetingCommand());
            return make<UIViewController>();
        };
        h.quitMeetingScreen = [this](std::function<void()> complete) {
            if (!meetingScreen) return false;
            quitCompletion = std::move(complete);
            return true;
        };
        RoomListViewController::setHooks(h);
        UIStoryboard::registerBuilder("RoomList", "RoomSearchVC", [this] {
            ++searchScreens;
            return make<UIViewController>();
        });
        MeetingFrontService::instance().myUserFunctionObj = nullptr;
        AppDelegateFlags::shared()->isOnMeetingRoom = false;
        ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);
    }
    void TearDown() override {
        RoomListViewController::setHooks({});
        MeetingListEnvironment::install(nullptr);
        MeetingFrontService::instance().myUserFunctionObj = nullptr;
        AppDelegateFlags::shared()->isOnMeetingRoom = false;
        UIStoryboard::registerBuilder("RoomList", "RoomSearchVC", nullptr);
        pendingCreate = nullptr;
        screen.reset();
        vm.reset();
        if (window) window->setRootViewController(nullptr);
        advance(5000);
        zmtest::SettleThreads(m_threads);
        UITestHarness::TearDown();
    }

    void open() {
        vm = ZMViewModel::create<RoomListViewModel>();
        screen = make<RoomListViewController>();
        screen->setZMViewModel(vm);
        show(make<UIBGNavigationController>(screen));
        advance(100);
    }
    void giveRights(std::vector<std::string> functions) {
        auto f = std::make_shared<tagUserFunctionObj>();
        f->userFunction = std::move(functions);
        MeetingFrontService::instance().myUserFunctionObj = f;
    }
    // The text of the tip overlay on view (the window when null), "" without one.
    std::string tipOn(UIView* view = nullptr) {
        UIView* in = view ? view : window.get();
        std::string found;
        std::function<void(UIView&)> walk = [&](UIView& v) {
            if (auto* hud = dynamic_cast<ProgressHUD*>(&v)) found = hud->label()->text();
            for (const auto& sub : v.subviews()) walk(*sub);
        };
        walk(*in);
        return found;
    }
    std::string messageBoxText() {
        UIViewController* top = ParentViewController::alertWindowVC();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        auto* alert = dynamic_cast<UIAlertController*>(top);
        return alert ? alert->message() : std::string();
    }
    void offline() { reachability->setStatus(kReachabilityNotReachable); }

    bool cascade = false;
    bool meetingScreen = false;
    std::function<void()> quitCompletion;
    std::shared_ptr<Joins> joins;
    std::vector<std::shared_ptr<tagCreateInstantRoomInfoObj>> created;
    WebRequestBack<tagInstantRoomDetailInfoObj> pendingCreate;
    int bookingPages = 0, searchScreens = 0;
    std::vector<int64_t> detailRooms;
    std::shared_ptr<RoomListViewModel> vm;
    std::shared_ptr<RoomListViewController> screen;
    size_t m_threads = 0;
};

// ---- construction ----

TEST_F(RoomListScreen, OpensOnRoomsOrOnScheduledMeetingsOnACascadeServer) {
    for (bool c : {false, true}) {
        SCOPED_TRACE(c ? "cascade" : "plain");
        cascade = c;
        open();
        EXPECT_EQ(screen->titleButtonSelectIndex, c ? 1 : 0);
        EXPECT_EQ(screen->titleView->selectedIndex(), c ? 1 : 0);
        EXPECT_EQ(screen->meetingScheduleTableView->isHidden(), !c);
        EXPECT_TRUE(screen->meetingTableView->isHidden());
        EXPECT_TRUE(screen->searchBar->isHidden());
        EXPECT_TRUE(screen->segmentedView->isHidden());
        EXPECT_EQ(vm->pageCount, 1);
        window->setRootViewController(nullptr);
        screen.reset();
        vm.reset();
        runUntilIdle();
    }
}

TEST_F(RoomListScreen, TitleBarReservesRoomByScreenAndLanguage) {
    struct Case {
        double w, h;
        bool english;
        double width;
    } cases[] = {{320, 568, false, 280}, {568, 320, true, 528}, {375, 667, true, 315},
                 {375, 667, false, 255}, {414, 896, false, 294}, {375.5, 667, true, 315}};
    for (const Case& c : cases)
        EXPECT_EQ(RoomListViewController::titleViewWidth(c.w, c.h, c.english), c.width) << c.w << "x" << c.h;
    open();
    EXPECT_EQ(screen->titleView->frame().size.width, 315);
    EXPECT_EQ(screen->titleView->titleButtons().size(), 3u);
}

TEST_F(RoomListScreen, HeaderButtonsShareTheRow) {
    open();
    ASSERT_EQ(screen->headerButtons.size(), 3u);
    const double w = (375.0 - 28) / 3;
    for (size_t i = 0; i < 3; ++i) {
        const CGRect f = screen->headerButtons[i]->frame();
        EXPECT_NEAR(f.origin.x, 9 + i * (w + 5), 1e-9);
        EXPECT_EQ(f.origin.y, 10);
        EXPECT_NEAR(f.size.width, w, 1e-9);
        EXPECT_EQ(f.size.height, 86);
        const CGRect bg = screen->headerButtons[i]->bgView->frame();
        EXPECT_EQ(bg, CGRectMake(6, 9, w - 12, 68));
    }
    EXPECT_EQ(screen->footerView->frame(), CGRectMake(0, 106, 375, 40));
    EXPECT_EQ(screen->searchButton->frame(), CGRectMake(325, 0, 50, 40));
    EXPECT_EQ(screen->tableView->frame().origin.y, 146);
}

// ---- refresh ----

TEST_F(RoomListScreen, PullAndLoadActionsWithAndWithoutNetwork) {
    open();
    screen->switchSegmentedButton(1);
    runUntilIdle();
    struct Case {
        const char* name;
        std::function<UITableView&()> table;
        bool header;
        bool online;
        bool loads;  // a load ran
    } cases[] = {
        {"room pull", [&]() -> UITableView& { return *screen->tableView; }, true, true, true},
        {"room pull offline", [&]() -> UITableView& { return *screen->tableView; }, true, false, false},
        {"room more", [&]() -> UITableView& { return *screen->tableView; }, false, true, true},
        {"room more offline", [&]() -> UITableView& { return *screen->tableView; }, false, false, false},
        {"scheduled pull", [&]() -> UITableView& { return *screen->meetingScheduleTableView; }, true, true, true},
        {"scheduled pull offline", [&]() -> UITableView& { return *screen->meetingScheduleTableView; }, true, false, true},
        {"scheduled more", [&]() -> UITableView& { return *screen->meetingScheduleTableView; }, false, true, true},
        {"scheduled more offline", [&]() -> UITableView& { return *screen->meetingScheduleTableView; }, false, false, false},
    };
    int roomLoads = 0, scheduleLoads = 0;
    auto d1 = vm->loadRoomListCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++roomLoads; });
    auto d2 = vm->loadPageScheduleMeetingCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++scheduleLoads; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reachability->setStatus(c.online ? kReachabilityViaWiFi : kReachabilityNotReachable);
        vm->isLoadSchedulMeetingAll = false;
        const int rooms = roomLoads, schedules = scheduleLoads;
        const int64_t page = vm->pageCount;
        UITableView& t = c.table();
        RefreshComponent* control = c.header ? static_cast<RefreshComponent*>(RefreshHeader::of(t).get())
                                             : static_cast<RefreshComponent*>(RefreshAutoFooter::of(t).get());
        ASSERT_NE(control, nullptr);
        control->beginRefreshing();
        runUntilIdle();
        const bool ran = roomLoads > rooms || scheduleLoads > schedules;
        EXPECT_EQ(ran, c.loads);
        if (!c.online && !(c.header && &t == screen->meetingScheduleTableView.get())) {
            EXPECT_FALSE(control->isRefreshing());
            EXPECT_EQ(messageBoxText(), ZMCommonString::getCommonStringByKey("noInternetTip"));
            if (auto* top = ParentViewController::alertWindowVC()) top->dismissViewController(false);
            runUntilIdle();
        }
        if (&t == screen->meetingScheduleTableView.get() && !c.header && c.online) EXPECT_EQ(vm->pageCount, page + 1);
        if (&t == screen->meetingScheduleTableView.get() && c.header) EXPECT_EQ(vm->pageCount, 1);
        advance(4000);
        if (control->isRefreshing()) control->endRefreshing();
        if (auto f = dynamic_cast<RefreshAutoFooter*>(control)) f->resetNoMoreData();
    }
    reachability->setStatus(kReachabilityViaWiFi);
    // Every scheduled page is in: a load-more does nothing.
    vm->isLoadSchedulMeetingAll = true;
    const int before = scheduleLoads;
    RefreshAutoFooter::of(*screen->meetingScheduleTableView)->beginRefreshing();
    runUntilIdle();
    EXPECT_EQ(scheduleLoads, before);
}

TEST_F(RoomListScreen, RoomRefreshTitles) {
    open();
    vm->setRoomsForTesting({Room(1, "A"), Room(2, "B")});
    runUntilIdle();
    auto header = RefreshHeader::of(*screen->tableView);
    auto footer = RefreshAutoFooter::of(*screen->tableView);
    ASSERT_TRUE(header && footer);
    EXPECT_TRUE(header->lastUpdatedTimeLabel()->isHidden());

    // A pull shows "updated" for one second once it ends.
    header->beginRefreshing();
    runUntilIdle();
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(header->stateLabel()->text(), ZMCommonString::getCommonStringByKey("updated"));
    advance(900);
    EXPECT_EQ(header->stateLabel()->text(), ZMCommonString::getCommonStringByKey("updated"));
    advance(200);
    EXPECT_EQ(header->stateLabel()->text(), ZMCommonString::getCommonStringByKey("pull2update"));

    // Load-more with nothing further: "allloaded", then "nomore"; an empty title 3 s later.
    for (const char* expected : {"allloaded", "nomore", "nomore"}) {
        vm->isReloadAll = true;
        footer->beginRefreshing();
        runUntilIdle();
        EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
        EXPECT_EQ(footer->stateLabel()->text(), ZMCommonString::getCommonStringByKey(expected));
        advance(2900);
        EXPECT_EQ(footer->state(), RefreshState::NoMoreData);
        advance(200);
        EXPECT_EQ(footer->state(), RefreshState::Idle);
        EXPECT_EQ(footer->stateLabel()->text(), "");
    }
    // A partial page starts the count again.
    vm->reloadType = 2;
    vm->isReloadAll = false;
    screen->handleRefresh();
    EXPECT_EQ(screen->showNoDataCountCanJoinRoom, 0);
    vm->isReloadAll = true;
    footer->beginRefreshing();
    runUntilIdle();
    EXPECT_EQ(footer->stateLabel()->text(), ZMCommonString::getCommonStringByKey("allloaded"));
    advance(3100);

    // In a meeting no page is loaded.
    AppDelegateFlags::shared()->isOnMeetingRoom = true;
    int loads = 0;
    auto d = vm->loadRoomListCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++loads; });
    footer->beginRefreshing();
    runUntilIdle();
    EXPECT_EQ(loads, 0);
    EXPECT_FALSE(footer->isRefreshing());
}

// ---- tables ----

TEST_F(RoomListScreen, TablesAnswerTheirListsAndEmptyCellsPastTheEnd) {
    open();
    vm->setRoomsForTesting({Room(1, "A"), Room(2, "B"), Room(3, "C")});
    auto day1 = std::make_shared<ZMSchedulMeetingModel>();
    day1->dateStr = "Monday";
    day1->schedulModelArr = {Scheduled(11, "S1"), Scheduled(12, "S2")};
    auto day2 = std::make_shared<ZMSchedulMeetingModel>();
    day2->dateStr = "Tuesday";
    day2->schedulModelArr = {Scheduled(13, "S3")};
    vm->setScheduleDaysForTesting({day1, day2});
    vm->setInstantMeetingsForTesting({Instant("4001"), Instant("4002")});
    runUntilIdle();
    auto& rooms = *screen->tableView;
    auto& sched = *screen->meetingScheduleTableView;
    auto& inst = *screen->meetingTableView;
    EXPECT_EQ(screen->numberOfSections(rooms), 3);
    EXPECT_EQ(screen->numberOfSections(sched), 2);
    EXPECT_EQ(screen->numberOfSections(inst), 2);
    EXPECT_EQ(screen->numberOfRowsInSection(rooms, 0), 1);
    EXPECT_EQ(screen->numberOfRowsInSection(sched, 0), 2);
    EXPECT_EQ(screen->numberOfRowsInSection(sched, 1), 1);
    EXPECT_EQ(screen->numberOfRowsInSection(sched, 7), 0);
    EXPECT_EQ(screen->numberOfRowsInSection(inst, 1), 1);
    EXPECT_EQ(*screen->heightForRowAtIndexPath(rooms, {0, 0}), 80);
    EXPECT_EQ(*screen->heightForRowAtIndexPath(rooms, {9, 0}), 0);
    EXPECT_EQ(*screen->heightForRowAtIndexPath(sched, {0, 0}), 86);
    EXPECT_EQ(*screen->heightForRowAtIndexPath(inst, {0, 0}), 86);
    EXPECT_EQ(*screen->heightForHeaderInSection(sched, 0), 30);
    EXPECT_LT(*screen->heightForHeaderInSection(rooms, 0), 0.001);
    EXPECT_EQ(*screen->heightForFooterInSection(rooms, 0), 10);
    EXPECT_LT(*screen->heightForFooterInSection(sched, 0), 0.001);
    auto header = screen->viewForHeaderInSection(sched, 1);
    auto* date = dynamic_cast<UILabel*>(header->viewWithAccessibilityIdentifier("dateLabel"));
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date->text(), "Tuesday");
    EXPECT_EQ(date->frame().origin.x, 15);

    EXPECT_NE(dynamic_cast<RoomListCell*>(screen->cellForRowAtIndexPath(rooms, {1, 0}).get()), nullptr);
    EXPECT_NE(dynamic_cast<ZMMeetingCell*>(screen->cellForRowAtIndexPath(sched, {0, 1}).get()), nullptr);
    EXPECT_NE(dynamic_cast<ZMMeetingCell*>(screen->cellForRowAtIndexPath(inst, {1, 0}).get()), nullptr);
    const NSIndexPath beyondRooms[] = {{3, 0}, {0, 1}, {-1, 0}};
    for (NSIndexPath ip : beyondRooms)
        EXPECT_EQ(screen->cellForRowAtIndexPath(rooms, ip)->reuseIdentifier(), "emptyCellId");
    const NSIndexPath beyondInstant[] = {{2, 0}, {0, 1}, {-1, 0}};
    for (NSIndexPath ip : beyondInstant)
        EXPECT_EQ(screen->cellForRowAtIndexPath(inst, ip)->reuseIdentifier(), "emptyCellId");
    EXPECT_EQ(screen->cellForRowAtIndexPath(sched, {0, 2})->reuseIdentifier(), "emptyCellId");
    EXPECT_EQ(screen->cellForRowAtIndexPath(sched, {2, 0})->reuseIdentifier(), "emptyCellId");
    // The managed rooms are taller.
    vm->roomType = 1;
    EXPECT_EQ(*screen->heightForRowAtIndexPath(rooms, {0, 0}), 110);
}

TEST_F(RoomListScreen, EmptyRoomListShowsTheEmptyStateAndTheSearchLabelWhenSearching) {
    open();
    vm->setRoomsForTesting({Room(1, "A")});
    runUntilIdle();
    EXPECT_FALSE(screen->tableView->isHidden());
    EXPECT_FALSE(RefreshAutoFooter::of(*screen->tableView)->isHidden());
    EXPECT_FALSE(screen->emptyDataSetOf(*screen->tableView)->isEmptyDataSetVisible());

    vm->setRoomsForTesting({});
    runUntilIdle();
    EXPECT_TRUE(RefreshAutoFooter::of(*screen->tableView)->isHidden());
    EXPECT_TRUE(screen->emptyDataSetOf(*screen->tableView)->isEmptyDataSetVisible());
    EXPECT_TRUE(screen->searchResultLabel->isHidden());
    EXPECT_TRUE(screen->tableView->isScrollEnabled());

    vm->setRoomsForTesting({Room(1, "Alpha")});
    vm->setSearchText("zzz");  // filters to nothing
    runUntilIdle();
    EXPECT_FALSE(screen->searchResultLabel->isHidden());
    EXPECT_EQ(screen->searchResultLabel->text(), ZMCommonString::getCommonStringByKey("EmptyResult"));
}

TEST_F(RoomListScreen, ScheduledReloadOnTheRoomSegmentKeepsItsTableHidden) {
    open();
    auto day = std::make_shared<ZMSchedulMeetingModel>();
    day->schedulModelArr = {Scheduled(11, "S1")};
    vm->setScheduleDaysForTesting({day});
    NotificationCenter::defaultCenter().post(RoomListViewModel::kScheduleReloadNotification);
    runUntilIdle();
    EXPECT_TRUE(screen->meetingScheduleTableView->isHidden());
    EXPECT_FALSE(RefreshAutoFooter::of(*screen->meetingScheduleTableView)->isHidden());
    screen->titleView->updateSelectedTitleView(1);
    vm->setScheduleDaysForTesting({});
    NotificationCenter::defaultCenter().post(RoomListViewModel::kScheduleReloadNotification);
    runUntilIdle();
    EXPECT_FALSE(screen->meetingScheduleTableView->isHidden());
    EXPECT_TRUE(RefreshAutoFooter::of(*screen->meetingScheduleTableView)->isHidden());
    // "MoreScheduleMeetingShowNoti" brings the first segment back.
    NotificationCenter::defaultCenter().post(RoomListViewController::kMoreScheduleShow);
    runUntilIdle();
    EXPECT_EQ(screen->titleButtonSelectIndex, 0);
    EXPECT_TRUE(screen->meetingScheduleTableView->isHidden());
}

TEST_F(RoomListScreen, ForegroundReloadsOnlyWhenTheListIsOnTop) {
    open();
    int loads = 0;
    auto d = vm->loadRoomListCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++loads; });
    NotificationCenter::defaultCenter().post(RoomListViewController::kChangeToForeground);
    runUntilIdle();
    EXPECT_EQ(loads, 1);
    auto above = make<ParentViewController>();
    screen->navigationController()->pushViewController(above, false);
    advance(500);
    NotificationCenter::defaultCenter().post(RoomListViewController::kChangeToForeground);
    runUntilIdle();
    EXPECT_EQ(loads, 1);
}

// ---- actions ----

TEST_F(RoomListScreen, StartNowNeedsTheRightAndNamesTheRoomAfterTheUser) {
    open();
    tap("startMeetingNowButton");
    runUntilIdle();
    EXPECT_EQ(tipOn(screen->view()), ZMCommonString::getCommonStringByKey("InsufficientUserRights"));
    EXPECT_TRUE(created.empty());

    giveRights({"meeting_now"});
    struct Case {
        std::optional<std::string> nick, user;
        std::string name;
    } cases[] = {{std::string("Ann"), std::string("ann01"), "Ann"},
                 {std::string(""), std::string("ann01"), "ann01"},
                 {std::nullopt, std::string("ann01"), "ann01"},
                 {std::string(""), std::nullopt, ""}};
    for (const Case& c : cases) {
        LoginParamObj p;
        MeetingFrontService::instance().getCachedLoginParam(&p);
        p.strLastNickName = c.nick;
        p.strLastUserName = c.user;
        MeetingFrontService::instance().saveLoginParam2Cache(&p);
        created.clear();
        screen->go2StartMeetingNow();
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0]->roomName, c.name + ZMCommonString::getCommonStringByKey("instantMeetingRoomNameSuffix"));
        EXPECT_EQ(created[0]->verifyMode, 1);
        EXPECT_EQ(created[0]->meetingTemplate, 3);
        EXPECT_EQ(created[0]->meetingType, 2u);
    }
}

TEST_F(RoomListScreen, StartNowAnswers) {
    open();
    giveRights({"meeting_now"});
    auto answer = [](int64_t code, const std::string& invite) {
        auto r = std::make_shared<tagInstantRoomDetailInfoObj>();
        r->rep->nCode = code;
        r->info->inviteCode = invite;
        return r;
    };
    // Success: the room of the invitation code (beyond 32 bits too), then the mark.
    screen->go2StartMeetingNow();
    pendingCreate(1, answer(1, "5000000001"));
    advance(100);
    ASSERT_EQ(joins->rooms.size(), 1u);
    EXPECT_EQ(joins->rooms[0], 5000000001);
    EXPECT_TRUE(ZMAppGlobalVariables::shareInstance().isStartMeetingNow());
    vm->cancelJoinMeetingCommand()->execute(Unit());
    advance(100);
    ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);

    struct Case {
        std::shared_ptr<tagInstantRoomDetailInfoObj> result;
        std::string tip;
    } cases[] = {{answer(20820, ""), ZMCommonString::getErrorMsgStringByErrorCode(true, 20820)},
                 {answer(3, ""), "callInvitationFailure"},
                 {nullptr, "callInvitationFailure"},
                 {answer(1, "12ab"), "callInvitationFailure"},
                 {answer(1, ""), "callInvitationFailure"},
                 {answer(1, "99999999999999999999"), "callInvitationFailure"}};
    for (const Case& c : cases) {
        screen->go2StartMeetingNow();
        pendingCreate(c.result ? 7 : 10000, c.result);
        runUntilIdle();
        EXPECT_EQ(tipOn(), ZMCommonString::getCommonStringByKey(c.tip));
        EXPECT_EQ(joins->rooms.size(), 1u);
        EXPECT_FALSE(ZMAppGlobalVariables::shareInstance().isStartMeetingNow());
    }
    // An answer after the screen went: no join, no crash.
    screen->go2StartMeetingNow();
    auto late = pendingCreate;
    window->setRootViewController(nullptr);
    screen.reset();
    advance(100);
    late(1, answer(1, "8001"));
    runUntilIdle();
    EXPECT_EQ(joins->rooms.size(), 1u);
    EXPECT_FALSE(ZMAppGlobalVariables::shareInstance().isStartMeetingNow());
}

TEST_F(RoomListScreen, BookingAndSearch) {
    open();
    // Back on the list it reloads; without a server that ends in a message box, acknowledged here.
    auto backToList = [&] {
        screen->navigationController()->popViewController(false);
        advance(500);
        UIViewController* top = ParentViewController::alertWindowVC();
        while (top && top->presentedViewController()) top = top->presentedViewController();
        if (auto* box = dynamic_cast<UIAlertController*>(top); box && !box->actions().empty())
            box->pressAction(box->actions().front().get());
        advance(500);
    };
    tap("bookMeetingButton");
    runUntilIdle();
    EXPECT_EQ(bookingPages, 0);
    EXPECT_EQ(tipOn(screen->view()), ZMCommonString::getCommonStringByKey("InsufficientUserRights"));
    advance(3000);  // the tip goes
    giveRights({"schedule_meeting"});
    tap("bookMeetingButton");
    advance(500);
    EXPECT_EQ(bookingPages, 1);
    backToList();

    tap("searchButton");
    advance(500);
    EXPECT_EQ(searchScreens, 1);
    backToList();
    tap("searchButton");
    advance(500);
    EXPECT_EQ(searchScreens, 2);
    EXPECT_EQ(screen->navigationController()->viewControllers().size(), 2u);
}

TEST_F(RoomListScreen, RowTapsJoinByTableAndWarnOnMobileData) {
    open();
    vm->setRoomsForTesting({Room(301, "A"), Room(302, "B")});
    auto day = std::make_shared<ZMSchedulMeetingModel>();
    day->schedulModelArr = {Scheduled(11, "S1"), Scheduled(12, "S2")};
    vm->setScheduleDaysForTesting({day});
    vm->setInstantMeetingsForTesting({Instant("4001"), Instant("not-a-number")});
    runUntilIdle();
    struct Case {
        std::function<UITableView&()> table;
        NSIndexPath ip;
        std::optional<int64_t> room;
    } cases[] = {
        {[&]() -> UITableView& { return *screen->tableView; }, {1, 0}, 302},
        {[&]() -> UITableView& { return *screen->meetingScheduleTableView; }, {0, 1}, 12},
        {[&]() -> UITableView& { return *screen->meetingTableView; }, {0, 0}, 4001},
        {[&]() -> UITableView& { return *screen->meetingTableView; }, {1, 0}, std::nullopt},
        {[&]() -> UITableView& { return *screen->tableView; }, {5, 0}, std::nullopt},
        {[&]() -> UITableView& { return *screen->meetingScheduleTableView; }, {0, 5}, std::nullopt},
    };
    for (const Case& c : cases) {
        joins->rooms.clear();
        screen->didSelectRowAtIndexPath(c.table(), c.ip);
        advance(100);
        if (c.room) {
            ASSERT_EQ(joins->rooms.size(), 1u);
            EXPECT_EQ(joins->rooms[0], *c.room);
        } else {
            EXPECT_TRUE(joins->rooms.empty());
        }
        vm->cancelJoinMeetingCommand()->execute(Unit());
        advance(100);
    }
    // On mobile data with Wi-Fi and mobile allowed: the warning first, then the join.
    UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, Value(int64_t{1}));
    reachability->setStatus(kReachabilityViaWWAN);
    joins->rooms.clear();
    screen->didSelectRowAtIndexPath(*screen->tableView, {0, 0});
    advance(500);
    EXPECT_TRUE(joins->rooms.empty());
    Run("tap alertAction0");  // "RecieveVideo"
    advance(500);
    ASSERT_EQ(joins->rooms.size(), 1u);
    EXPECT_EQ(joins->rooms[0], 301);
}

TEST_F(RoomListScreen, SwipeDeleteOnlyForManagedRoomsAndDetailAreaOpensTheDetailPage) {
    open();
    vm->setRoomsForTesting({Room(301, "A")});
    runUntilIdle();
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*screen->tableView, {0, 0}));
    EXPECT_FALSE(screen->tableView->commitDeleteOfRowAtIndexPath({0, 0}));
    vm->roomType = 1;
    EXPECT_TRUE(screen->canEditRowAtIndexPath(*screen->tableView, {0, 0}));
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*screen->tableView, {1, 0}));
    EXPECT_FALSE(screen->canEditRowAtIndexPath(*screen->meetingScheduleTableView, {0, 0}));
    vm->roomType = 0;

    auto day = std::make_shared<ZMSchedulMeetingModel>();
    day->schedulModelArr = {Scheduled(11, "S1"), Scheduled(77, "S2")};
    vm->setScheduleDaysForTesting({day});
    screen->titleView->updateSelectedTitleView(1);
    NotificationCenter::defaultCenter().post(RoomListViewModel::kScheduleReloadNotification);
    advance(100);
    auto* cell = dynamic_cast<ZMMeetingCell*>(screen->meetingScheduleTableView->cellForRowAtIndexPath({0, 1}));
    ASSERT_NE(cell, nullptr);
    cell->onClickedDetailView();
    advance(500);
    ASSERT_EQ(detailRooms.size(), 1u);
    EXPECT_EQ(detailRooms[0], 77);
    EXPECT_TRUE(joins->rooms.empty());
}

// ---- the platform connection lost ----

TEST_F(RoomListScreen, ReconnectFailureSignsOutAfterTheMeetingScreenLeft) {
    for (bool inMeeting : {true, false}) {
        SCOPED_TRACE(inMeeting ? "meeting screen" : "no meeting screen");
        meetingScreen = inMeeting;
        quitCompletion = nullptr;
        open();
        // The app's login stack, where the sign-out's alert shows: the list's navigation stack.
        auto app = std::make_shared<AppDelegateState>();
        app->setWindow(window);
        app->setLoginRootViewController(std::dynamic_pointer_cast<UINavigationController>(window->rootViewController()));
        ASSERT_TRUE(app->loginRootViewController());
        UIApplication::sharedApplication().setDelegate(app);
        MeetingFrontService::instance().userInfoObj()->userName = "alice";
        int signOuts = 0;
        auto d = vm->loginOutCommand()->executionSignals().subscribe([&](const Signal<Unit>&) { ++signOuts; });
        NotificationCenter::defaultCenter().post(RoomListViewController::kPaasOnlineReconnectFail);
        runUntilIdle();
        if (inMeeting) {
            EXPECT_TRUE(vm->isRelogin);
            EXPECT_EQ(signOuts, 0);
            ASSERT_TRUE(quitCompletion);
            quitCompletion();
            runUntilIdle();
        }
        EXPECT_EQ(signOuts, 1);
        advance(500);
        // The tip on the login stack, the user's name in place of its "%@".
        std::string tip = ZMCommonString::getCommonStringByKey("paasDisconnectedTips");
        if (auto at = tip.find("%@"); at != std::string::npos) tip.replace(at, 2, "alice");
        UIViewController* shown = app->loginRootViewController()->presentedViewController();
        auto* alert = dynamic_cast<UIAlertController*>(shown);
        ASSERT_TRUE(alert);
        EXPECT_EQ(tip, alert->message());
        EXPECT_EQ(ZMCommonString::getCommonStringByKey("AlertViewTitleInfo"), alert->alertTitle());
        app->loginRootViewController()->dismissViewController(false);
        advance(500);
        UIApplication::sharedApplication().setDelegate(nullptr);
        window->setRootViewController(nullptr);
        screen.reset();
        vm.reset();
        advance(500);
    }
}

// ---- pictures ----

// The pictures hold no time of day or machine state: the meetings' times are shown in one fixed
// zone, and the serverless reload's failure box is answered before each picture.
TEST_F(RoomListScreen, Pictures) {
    const char* zone = std::getenv("TZ");
    const std::optional<std::string> savedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    auto answerBoxes = [&] {
        advance(500);
        for (int i = 0; i < 4; ++i) {
            UIViewController* top = ParentViewController::alertWindowVC();
            while (top && top->presentedViewController()) top = top->presentedViewController();
            auto* box = dynamic_cast<UIAlertController*>(top);
            if (!box || box->actions().empty()) break;
            box->pressAction(box->actions().front().get());
            advance(500);
        }
    };
    open();
    answerBoxes();
    vm->setRoomsForTesting({Room(301, "Design review"), Room(302, "Daily stand-up")});
    runUntilIdle();
    answerBoxes();
    expectPicture("room_list_rooms", 0.01);
    vm->setRoomsForTesting({});
    answerBoxes();
    expectPicture("room_list_empty", 0.01);
    auto day = std::make_shared<ZMSchedulMeetingModel>();
    day->dateStr = "Monday 11-13";
    day->schedulModelArr = {Scheduled(11, "Planning"), Scheduled(12, "Retro")};
    vm->setScheduleDaysForTesting({day});
    screen->titleView->updateSelectedTitleView(1);
    NotificationCenter::defaultCenter().post(RoomListViewModel::kScheduleReloadNotification);
    answerBoxes();
    expectPicture("room_list_scheduled", 0.01);
    if (savedZone) ::setenv("TZ", savedZone->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
