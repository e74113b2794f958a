#include "Classes/MeetingFront/HomePage/HomePageViewController.h"

#include <algorithm>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/Base/Alert/ZMAlertHelper.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingFront/HomePage/ZMHomePageButton.h"
#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/Console.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/refresh/Refresh.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using rx::Signal;
using rx::Unit;
using zmext::zm_rgbByHexString;

namespace {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

// Where the content starts: below the safe area and below the navigation bar when it shows.
CGFloat ContentTop(UIViewController& vc) {
    CGFloat top = vc.view()->safeAreaInsets().top;
    UINavigationController* nav = vc.navigationController();
    if (nav && !nav->isNavigationBarHidden()) {
        if (UINavigationBar* bar = nav->navigationBar()) {
            const CGRect f = bar->convertRectToView(bar->bounds(), vc.view());
            top = std::max(top, CGRectGetMaxY(f));
        }
    }
    return top;
}

HomePageViewController::Hooks& InstalledHooks() {
    static HomePageViewController::Hooks hooks;
    return hooks;
}

MeetingFrontService& FrontService() { return MeetingFrontService::instance(); }


Signal<uint64_t> PresenceOfflineEvents() {
    const auto& hook = InstalledHooks().offlineEvents;
    if (hook) return hook();
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    auto paas = online ? online->paasOnlineAdaptor() : nullptr;
    if (!paas) return Signal<uint64_t>::never();
    return paas->OnOfflineEvents.signal().map([](const std::tuple<uint64_t>& e) { return std::get<0>(e); });
}

UIWindow* AppWindow() {
    UIApplicationDelegate* app = UIApplication::sharedApplication().delegate();
    if (UIWindowRef w = app ? app->window() : nullptr) return w.get();
    return ZMAppHUD::mainWindow();
}

}  // namespace

void HomePageViewController::setHooks(Hooks hooks) { InstalledHooks() = std::move(hooks); }

void HomePageViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<HomePageViewController>(kClassName);
    if (!classes.has("ZMHomePageViewModel")) classes.add<ZMHomePageViewModel>("ZMHomePageViewModel");
    UIStoryboard::registerBuilder(kStoryboardName, kIdentifier, [] { return make<HomePageViewController>(); });
}

HomePageViewController::~HomePageViewController() {
    m_bindings.dispose();
    m_observers.clear();
}

std::weak_ptr<HomePageViewController> HomePageViewController::weakSelf() {
    return std::static_pointer_cast<HomePageViewController>(shared_from_this());
}

// ---- construction ----

void HomePageViewController::viewDidLoad() {
    ZMMeetingListViewController::viewDidLoad();
    setupView();
}

void HomePageViewController::setupView() {
    UIView* main = view();
    headerView = make<UIView>();
    headerView->setAccessibilityIdentifier("headerView");
    main->addSubview(headerView);
    struct ButtonRow {
        const char* image;
        const char* title;
        const char* from;
        const char* to;
        const char* shadow;
        const char* action;
        const char* id;
    };
    static const ButtonRow kRows[] = {
        {"joinmeeting", "JoinAMeeting", "91DE87", "64C689", "72DD98", "go2JoinMeeting", "joinMeetingButton"},
        {"home_icon_immediately", "StartMeetingNow", "8AB8FF", "639AFF", "2785FF", "go2StartMeetingNow",
         "startMeetingNowButton"},
        {"bookmeeting", "BookAMeeting", "C7ADFF", "AC86FF", "BB9BFF", "go2CreateBookMeeting", "bookMeetingButton"},
    };
    for (const ButtonRow& row : kRows) {
        auto b = ZMHomePageButton::initWithIcon(UIImage::imageNamed(row.image), Text(row.title),
                                                {zm_rgbByHexString(row.from), zm_rgbByHexString(row.to)},
                                                zm_rgbByHexString(row.shadow));
        b->setAccessibilityIdentifier(row.id);
        headerView->addSubview(b);
        addTapGesture(b, row.action);
        headerButtons.push_back(b);
    }

    tableView = make<UITableView>();
    tableView->setAccessibilityIdentifier("tableView");
    tableView->setBackgroundColor(zm_rgbByHexString("f0f2f6"));
    tableView->setShowsVerticalScrollIndicator(false);
    tableView->setRowHeight(kRowHeight);
    tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    ZMMeetingCell::registerNib();
    tableView->registerCell(ZMMeetingCell::kReuseIdentifier,
                            [](const std::string&) { return std::static_pointer_cast<UITableViewCell>(ZMMeetingCell::fromNib()); });
    auto self = std::static_pointer_cast<HomePageViewController>(shared_from_this());
    tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    main->addSubview(tableView);

    std::weak_ptr<HomePageViewController> weak = self;
    auto header = RefreshHeader::headerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->pullDown();
    });
    header->lastUpdatedTimeLabel()->setHidden(true);
    RefreshHeader::attach(tableView, header);
    auto footer = RefreshAutoFooter::footerWithRefreshingBlock([weak] {
        if (auto s = weak.lock()) s->pullUp();
    });
    RefreshAutoFooter::attach(tableView, footer);
    footer->setHidden(true);
    setRefreshStateTitle(*tableView);
}

