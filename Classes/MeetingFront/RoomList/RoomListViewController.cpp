#include "Classes/MeetingFront/RoomList/RoomListViewController.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "Classes/Base/Alert/ZMAlertHelper.h"
#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/HomePage/ZMHomePageButton.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "Classes/MeetingFront/RoomList/RoomSearchViewController.h"
#include "Classes/Utils/CustomUI/ZMNavigationTitleView.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/refresh/Refresh.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIAlertController.h"

using namespace zmplatform;
using rx::Unit;
using zmext::zm_rgbByHexString;

namespace {

std::string ListTitle(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

RoomListViewController::Hooks& InstalledHooks() {
    static RoomListViewController::Hooks hooks;
    return hooks;
}

MeetingFrontService& FrontService() { return MeetingFrontService::instance(); }

bool Cascade() {
    const auto& h = InstalledHooks();
    return h.isCascadeServer ? h.isCascadeServer() : FrontService().isCascadeServer();
}

bool English() {
    const auto& h = InstalledHooks();
    return h.isEnglishLanguage ? h.isEnglishLanguage() : ZMCommonString::instance().isEnglishLanguage();
}

bool OnMeetingRoom() { return AppDelegateFlags::shared()->isOnMeetingRoom; }

template <class T>
bool Inside(long index, const std::vector<T>& list) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

void After(uint32_t ms, std::function<void()> block) { DispatchQueue::main().after(ms, std::move(block)); }

}  // namespace

void RoomListViewController::setHooks(Hooks hooks) { InstalledHooks() = std::move(hooks); }

void RoomListViewController::registerClasses() {
    RoomListViewModel::registerClasses();
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<RoomListViewController>(kClassName);
    UIStoryboard::registerBuilder(kStoryboardName, kIdentifier, [] { return make<RoomListViewController>(); });
    RoomSearchViewController::registerClasses();
    ZMMeetingListModel::setRoomListRelogin([] {
        DispatchQueue::main().async([] {
            if (auto list = ParentViewController::viewContollerInstanceForClass<RoomListViewController>()) list->relogin();
        });
    });
}

RoomListViewController::RoomListViewController() = default;

RoomListViewController::~RoomListViewController() {
    m_bindings.dispose();
    m_observers.clear();
}

std::shared_ptr<RoomListViewController> RoomListViewController::self() {
    return std::static_pointer_cast<RoomListViewController>(shared_from_this());
}

std::weak_ptr<RoomListViewController> RoomListViewController::weakSelf() { return self(); }

// ---- construction ----

void RoomListViewController::viewDidLoad() {
    ZMMeetingListViewController::viewDidLoad();
    showNoDataCountCanJoinRoom = 0;
    showNoDataCountMyCreateRoom = 0;
    titleButtonSelectIndex = 0;
    setupView();
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        kPaasOnlineReconnectFail, nullptr, DispatchQueue(), [weak](const Notification&) {
            if (auto s = weak.lock()) s->paasOnlineReconnectFail();
        }));
}

void RoomListViewController::viewDidAppear(bool animated) {
    ZMMeetingListViewController::viewDidAppear(animated);
    setShouldBarLineHidden(true);
}

void RoomListViewController::viewWillDisappear(bool animated) {
    ZMMeetingListViewController::viewWillDisappear(animated);
    auto vm = viewModel();
    if (!vm) return;
    vm->reloadType = 0;
    if (vm->isEditMeetingRoom) {
        vm->isEditMeetingRoom = false;
        return;
    }
    if (!searchBar->text().empty()) {
        searchBar->setText("");
        vm->setSearchText("");
    }
    searchBar->setShowsCancelButton(false);
    searchBar->endEditing(true);
}

double RoomListViewController::titleViewWidth(double screenWidth, double screenHeight, bool english) {
    const double longer = std::max(screenWidth, screenHeight);
    const double reserve = longer == 568 ? 40 : english ? 60 : 120;
    return std::floor(screenWidth - reserve);
}

void RoomListViewController::setupView() {
    UIView* main = view();
    // 1. The header of three buttons.
    headerView = make<UIView>();
    headerView->setAccessibilityIdentifier("headerView");
    main->addSubview(headerView);
    struct ButtonRow {
        const char* image;
        const char* title;
        const char* shadow;
        const char* action;
        const char* id;
    };
    static const ButtonRow kRows[] = {
        {"meeting_icon_join", "JoinAMeeting", "72DD98", "go2JoinMeeting", "joinMeetingButton"},
        {"meeting_icon_meeting", "StartMeetingNow", "2785FF", "go2StartMeetingNow", "startMeetingNowButton"},
        {"meeting_icon_appointment", "BookAMeeting", "BB9BFF", "go2CreateBookMeeting", "bookMeetingButton"},
    };
    for (const ButtonRow& row : kRows) {
        auto b = ZMHomePageButton::initWithIcon(UIImage::imageNamed(row.image), ListTitle(row.title),
                                                {UIColor::clearColor(), UIColor::clearColor()},
                                                zm_rgbByHexString(row.shadow));
        b->setAccessibilityIdentifier(row.id);
        headerView->addSubview(b);
        addTapGesture(b, row.action);
        headerButtons.push_back(b);
    }
    // 3. The bar of segment titles and the search button.
    footerView = make<UIView>();
    footerView->setAccessibilityIdentifier("footerView");
    main->addSubview(footerView);
    const CGRect screen = UIScreen::mainScreen().bounds();
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    titleView = ZMNavigationTitleView::initWithTitles(
        navigationTitles(), CGRectMake(0, 0, titleViewWidth(screen.size.width, screen.size.height, English()), kFooterHeight),
        true, [weak](int64_t index) {
            auto s = weak.lock();
            if (!s) return;
            s->titleButtonSelectIndex = index;
            s->switchSegmentedButton(index);
        });
    titleView->setAccessibilityIdentifier("titleView");
    titleView->setButtonTitleColor(zm_rgbByHexString("ADB0B5"), UIControlState::Normal);
    titleView->setButtonTitleColor(UIColor::blackColor(), UIControlState::Selected);
    footerView->addSubview(titleView);
    searchButton = make<UIButton>();
    searchButton->setAccessibilityIdentifier("searchButton");
    searchButton->setImage(UIImage::imageNamed("icon_meeting_search"));
    searchButton->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->jumpToSearchView();
    }, UIControlEventTouchUpInside);
    footerView->addSubview(searchButton);

    // The storyboard's parts: the room table, the inline search bar and the labels over it.
    tableView = make<UITableView>();
    tableView->setAccessibilityIdentifier("tableView");
    tableView->setBackgroundColor(zm_rgbByHexString("f0f2f6"));
    tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    tableView->setShowsVerticalScrollIndicator(false);
    tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self()));
    tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self()));
    RoomListCell::registerPrototypes(*tableView);
    main->addSubview(tableView);
    searchBar = make<ZMCustomSearchBar>();
    searchBar->setAccessibilityIdentifier("searchBar");
    searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(self()));
    main->addSubview(searchBar);
    noMeetingView = make<UIView>();
    noMeetingView->setAccessibilityIdentifier("noMeetingView");
    noMeetingView->setHidden(true);
    main->addSubview(noMeetingView);
    searchResultLabel = make<UILabel>();
    searchResultLabel->setAccessibilityIdentifier("searchResultLabel");
    searchResultLabel->setTextAlignment(NSTextAlignment::Center);
    searchResultLabel->setTextColor(zm_rgbByHexString("ADB0B5"));
    searchResultLabel->setFont(UIFont::systemFontOfSize(14));
    main->addSubview(searchResultLabel);
    segmentedView = make<UIView>();
    segmentedView->setAccessibilityIdentifier("segmentedView");
    main->addSubview(segmentedView);

    setupUI();
}

void RoomListViewController::setupUI() {
    const bool cascade = Cascade();
    searchResultLabel->setText(ListTitle("EmptyResult"));
    searchBar->setPlaceholder(ListTitle("searchCanJoin"));
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    RefreshHeader::attach(tableView, RefreshHeader::headerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->roomPullDown();
    }));
    RefreshAutoFooter::attach(tableView, RefreshAutoFooter::footerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->roomLoadMore();
    }));
    tableView->setHidden(true);
    RefreshAutoFooter::of(*tableView)->setHidden(true);
    setRefreshStateTitle(*tableView);
    m_roomEmpty = std::make_unique<EmptyDataSet>(tableView, std::static_pointer_cast<EmptyDataSetSource>(self()),
                                                 std::static_pointer_cast<EmptyDataSetDelegate>(self()));
    setTableViewUI();
    segmentedView->setHidden(true);
    // On a cascade server the scheduled meetings come first, and the title bar shows them
    // selected: selecting there runs the title handler, which switches.
    if (cascade) {
        titleView->updateSelectedTitleView(1);
    } else {
        titleButtonSelectIndex = 0;
        switchSegmentedButton(0);
    }
}

namespace {

std::shared_ptr<UITableView> MakeMeetingTable(RoomListViewController& screen, const char* id) {
    auto t = make<UITableView>();
    t->setAccessibilityIdentifier(id);
    t->setBackgroundColor(zm_rgbByHexString("f0f2f6"));
    t->setShowsVerticalScrollIndicator(false);
    t->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    ZMMeetingCell::registerNib();
    t->registerCell(ZMMeetingCell::kReuseIdentifier,
                    [](const std::string&) { return std::static_pointer_cast<UITableViewCell>(ZMMeetingCell::fromNib()); });
    screen.view()->addSubview(t);
    return t;
}

}  // namespace

void RoomListViewController::setTableViewUI() {
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    meetingScheduleTableView = MakeMeetingTable(*this, "meetingScheduleTableView");
    meetingScheduleTableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self()));
    meetingScheduleTableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self()));
    m_scheduleEmpty = std::make_unique<EmptyDataSet>(meetingScheduleTableView,
                                                     std::static_pointer_cast<EmptyDataSetSource>(self()),
                                                     std::static_pointer_cast<EmptyDataSetDelegate>(self()));
    auto header = RefreshHeader::headerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->schedulePullDown();
    });
    header->lastUpdatedTimeLabel()->setHidden(true);
    RefreshHeader::attach(meetingScheduleTableView, header);
    RefreshAutoFooter::attach(meetingScheduleTableView, RefreshAutoFooter::footerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->scheduleLoadMore();
    }));
    meetingScheduleTableView->setHidden(true);
    RefreshAutoFooter::of(*meetingScheduleTableView)->setHidden(true);
    setRefreshStateTitle(*meetingScheduleTableView);
    setMeetingUI();
}