void HomePageViewController::setRefreshStateTitle(UITableView& table) {
    if (auto header = RefreshHeader::of(table)) {
        header->lastUpdatedTimeLabel()->setHidden(true);
        header->stateLabel()->setTextColor(UIColor::colorWithRGBA(150 / 255.0, 150 / 255.0, 150 / 255.0, 1));
        header->stateLabel()->setFont(UIFont::systemFontOfSize(14));
        header->setTitle(Text("pull2update"), RefreshState::Idle);
        header->setTitle(Text("release2update"), RefreshState::Pulling);
        header->setTitle(Text("updating"), RefreshState::Refreshing);
        header->setTitle(Text("updated"), RefreshState::WillRefresh);
    }
    if (auto footer = RefreshAutoFooter::of(table)) {
        footer->stateLabel()->setTextColor(UIColor::colorWithRGBA(171 / 255.0, 171 / 255.0, 173 / 255.0, 1));
        footer->stateLabel()->setFont(UIFont::systemFontOfSize(14));
        footer->setTitle(Text("pull2load"), RefreshState::Idle);
        footer->setTitle(Text("release2update"), RefreshState::Pulling);
        footer->setTitle(Text("loadingmeetings"), RefreshState::Refreshing);
        footer->setTitle(Text("allloaded"), RefreshState::WillRefresh);
    }
}

void HomePageViewController::viewDidLayoutSubviews() {
    ZMMeetingListViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGFloat w = b.size.width;
    // The content stays below the top bars.
    const CGFloat top = ContentTop(*this);
    headerView->setFrame(CGRectMake(0, top, w, kHeaderHeight));
    const CGFloat bw = (w - 28) / 3;
    for (size_t i = 0; i < headerButtons.size(); ++i)
        headerButtons[i]->setFrame(
            CGRectMake(9 + i * (bw + 5), (kHeaderHeight - kHeaderButtonHeight) / 2, bw, kHeaderButtonHeight));
    tableView->setFrame(CGRectMake(0, top + kHeaderHeight, w, std::max<CGFloat>(0, b.size.height - top - kHeaderHeight)));
}

void HomePageViewController::addTapGesture(const std::shared_ptr<UIView>& target, const std::string& method) {
    if (!target || method.empty()) return;
    using Action = void (HomePageViewController::*)();
    static const std::pair<const char*, Action> kActions[] = {
        {"go2JoinMeeting", &HomePageViewController::go2JoinMeeting},
        {"go2StartMeetingNow", &HomePageViewController::go2StartMeetingNow},
        {"go2CreateBookMeeting", &HomePageViewController::go2CreateBookMeeting},
        {"go2BookMeetingList", &HomePageViewController::go2BookMeetingList},
    };
    Action action = nullptr;
    for (const auto& entry : kActions)
        if (method == entry.first) action = entry.second;
    if (!action) {
        ConsoleWrite("HomePageViewController: no operation named " + method);
        return;
    }
    target->setUserInteractionEnabled(true);
    std::weak_ptr<HomePageViewController> weak = weakSelf();
    target->addGestureRecognizer(make<UITapGestureRecognizer>([weak, action](UIGestureRecognizer&) {
        if (auto s = weak.lock()) ((*s).*action)();
    }));
}

// ---- bindings ----