void RoomListViewController::setMeetingUI() {
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    meetingTableView = MakeMeetingTable(*this, "meetingTableView");
    meetingTableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self()));
    meetingTableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self()));
    m_instantEmpty = std::make_unique<EmptyDataSet>(meetingTableView, std::static_pointer_cast<EmptyDataSetSource>(self()),
                                                    std::static_pointer_cast<EmptyDataSetDelegate>(self()));
    RefreshHeader::attach(meetingTableView, RefreshHeader::headerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->instantPullDown();
    }));
    RefreshAutoFooter::attach(meetingTableView, RefreshAutoFooter::footerWithRefreshingBlock(nullptr));
    meetingTableView->setHidden(true);
    RefreshAutoFooter::of(*meetingTableView)->setHidden(true);
    setRefreshStateTitle(*meetingTableView);
}

void RoomListViewController::setRefreshStateTitle(UITableView& table) {
    if (auto header = RefreshHeader::of(table)) {
        header->lastUpdatedTimeLabel()->setHidden(true);
        header->stateLabel()->setTextColor(UIColor::colorWithRGBA(150 / 255.0, 150 / 255.0, 150 / 255.0, 1));
        header->stateLabel()->setFont(UIFont::systemFontOfSize(14));
        header->setTitle(ListTitle("pull2update"), RefreshState::Idle);
        header->setTitle(ListTitle("release2update"), RefreshState::Pulling);
        header->setTitle(ListTitle("updating"), RefreshState::Refreshing);
        header->setTitle(ListTitle("updated"), RefreshState::WillRefresh);
    }
    if (auto footer = RefreshAutoFooter::of(table)) {
        footer->stateLabel()->setTextColor(UIColor::colorWithRGBA(171 / 255.0, 171 / 255.0, 173 / 255.0, 1));
        footer->stateLabel()->setFont(UIFont::systemFontOfSize(14));
        footer->setTitle(ListTitle("pull2load"), RefreshState::Idle);
        footer->setTitle(ListTitle("release2update"), RefreshState::Pulling);
        footer->setTitle(ListTitle("loadingmeetings"), RefreshState::Refreshing);
        footer->setTitle(ListTitle("allloaded"), RefreshState::WillRefresh);
    }
}

std::vector<std::string> RoomListViewController::navigationTitles() const {
    return {ListTitle("CloudRoom"), ListTitle("BookAMeeting"), ListTitle("InstantMeeting")};
}

void RoomListViewController::viewDidLayoutSubviews() {
    ZMMeetingListViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGFloat w = b.size.width;
    headerView->setFrame(CGRectMake(0, 0, w, kHeaderHeight));
    const CGFloat bw = (w - 28) / 3;
    for (size_t i = 0; i < headerButtons.size(); ++i)
        headerButtons[i]->setFrame(CGRectMake(9 + i * (bw + 5), (kHeaderHeight - kHeaderButtonHeight) / 2, bw, kHeaderButtonHeight));
    footerView->setFrame(CGRectMake(0, kHeaderHeight, w, kFooterHeight));
    searchButton->setFrame(CGRectMake(w - kSearchButtonWidth, 0, kSearchButtonWidth, kFooterHeight));
    const CGRect lists = CGRectMake(0, kHeaderHeight + kFooterHeight, w, std::max<CGFloat>(0, b.size.height - kHeaderHeight - kFooterHeight));
    tableView->setFrame(lists);
    meetingScheduleTableView->setFrame(lists);
    meetingTableView->setFrame(lists);
    searchBar->setFrame(CGRectMake(0, lists.origin.y, w, 44));
    noMeetingView->setFrame(lists);
    searchResultLabel->setFrame(CGRectMake(0, lists.origin.y + 20, w, 20));
    segmentedView->setFrame(CGRectMake(0, lists.origin.y, w, 44));
}

void RoomListViewController::addTapGesture(const std::shared_ptr<UIView>& target, const std::string& method) {
    if (!target || method.empty()) return;
    using Action = void (RoomListViewController::*)();
    static const std::pair<const char*, Action> kActions[] = {
        {"go2JoinMeeting", &RoomListViewController::go2JoinMeeting},
        {"go2StartMeetingNow", &RoomListViewController::go2StartMeetingNow},
        {"go2CreateBookMeeting", &RoomListViewController::go2CreateBookMeeting},
    };
    Action action = nullptr;
    for (const auto& [name, a] : kActions)
        if (method == name) action = a;
    if (!action) {
        ConsoleWrite("RoomListViewController: no operation named " + method);
        return;
    }
    target->setUserInteractionEnabled(true);
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    target->addGestureRecognizer(make<UITapGestureRecognizer>([weak, action](UIGestureRecognizer&) {
        if (auto s = weak.lock()) ((*s).*action)();
    }));
}

void RoomListViewController::switchSegmentedButton(int64_t index) {
    if (index < 0 || index > 2) return;
    auto vm = viewModel();
    noMeetingView->setHidden(true);
    searchBar->setHidden(true);
    searchResultLabel->setHidden(true);
    tableView->setHidden(index != 0);
    if (!vm) return;
    if (index == 0) {
        meetingScheduleTableView->setHidden(true);
        meetingTableView->setHidden(true);
        vm->loadRoomListCommand()->execute(Unit());
    } else if (index == 1) {
        meetingTableView->setHidden(true);
        meetingScheduleTableView->setHidden(false);
        vm->pageCount = 1;
        vm->loadPageScheduleMeetingCommand()->execute(Unit());
    } else {
        meetingScheduleTableView->setHidden(true);
        meetingTableView->setHidden(false);
        vm->loadAllInstantMeetingCommand()->execute(Unit());
    }
}

// ---- refresh ----

void RoomListViewController::roomPullDown() {
    auto vm = viewModel();
    auto header = RefreshHeader::of(*tableView);
    if (!vm || !header) return;
    if (NetworkConfigUtils::isEnableInterNet()) {
        vm->reloadType = 1;
        vm->setIsLoading(true);
        vm->loadRoomListCommand()->execute(Unit());
    } else {
        header->setTitle(ListTitle("pull2update"), RefreshState::Idle);
        header->endRefreshing();
        messageBox("noInternetTip");
    }
}

void RoomListViewController::roomLoadMore() {
    auto vm = viewModel();
    auto footer = RefreshAutoFooter::of(*tableView);
    if (!vm || !footer) return;
    if (OnMeetingRoom()) {
        // No page is loaded behind a meeting; the footer waits for the next scroll.
        footer->endRefreshing();
        return;
    }
    if (NetworkConfigUtils::isEnableInterNet()) {
        vm->reloadType = 2;
        vm->setIsLoading(true);
        vm->loadRoomListCommand()->execute(Unit());
    } else {
        footer->endRefreshing();
        messageBox("noInternetTip");
    }
}

void RoomListViewController::schedulePullDown() {
    auto vm = viewModel();
    if (!vm) return;
    vm->pageCount = 1;
    vm->isLoadSchedulMeetingAll = false;
    vm->reloadType = 1;
    vm->loadPageScheduleMeetingCommand()->execute(Unit());
}

void RoomListViewController::scheduleLoadMore() {
    auto vm = viewModel();
    auto footer = RefreshAutoFooter::of(*meetingScheduleTableView);
    if (!vm || !footer) return;
    if (!NetworkConfigUtils::isEnableInterNet()) {
        footer->endRefreshing();
        messageBox("noInternetTip");
        return;
    }
    if (vm->isLoadSchedulMeetingAll) {
        footer->endRefreshingWithNoMoreData();
        return;
    }
    vm->reloadType = 2;
    vm->pageCount += 1;
    vm->loadPageScheduleMeetingCommand()->execute(Unit());
}

void RoomListViewController::instantPullDown() {
    auto vm = viewModel();
    auto header = RefreshHeader::of(*meetingTableView);
    if (!vm || !header) return;
    if (!NetworkConfigUtils::isEnableInterNet()) {
        header->setTitle(ListTitle("pull2update"), RefreshState::Idle);
        header->endRefreshing();
        messageBox("noInternetTip");
        return;
    }
    // The instant list is what this table shows: reload it, and end the pull when it is in.
    vm->isLoadInstantMeetingAll = false;
    vm->reloadType = 1;
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    auto end = [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (auto vm2 = s->viewModel()) vm2->reloadType = 0;
        if (auto h = RefreshHeader::of(*s->meetingTableView)) h->endRefreshing();
    };
    vm->loadAllInstantMeetingCommand()->execute(Unit()).subscribe([](const Unit&) {}, [end](const Error&) { end(); }, end);
}

void RoomListViewController::handleRefresh() {
    auto vm = viewModel();
    if (!vm) return;
    auto s = self();  // the delayed resets keep the screen until they have run
    if (vm->reloadType == 1) {
        if (auto header = RefreshHeader::of(*tableView)) {
            header->setTitle(ListTitle("updated"), RefreshState::Idle);
            header->endRefreshing();
            After(kUpdatedTitleMs, [s, header] { header->setTitle(ListTitle("pull2update"), RefreshState::Idle); });
        }
    } else if (vm->reloadType == 2) {
        auto footer = RefreshAutoFooter::of(*tableView);
        if (!footer) return;
        if (vm->isReloadAll) {
            int32_t& counter = vm->roomType == 0 ? showNoDataCountCanJoinRoom : showNoDataCountMyCreateRoom;
            footer->setTitle(ListTitle(counter != 0 ? "nomore" : "allloaded"), RefreshState::NoMoreData);
            footer->endRefreshingWithNoMoreData();
            After(kNoMoreTitleMs, [s, footer] {
                footer->setTitle("", RefreshState::Idle);
                footer->resetNoMoreData();
            });
            ++counter;
        } else {
            showNoDataCountCanJoinRoom = 0;
            showNoDataCountMyCreateRoom = 0;
            footer->endRefreshing();
        }
    }
}

void RoomListViewController::endScheduleLoad() {
    auto vm = viewModel();
    if (!vm) return;
    auto sh = RefreshHeader::of(*meetingScheduleTableView);
    auto sf = RefreshAutoFooter::of(*meetingScheduleTableView);
    auto ih = RefreshHeader::of(*meetingTableView);
    auto inf = RefreshAutoFooter::of(*meetingTableView);
    if (vm->reloadType == 1) {
        for (RefreshComponent* c : {static_cast<RefreshComponent*>(sh.get()), static_cast<RefreshComponent*>(sf.get()),
                                    static_cast<RefreshComponent*>(ih.get()), static_cast<RefreshComponent*>(inf.get())})
            if (c && c->isRefreshing()) c->endRefreshing();
    } else if (vm->reloadType == 2) {
        if (sf) {
            if (vm->isLoadSchedulMeetingAll) sf->endRefreshingWithNoMoreData();
            else sf->endRefreshing();
        }
        if (inf) {
            if (vm->isLoadInstantMeetingAll) inf->endRefreshingWithNoMoreData();
            else inf->endRefreshing();
        }
    }
}