void HomePageViewController::bindViewModel() {
    ZMMeetingListViewController::bindViewModel();
    auto vm = viewModel();
    if (!vm) return;
    std::weak_ptr<HomePageViewController> weak = weakSelf();
    m_bindings.add(vm->loadAllScheduleMeetingCommand()->executing().skip(1).subscribe([weak](const bool& on) {
        auto s = weak.lock();
        if (!s) return;
        if (on) {
            ZMAppHUD::showBusyHUD();
            return;
        }
        auto vm = s->viewModel();
        auto header = RefreshHeader::of(*s->tableView);
        auto footer = RefreshAutoFooter::of(*s->tableView);
        if (vm && vm->reloadType == 1) {
            if (header) header->endRefreshing();
            if (footer) footer->endRefreshing();
        } else if (vm && vm->reloadType == 2 && footer) {
            if (vm->isLoadInWeekSchedulMeetingAll) footer->endRefreshingWithNoMoreData();
            else footer->endRefreshing();
        }
        ZMAppHUD::stopBusyHUD();
    }));
    m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        ZMHomePageViewModel::kReloadNotification, nullptr, DispatchQueue::main(), [weak](const Notification&) {
            auto s = weak.lock();
            if (!s) return;
            s->tableView->reloadData();
            auto vm = s->viewModel();
            auto footer = RefreshAutoFooter::of(*s->tableView);
            if (vm && !vm->scheduleMeetingModelList().empty()) {
                s->tableView->setTableFooterView(make<UIView>());
                if (footer) footer->setHidden(false);
            } else {
                s->tableView->setTableFooterView(s->emptyFooterView());
                if (footer) footer->setHidden(true);
            }
        }));
    m_bindings.add(PresenceOfflineEvents().deliverOnMainThread().subscribe([weak](const uint64_t& reason) {
        if (auto s = weak.lock()) s->offline(reason);
    }));
}

void HomePageViewController::offline(uint64_t reason) {
    if (reason != kForcedOfflineReason) return;
    UITabBarController* tabs = tabBarController();
    if (tabs && tabs->presentedViewController()) {
        std::weak_ptr<HomePageViewController> weak = weakSelf();
        tabs->dismissViewController(false, [weak] {
            if (auto s = weak.lock()) s->paasOnlineKicked();
        });
        return;
    }
    paasOnlineKicked();
}

std::shared_ptr<UIAlertController> HomePageViewController::paasOnlineKicked() {
    if (const auto& hook = InstalledHooks().loginOut) hook();
    else if (auto list = ParentViewController::viewContollerInstanceForClass<RoomListViewController>()) list->loginOut();
    std::string message = Text("forceLogoutTips");
    auto user = FrontService().userInfoObj();
    const std::string name = user ? user->userName : std::string();
    // The text's "%@" takes the user's name; the name is inserted, never read as a format.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
    return ZMAlertHelper::alertWithTitle(Text("AlertViewTitleInfo"), message, Text("iknow"), std::nullopt, nullptr, {});
}

// ---- refresh ----

void HomePageViewController::pullDown() {
    auto vm = viewModel();
    if (!vm) return;
    // A pull while a load runs changes no paging state: that load's end brings the controls
    // up to date.
    if (vm->loadAllScheduleMeetingCommand()->isExecuting()) {
        if (auto header = RefreshHeader::of(*tableView)) header->endRefreshing();
        return;
    }
    vm->pageCount = 1;
    vm->isLoadInWeekSchedulMeetingAll = false;
    vm->reloadType = 1;
    vm->loadAllScheduleMeetingCommand()->execute(Unit());
}

void HomePageViewController::pullUp() {
    auto vm = viewModel();
    auto footer = RefreshAutoFooter::of(*tableView);
    if (!vm) return;
    if (!NetworkConfigUtils::isEnableInterNet()) {
        if (footer) footer->endRefreshing();
        messageBox("noInternetTip");
        return;
    }
    if (vm->loadAllScheduleMeetingCommand()->isExecuting()) {
        if (footer) footer->endRefreshing();
        return;
    }
    if (vm->isLoadInWeekSchedulMeetingAll) {
        // Everything is here: the footer rests in its no-more-data state.
        if (footer) footer->endRefreshingWithNoMoreData();
        return;
    }
    vm->reloadType = 2;
    vm->pageCount += 1;
    vm->loadAllScheduleMeetingCommand()->execute(Unit());
}

// ---- actions ----

void HomePageViewController::go2JoinMeeting() {
    if (auto vm = viewModel()) vm->go2JoinMeetingCommand()->execute(Unit());
}

void HomePageViewController::go2StartMeetingNow() {
    std::weak_ptr<HomePageViewController> weak = weakSelf();
    RoomListViewController::startInstantMeeting(
        view(), InstalledHooks().createInstantMeeting, [weak](const std::shared_ptr<TagRoomInfoObj>& room) {
            auto s = weak.lock();
            auto vm = s ? s->viewModel() : nullptr;
            if (!vm) return false;
            vm->joinMeetingCommand()->execute(room);
            return true;
        });
}