void RoomListViewController::reloadTable(UITableView& t) {
    t.reloadData();
    if (EmptyDataSet* e = emptyDataSetOf(t)) e->reloadEmptyDataSet();
}

EmptyDataSet* RoomListViewController::emptyDataSetOf(const UITableView& t) const {
    if (&t == tableView.get()) return m_roomEmpty.get();
    if (&t == meetingScheduleTableView.get()) return m_scheduleEmpty.get();
    if (&t == meetingTableView.get()) return m_instantEmpty.get();
    return nullptr;
}

// ---- bindings ----

void RoomListViewController::bindViewModel() {
    ZMMeetingListViewController::bindViewModel();
    auto vm = viewModel();
    if (!vm) return;
    std::weak_ptr<RoomListViewController> weak = weakSelf();

    m_bindings.add(vm->dataSourceSignal().skip(1).subscribe([weak](const RoomListViewModel::Items& list) {
        auto s = weak.lock();
        if (!s) return;
        auto vm = s->viewModel();
        s->noMeetingView->setHidden(true);
        s->searchResultLabel->setHidden(!(list.empty() && !vm->searchText().empty()));
        s->tableView->setHidden(false);
        if (list.empty()) {
            if (auto f = RefreshAutoFooter::of(*s->tableView)) f->setHidden(true);
        } else if (auto f = RefreshAutoFooter::of(*s->tableView)) {
            f->setHidden(false);
        }
        s->reloadTable(*s->tableView);
        s->handleRefresh();
        vm->reloadType = 0;
    }));
    m_bindings.add(vm->shareUrlSignal().filter([](const std::string& url) { return !url.empty(); })
                       .subscribe([weak](const std::string& url) {
                           auto s = weak.lock();
                           if (!s) return;
                           GlobalMethods::shareMeetingRoom(s, s->shareButton, nullptr, url, true);
                       }));
    m_bindings.add(vm->joinMeetingCommand()->executing().subscribe([weak](const bool& on) {
        auto s = weak.lock();
        if (s && on) s->searchBar->endEditing(true);
    }));
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        kChangeToForeground, nullptr, DispatchQueue(), [weak](const Notification&) {
            auto s = weak.lock();
            if (!s) return;
            if (std::dynamic_pointer_cast<RoomListViewController>(ParentViewController::topVC()))
                if (auto vm = s->viewModel()) vm->loadRoomListCommand()->execute(Unit());
        }));
    m_bindings.add(vm->loadRoomListCommand()->executing().subscribe([weak](const bool& on) {
        auto s = weak.lock();
        if (!s) return;
        auto vm = s->viewModel();
        if (!vm || !vm->isLoading()) return;
        if (on) {
            ZMAppHUD::showBusyHUD();
        } else {
            ZMAppHUD::stopBusyHUD();
            s->handleRefresh();
        }
    }));
    m_bindings.add(vm->loadRoomListCommand()->executionSignals().switchToLatest().subscribe([weak](const Unit&) {
        if (auto s = weak.lock()) s->handleRefresh();
    }));
    m_bindings.add(vm->loadPageScheduleMeetingCommand()->executing().skip(1).subscribe([weak](const bool& on) {
        auto s = weak.lock();
        if (!s) return;
        if (on) {
            ZMAppHUD::showBusyHUD();
        } else {
            s->endScheduleLoad();
            ZMAppHUD::stopBusyHUD();
        }
    }));
    auto& center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(RoomListViewModel::kScheduleReloadNotification, nullptr, DispatchQueue::main(),
                                             [weak](const Notification&) {
                                                 auto s = weak.lock();
                                                 if (!s) return;
                                                 if (s->titleButtonSelectIndex == 0) s->meetingScheduleTableView->setHidden(true);
                                                 s->reloadTable(*s->meetingScheduleTableView);
                                                 auto vm = s->viewModel();
                                                 if (auto f = RefreshAutoFooter::of(*s->meetingScheduleTableView))
                                                     f->setHidden(!vm || vm->scheduleMeetingModelList().empty());
                                             }));
    m_observers.push_back(center.addObserver(RoomListViewModel::kInstantReloadNotification, nullptr, DispatchQueue::main(),
                                             [weak](const Notification&) {
                                                 if (auto s = weak.lock()) s->reloadTable(*s->meetingTableView);
                                             }));
    m_observers.push_back(center.addObserver(kMoreScheduleShow, nullptr, DispatchQueue::main(), [weak](const Notification&) {
        if (auto s = weak.lock()) s->titleView->updateSelectedTitleView(0);
    }));
}

// ---- table data source and delegate ----

long RoomListViewController::numberOfSections(UITableView& t) {
    auto vm = viewModel();
    if (!vm) return 0;
    if (&t == tableView.get()) return static_cast<long>(vm->dataSource().size());
    if (&t == meetingScheduleTableView.get()) return static_cast<long>(vm->scheduleMeetingModelList().size());
    if (&t == meetingTableView.get())
        return static_cast<long>(std::clamp<int64_t>(vm->instantConferencegCount, 0, 1 << 30));
    return 0;
}