void HomePageViewController::go2CreateBookMeeting() {
    auto functions = FrontService().myUserFunctionObj;
    if (!functions || !functions->isScheduleMeeting()) {
        ZMAppHUD::showHUDAddTo(view(), Text("InsufficientUserRights"));
        return;
    }
    const auto& makePage = InstalledHooks().makeBookMeetingPage;
    if (!makePage) {
        ConsoleWrite("HomePageViewController: no booking page in this build");
        return;
    }
    auto page = makePage();
    if (page && navigationController()) navigationController()->pushViewController(page, false);
}

void HomePageViewController::go2BookMeetingList() {
    UIWindow* window = AppWindow();
    auto* tabs = window ? dynamic_cast<MeetingFrontTabBarViewController*>(window->rootViewController().get()) : nullptr;
    if (!tabs) return;
    tabs->setSelectedIndex(1);
    NotificationCenter::defaultCenter().post(kMoreScheduleShow);
}

void HomePageViewController::go2BookMeetingDetail(int64_t roomId) {
    const auto& makePage = InstalledHooks().makeBookMeetingDetailPage;
    if (!makePage) {
        ConsoleWrite("HomePageViewController: no booking-detail page in this build");
        return;
    }
    auto model = ZMViewModel::create<ZMMeetingListModel>();
    model->bindViewModel();
    auto page = makePage(roomId, model);
    if (page && navigationController()) navigationController()->pushViewController(page, false);
}

void HomePageViewController::go2ScheduleMeetingDetailWithCell(ZMMeetingCell& cell) {
    auto ip = tableView->indexPathForCell(&cell);
    if (!ip) return;
    if (const tagScheduleInfoObj* entry = entryAt(ip->section, ip->row)) go2BookMeetingDetail(entry->roomId);
}

// ---- table ----

const tagScheduleInfoObj* HomePageViewController::entryAt(long section, long row) const {
    auto vm = viewModel();
    if (!vm) return nullptr;
    const auto& days = vm->scheduleMeetingModelList();
    if (section < 0 || static_cast<size_t>(section) >= days.size() || !days[section]) return nullptr;
    const auto& entries = days[section]->schedulModelArr;
    if (row < 0 || static_cast<size_t>(row) >= entries.size()) return nullptr;
    return entries[row].get();
}

long HomePageViewController::numberOfSections(UITableView&) {
    auto vm = viewModel();
    return vm ? static_cast<long>(vm->scheduleMeetingModelList().size()) : 0;
}

long HomePageViewController::numberOfRowsInSection(UITableView&, long section) {
    auto vm = viewModel();
    if (!vm) return 0;
    const auto& days = vm->scheduleMeetingModelList();
    if (section < 0 || static_cast<size_t>(section) >= days.size() || !days[section]) return 0;
    return static_cast<long>(days[section]->schedulModelArr.size());
}

UITableViewCellRef HomePageViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ZMMeetingCell>(t.dequeueReusableCellWithIdentifier(ZMMeetingCell::kReuseIdentifier, ip));
    if (!cell) cell = ZMMeetingCell::fromNib();
    if (const tagScheduleInfoObj* entry = entryAt(ip.section, ip.row)) cell->setMeetingCellModel(*entry);
    cell->setDelegate(std::static_pointer_cast<MeetingCellDelegate>(std::static_pointer_cast<HomePageViewController>(shared_from_this())));
    return cell;
}

std::optional<double> HomePageViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath) { return kRowHeight; }

std::optional<double> HomePageViewController::heightForHeaderInSection(UITableView&, long section) {
    return section == 0 ? 60.0 : 30.0;
}

std::optional<double> HomePageViewController::heightForFooterInSection(UITableView&, long) { return 0.000001; }

UIViewRef HomePageViewController::moreRow() {
    const CGFloat w = view()->bounds().size.width;
    auto row = make<UIView>();
    row->setAccessibilityIdentifier("moreRow");
    row->setFrame(CGRectMake(0, 0, w, kMoreRowHeight));
    auto icon = make<UIImageView>();
    icon->setImage(UIImage::imageNamed("BookMeetingPastWeek"));
    icon->setFrame(CGRectMake(15, (kMoreRowHeight - 13) / 2, 13, 13));
    row->addSubview(icon);
    auto title = make<UILabel>();
    title->setAccessibilityIdentifier("moreRowTitle");
    title->setText(Text("BookMeetingInPastWeek"));
    title->setTextColor(zm_rgbByHexString("28282d"));
    title->setFont(UIFont::systemFontOfSize(13));
    const CGSize ts = title->intrinsicContentSize();
    title->setFrame(CGRectMake(15 + 13 + 7, (kMoreRowHeight - ts.height) / 2, ts.width, ts.height));
    row->addSubview(title);
    auto arrow = make<UIImageView>();
    arrow->setImage(UIImage::imageNamed("MeetingDetailArrow"));
    arrow->setFrame(CGRectMake(w - 15 - 5, (kMoreRowHeight - 5) / 2, 5, 5));
    row->addSubview(arrow);
    auto more = make<UILabel>();
    more->setAccessibilityIdentifier("moreRowMore");
    more->setText(Text("More"));
    more->setTextColor(zm_rgbByHexString("adb0b5"));
    more->setFont(UIFont::systemFontOfSize(14));
    const CGSize ms = more->intrinsicContentSize();
    more->setFrame(CGRectMake(w - 15 - 5 - 7 - ms.width, (kMoreRowHeight - ms.height) / 2, ms.width, ms.height));
    row->addSubview(more);
    addTapGesture(row, "go2BookMeetingList");
    return row;
}

UIViewRef HomePageViewController::viewForHeaderInSection(UITableView& t, long section) {
    const double height = section == 0 ? 60 : 30;
    auto v = make<UIView>();
    v->setFrame(CGRectMake(0, 0, t.bounds().size.width, height));
    v->setBackgroundColor(zm_rgbByHexString("f0f2f6"));
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier("dateLabel");
    label->setTextColor(zm_rgbByHexString("b2b5ba"));
    label->setFont(UIFont::systemFontOfSize(13));
    auto vm = viewModel();
    if (vm && section >= 0 && static_cast<size_t>(section) < vm->scheduleMeetingModelList().size() &&
        vm->scheduleMeetingModelList()[section])
        label->setText(vm->scheduleMeetingModelList()[section]->dateStr);
    const CGSize size = label->intrinsicContentSize();
    if (section == 0) {
        v->addSubview(moreRow());
        label->setFrame(CGRectMake(15, kMoreRowHeight + (30 - size.height) / 2, size.width, size.height));
    } else {
        label->setFrame(CGRectMake(15, (30 - size.height) / 2, size.width, size.height));
    }
    v->addSubview(label);
    return v;
}

UIViewRef HomePageViewController::emptyFooterView() {
    const CGFloat w = view()->bounds().size.width;
    const CGFloat h = std::max<CGFloat>(0, view()->bounds().size.height - kHeaderHeight - (GlobalMethods::isiPhoneX() ? 88 : 64));
    auto footer = make<UIView>();
    footer->setAccessibilityIdentifier("emptyFooterView");
    footer->setFrame(CGRectMake(0, 0, w, h));
    UIViewRef more = moreRow();
    more->setFrame(CGRectMake(0, 15, w, kMoreRowHeight));
    footer->addSubview(more);
    auto box = make<UIView>();
    box->setFrame(CGRectMake((w - 180) / 2, (h - 180) / 2, 180, 180));
    footer->addSubview(box);
    auto image = make<UIImageView>();
    image->setImage(UIImage::imageNamed("NoBookMeeting"));
    image->setFrame(CGRectMake(15, 4, 150, 150));
    box->addSubview(image);
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier("emptyFooterLabel");
    label->setText(Text("NoBookMeetingInPastWeek"));
    label->setFont(UIFont::systemFontOfSize(12));
    label->setTextColor(zm_rgbByHexString("#ADB0B5"));
    label->setTextAlignment(NSTextAlignment::Center);
    const CGSize size = label->intrinsicContentSize();
    label->setFrame(CGRectMake(0, 180 - 4 - size.height, 180, size.height));
    box->addSubview(label);
    return footer;
}

void HomePageViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto vm = viewModel();
    const tagScheduleInfoObj* entry = entryAt(ip.section, ip.row);
    if (!vm || !entry) return;
    t.deselectRowAtIndexPath(ip, true);
    auto room = std::make_shared<TagRoomInfoObj>();
    room->roomId = entry->roomId;
    room->nodeID.clear();
    if (NetworkConfigUtils::isWWEnterWithWWAN()) consumeTrafficHint(room);
    else vm->joinMeetingCommand()->execute(room);
}