long RoomListViewController::numberOfRowsInSection(UITableView& t, long section) {
    auto vm = viewModel();
    if (!vm) return 0;
    if (&t == meetingScheduleTableView.get()) {
        const auto& days = vm->scheduleMeetingModelList();
        return Inside(section, days) && days[section] ? static_cast<long>(days[section]->schedulModelArr.size()) : 0;
    }
    return 1;
}

UITableViewCellRef RoomListViewController::emptyCell(UITableView& t) {
    if (auto cell = t.dequeueReusableCellWithIdentifier(kEmptyCellId)) return cell;
    return make<UITableViewCell>(UITableViewCellStyle::Default, kEmptyCellId);
}

UITableViewCellRef RoomListViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto vm = viewModel();
    if (!vm) return emptyCell(t);
    if (&t == tableView.get()) {
        const auto& list = vm->dataSource();
        if (!Inside(ip.section, list) || ip.row != 0) return emptyCell(t);
        const char* id = vm->roomType == 0 ? RoomListCell::kReuseIdentifier : RoomListCreateCell::kReuseIdentifier;
        auto cell = std::dynamic_pointer_cast<RoomListCell>(t.dequeueReusableCellWithIdentifier(id, ip));
        if (!cell) return emptyCell(t);
        cell->bindViewModel(list[ip.section]);
        cell->setDelegate(std::static_pointer_cast<RoomListCellDelegate>(self()));
        return cell;
    }
    if (&t == meetingScheduleTableView.get()) {
        const auto& days = vm->scheduleMeetingModelList();
        if (!Inside(ip.section, days) || !days[ip.section] || !Inside(ip.row, days[ip.section]->schedulModelArr) ||
            !days[ip.section]->schedulModelArr[ip.row])
            return emptyCell(t);
        auto cell = std::dynamic_pointer_cast<ZMMeetingCell>(t.dequeueReusableCellWithIdentifier(ZMMeetingCell::kReuseIdentifier, ip));
        if (!cell) return emptyCell(t);
        cell->setMeetingCellModel(*days[ip.section]->schedulModelArr[ip.row]);
        cell->setDelegate(std::static_pointer_cast<MeetingCellDelegate>(self()));
        return cell;
    }
    if (&t == meetingTableView.get()) {
        const auto& list = vm->instantConferencegModelList();
        if (!Inside(ip.section, list) || ip.row != 0 || !list[ip.section]) return emptyCell(t);
        auto cell = std::dynamic_pointer_cast<ZMMeetingCell>(t.dequeueReusableCellWithIdentifier(ZMMeetingCell::kReuseIdentifier, ip));
        if (!cell) return emptyCell(t);
        cell->setInstantCellModel(*list[ip.section]);
        return cell;
    }
    return emptyCell(t);
}

std::optional<double> RoomListViewController::heightForRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto vm = viewModel();
    if (&t == tableView.get()) {
        if (!vm || !Inside(ip.section, vm->dataSource())) return 0.0;
        return vm->roomType == 0 ? RoomListCell::kRowHeight : RoomListCreateCell::kRowHeight;
    }
    return ZMMeetingCell::kRowHeight;
}

std::optional<double> RoomListViewController::heightForHeaderInSection(UITableView& t, long) {
    return &t == meetingScheduleTableView.get() ? 30.0 : kTiny;
}

std::optional<double> RoomListViewController::heightForFooterInSection(UITableView& t, long) {
    return &t == tableView.get() ? 10.0 : kTiny;
}

UIViewRef RoomListViewController::viewForHeaderInSection(UITableView& t, long section) {
    auto v = make<UIView>();
    if (&t != meetingScheduleTableView.get()) return v;
    auto vm = viewModel();
    v->setFrame(CGRectMake(0, 0, t.bounds().size.width, 30));
    v->setBackgroundColor(zm_rgbByHexString("f0f2f6"));
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier("dateLabel");
    label->setTextColor(zm_rgbByHexString("b2b5ba"));
    label->setFont(UIFont::systemFontOfSize(13));
    if (vm && Inside(section, vm->scheduleMeetingModelList()) && vm->scheduleMeetingModelList()[section])
        label->setText(vm->scheduleMeetingModelList()[section]->dateStr);
    const CGSize size = label->intrinsicContentSize();
    label->setFrame(CGRectMake(15, (30 - size.height) / 2, size.width, size.height));
    v->addSubview(label);
    return v;
}

bool RoomListViewController::canEditRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto vm = viewModel();
    return &t == tableView.get() && vm && vm->roomType != 0 && Inside(ip.section, vm->dataSource());
}

void RoomListViewController::commitEditingStyle(UITableView& t, UITableViewCellEditingStyle style, NSIndexPath ip) {
    if (style != UITableViewCellEditingStyle::Delete || &t != tableView.get()) return;
    auto alert = UIAlertController::alertControllerWithTitle(ListTitle("sure2delete"), "", UIAlertControllerStyle::Alert);
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    const long section = ip.section;
    alert->addAction(UIAlertAction::actionWithTitle(ListTitle("delete"), UIAlertActionStyle::Destructive, [weak, section](UIAlertAction&) {
        auto s = weak.lock();
        if (!s) return;
        if (NetworkConfigUtils::isEnableInterNet()) {
            if (auto vm = s->viewModel()) vm->deleteMeetingCommand()->execute(Value(static_cast<int64_t>(section)));
        } else {
            s->messageBox("noInternetTip");
        }
    }));
    alert->addAction(UIAlertAction::actionWithTitle(ListTitle("Cancel"), UIAlertActionStyle::Default, nullptr));
    presentViewController(alert, true);
}

std::optional<int64_t> RoomListViewController::invitationCodeNumber(const std::string& code) {
    if (code.empty()) return std::nullopt;
    int64_t value = 0;
    const char* end = code.data() + code.size();
    auto [ptr, ec] = std::from_chars(code.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

void RoomListViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto vm = viewModel();
    if (!vm) return;
    std::shared_ptr<TagRoomInfoObj> room;
    if (&t == meetingScheduleTableView.get()) {
        const auto& days = vm->scheduleMeetingModelList();
        if (!Inside(ip.section, days) || !days[ip.section] || !Inside(ip.row, days[ip.section]->schedulModelArr) ||
            !days[ip.section]->schedulModelArr[ip.row])
            return;
        room = std::make_shared<TagRoomInfoObj>();
        room->roomId = days[ip.section]->schedulModelArr[ip.row]->roomId;
        room->nodeID.clear();
    } else if (&t == meetingTableView.get()) {
        const auto& list = vm->instantConferencegModelList();
        if (!Inside(ip.section, list) || !list[ip.section]) return;
        t.deselectRowAtIndexPath(ip, true);
        const auto number = invitationCodeNumber(list[ip.section]->inviteCode);
        if (!number) {
            ZMAppHUD::showHUDAddTo(nullptr, ListTitle("callInvitationFailure"));
            return;
        }
        room = std::make_shared<TagRoomInfoObj>();
        room->roomId = *number;
        room->nodeID.clear();
    } else if (&t == tableView.get()) {
        const auto& list = vm->dataSource();
        if (!Inside(ip.section, list) || !list[ip.section]) return;
        room = list[ip.section]->roomInfo();
    }
    if (!room) return;
    t.deselectRowAtIndexPath(ip, true);
    joinRoom(room);
}

void RoomListViewController::joinRoom(const std::shared_ptr<TagRoomInfoObj>& room) {
    auto vm = viewModel();
    if (!vm || !room) return;
    if (NetworkConfigUtils::isWWEnterWithWWAN()) consumeTrafficHint(room);
    else vm->joinMeetingCommand()->execute(room);
}

// ---- cells ----

void RoomListViewController::roomListCell_didClickedJoinMeetingButton(RoomListCell& cell, UIButton&) {
    auto ip = tableView->indexPathForCell(&cell);
    if (ip) didSelectRowAtIndexPath(*tableView, *ip);
}

void RoomListViewController::roomListCell_didClickedShareButton(RoomListCell& cell, UIButton& button) {
    auto vm = viewModel();
    auto ip = tableView->indexPathForCell(&cell);
    if (!vm || !ip || !Inside(ip->section, vm->dataSource())) return;
    shareButton = button.ref();
    vm->shareMeetingCommand()->execute(Value(static_cast<int64_t>(ip->section)));
}

void RoomListViewController::go2ScheduleMeetingDetailWithCell(ZMMeetingCell& cell) {
    auto vm = viewModel();
    auto ip = meetingScheduleTableView->indexPathForCell(&cell);
    if (!vm || !ip) return;
    const auto& days = vm->scheduleMeetingModelList();
    if (!Inside(ip->section, days) || !days[ip->section] || !Inside(ip->row, days[ip->section]->schedulModelArr) ||
        !days[ip->section]->schedulModelArr[ip->row])
        return;
    go2BookMeetingDetail(days[ip->section]->schedulModelArr[ip->row]->roomId);
}

void RoomListViewController::go2BookMeetingDetail(int64_t roomId) {
    const auto& make = InstalledHooks().makeBookMeetingDetailPage;
    if (!make) {
        ConsoleWrite("RoomListViewController: no booking-detail page in this build");
        return;
    }
    auto model = ZMViewModel::create<ZMMeetingListModel>();
    model->bindViewModel();
    auto page = make(roomId, model);
    if (page && navigationController()) navigationController()->pushViewController(page, false);
}

// ---- header actions ----

void RoomListViewController::go2JoinMeeting() {
    if (auto vm = viewModel()) vm->go2JoinMeetingCommand()->execute(Unit());
}

void RoomListViewController::startInstantMeeting(UIView* view, const InstantMeetingCreator& create,
                                                 std::function<bool(const std::shared_ptr<TagRoomInfoObj>&)> join) {
    auto functions = FrontService().myUserFunctionObj;
    if (!functions || !functions->isMeetingNow()) {
        ZMAppHUD::showHUDAddTo(view, ListTitle("InsufficientUserRights"));
        return;
    }
    LoginParamObj param;
    FrontService().getCachedLoginParam(&param);
    std::string host = param.strLastNickName.value_or("");
    if (host.empty()) host = param.strLastUserName.value_or("");
    auto info = std::make_shared<tagCreateInstantRoomInfoObj>();
    info->roomName = host + ListTitle("instantMeetingRoomNameSuffix");
    info->verifyMode = 1;
    info->meetingTemplate = 3;
    info->meetingType = 2;
    auto back = [join = std::move(join)](uint32_t, std::shared_ptr<tagInstantRoomDetailInfoObj> result) {
        if (result && result->rep && result->rep->nCode == 1) {
            const auto number = result->info ? invitationCodeNumber(result->info->inviteCode) : std::nullopt;
            if (!number) {
                ZMAppHUD::showHUDAddTo(nullptr, ListTitle("callInvitationFailure"));
                return;
            }
            auto room = std::make_shared<TagRoomInfoObj>();
            room->roomId = *number;
            room->nodeID.clear();
            if (join && join(room)) ZMAppGlobalVariables::shareInstance().setStartMeetingNow(true);
            return;
        }
        const bool custom = result && result->rep && result->rep->nCode == kCustomErrorCode;
        ZMAppHUD::showHUDAddTo(nullptr, custom ? ZMCommonString::getErrorMsgStringByErrorCode(true, kCustomErrorCode)
                                               : ListTitle("callInvitationFailure"));
    };
    if (create) create(info, back);
    else MeetingFrontManager::instance().createInstantMeeting(info.get(), back);
}

void RoomListViewController::go2StartMeetingNow() {
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    startInstantMeeting(view(), InstalledHooks().createInstantMeeting, [weak](const std::shared_ptr<TagRoomInfoObj>& room) {
        auto s = weak.lock();
        auto vm = s ? s->viewModel() : nullptr;
        if (!vm) return false;
        vm->joinMeetingCommand()->execute(room);
        return true;
    });
}

void RoomListViewController::go2CreateBookMeeting() {
    auto functions = FrontService().myUserFunctionObj;
    if (!functions || !functions->isScheduleMeeting()) {
        ZMAppHUD::showHUDAddTo(view(), ListTitle("InsufficientUserRights"));
        return;
    }
    const auto& make = InstalledHooks().makeBookMeetingPage;
    if (!make) {
        ConsoleWrite("RoomListViewController: no booking page in this build");
        return;
    }
    auto page = make();
    if (page && navigationController()) navigationController()->pushViewController(page, false);
}

void RoomListViewController::jumpToSearchView() {
    auto board = UIStoryboard::storyboardWithName(kStoryboardName);
    auto search = board ? board->instantiateViewControllerWithIdentifier(kSearchIdentifier) : nullptr;
    if (!search) return;
    if (auto found = std::dynamic_pointer_cast<RoomSearchViewController>(search)) found->viewModel = viewModel();
    else if (auto zm = std::dynamic_pointer_cast<ZMViewController>(search)) zm->setViewModel(viewModel());
    if (navigationController()) navigationController()->pushViewController(search, true);
}

// ---- operations for the rest of the app ----

void RoomListViewController::loginOut() {
    if (auto vm = viewModel()) vm->loginOutCommand()->execute(Value(int64_t{1}));
}

void RoomListViewController::cancelStartupRoom() {
    if (auto vm = viewModel()) vm->cancelJoinMeetingCommand()->execute(Unit());
}

void RoomListViewController::relogin() {
    if (auto vm = viewModel()) vm->relogin();
}

void RoomListViewController::setIsRelogin() {
    if (auto vm = viewModel()) vm->isRelogin = true;
}

void RoomListViewController::paasOnlineReconnectFail() {
    std::weak_ptr<RoomListViewController> weak = weakSelf();
    auto complete = [weak] {
        if (auto s = weak.lock()) s->loginOutAndReconnectFailTips();
    };
    const auto& quit = InstalledHooks().quitMeetingScreen;
    if (quit) {
        // Marked first: the meeting screen's leaving asks the list to relogin.
        setIsRelogin();
        if (quit(complete)) return;
    }
    loginOutAndReconnectFailTips();
}

void RoomListViewController::loginOutAndReconnectFailTips() {
    loginOut();
    std::string message = ListTitle("paasDisconnectedTips");
    const std::string name = FrontService().userInfoObj()->userName;
    // The text's one "%@" takes the user's name; the name is inserted, never read as a format.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
    ZMAlertHelper::alertWithTitle(ListTitle("AlertViewTitleInfo"), message, ListTitle("iknow"), std::nullopt, nullptr, {});
}

// ---- search bar ----

void RoomListViewController::textDidChange(UISearchBar&, const std::string& text) {
    if (auto vm = viewModel()) vm->setSearchText(text);
    tableView->setUserInteractionEnabled(true);
}

void RoomListViewController::searchBarTextDidBeginEditing(UISearchBar& bar) {
    if (auto vm = viewModel()) vm->setSearchBarState(0);
    bar.setShowsCancelButton(true);
    tableView->setContentOffset({0, tableView->minimumContentOffset().y}, true);
}

void RoomListViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    if (auto vm = viewModel()) vm->setSearchText("");
    bar.setText("");
    bar.setShowsCancelButton(false);
    bar.endEditing(true);
    tableView->setUserInteractionEnabled(true);
}

void RoomListViewController::searchBarSearchButtonClicked(UISearchBar& bar) {
    if (auto vm = viewModel()) vm->setSearchBarState(1);
    bar.endEditing(true);
    tableView->setUserInteractionEnabled(true);
}

bool RoomListViewController::shouldChangeTextInRange(UISearchBar&, Utf16Range, const std::string&) {
    tableView->setUserInteractionEnabled(false);
    return true;
}

// ---- empty state ----

UIImageRef RoomListViewController::imageForEmptyDataSet(UIScrollView&) { return UIImage::imageNamed("NoBookMeeting"); }

std::optional<NSAttributedString> RoomListViewController::descriptionForEmptyDataSet(UIScrollView&) {
    TextAttributes a;
    a.font = UIFont::boldSystemFontOfSize(14);
    a.foregroundColor = zm_rgbByHexString("#ADB0B5");
    return NSAttributedString(ListTitle("NoMeetingSchedule"), a);
}
