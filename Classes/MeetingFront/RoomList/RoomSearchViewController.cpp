#include "Classes/MeetingFront/RoomList/RoomSearchViewController.h"

#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include <algorithm>

#include "platform/foundation/ClassRegistry.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

std::string SearchText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

bool InResults(long section, const RoomListViewModel::Items& results) {
    return section >= 0 && static_cast<size_t>(section) < results.size();
}

}  // namespace

void RoomSearchViewController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<RoomSearchViewController>(kClassName);
    UIStoryboard::registerBuilder(kStoryboardName, kIdentifier, [] { return make<RoomSearchViewController>(); });
}

RoomSearchViewController::RoomSearchViewController() = default;

RoomSearchViewController::~RoomSearchViewController() { debugPrint("~RoomSearchViewController"); }

std::shared_ptr<RoomSearchViewController> RoomSearchViewController::self() {
    return std::static_pointer_cast<RoomSearchViewController>(shared_from_this());
}

// The scene as the storyboard lays it out: the bar with the cancel button on its right, the
// table below it, the no-result label in the table's top area, the backdrop over everything.
void RoomSearchViewController::BuildScene() {
    UIView* root = view();
    const CGRect bounds = root->bounds();
    const double top = 0;
    backView = make<UIView>(bounds);
    backView->setAccessibilityIdentifier("backView");
    root->addSubview(backView);
    searchBar = make<ZMCustomSearchBar>();
    searchBar->setFrame(CGRectMake(0, top, bounds.size.width - kCancelWidth, kBarHeight));
    searchBar->setAccessibilityIdentifier("searchBar");
    root->addSubview(searchBar);
    cancelButton = make<UIButton>();
    cancelButton->setFrame(CGRectMake(bounds.size.width - kCancelWidth, top, kCancelWidth, kBarHeight));
    cancelButton->setAccessibilityIdentifier("cancelButton");
    cancelButton->setTitleColor(zm_rgbByHexString("3290F6"), UIControlState::Normal);
    std::weak_ptr<RoomSearchViewController> weak = self();
    cancelButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->cancelButtonClick();
        },
        UIControlEventTouchUpInside);
    root->addSubview(cancelButton);
    const double tableTop = top + kBarHeight;
    tableView = make<UITableView>(CGRectMake(0, tableTop, bounds.size.width, bounds.size.height - tableTop),
                                  UITableViewStyle::Grouped);
    tableView->setAccessibilityIdentifier("tableView");
    tableView->setBackgroundColor(UIColor::clearColor());
    root->addSubview(tableView);
    noResultLabel = make<UILabel>();
    noResultLabel->setFrame(CGRectMake(0, tableTop + 40, bounds.size.width, 30));
    noResultLabel->setAccessibilityIdentifier("noResultLabel");
    noResultLabel->setTextAlignment(NSTextAlignment::Center);
    noResultLabel->setTextColor(zm_rgbByHexString("ADB0B5"));
    root->addSubview(noResultLabel);
}

void RoomSearchViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    BuildScene();
    auto me = self();
    tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    tableView->registerCell(kSearchJoinIdentifier, [](const std::string&) -> UITableViewCellRef {
        auto cell = make<RoomListCell>(std::string(kSearchJoinIdentifier));
        cell->awakeFromNib();
        return cell;
    });
    tableView->registerCell(RoomListCreateCell::kReuseIdentifier, [](const std::string&) -> UITableViewCellRef {
        return RoomListCreateCell::makeFromStoryboard();
    });
    searchBar->setDelegate(std::static_pointer_cast<UISearchBarDelegate>(me));

    view()->setBackgroundColor(UIColor::whiteColor());
    view()->sendSubviewToBack(backView.get());
    backView->setBackgroundColor(zm_rgbByHexString("F3F5F8"));
    noResultLabel->setHidden(true);
    noResultLabel->setText(SearchText("noSearchResults"));
    searchBar->becomeFirstResponder();
    searchBar->setPlaceholder(SearchText("search"));
    cancelButton->setTitle(SearchText("cancelCall"), UIControlState::Normal);
    std::weak_ptr<RoomSearchViewController> weak = me;
    auto tap = make<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto s = weak.lock()) s->hideKeyboard();
    });
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
}

void RoomSearchViewController::viewWillAppear(bool animated) {
    // The bar stays hidden while this screen is on top.
    setShouldNavigationBarHidden(true);
    ParentViewController::viewWillAppear(animated);
    UINavigationController* nav = navigationController();
    m_navigation.reset();
    if (!nav) return;
    m_navigation = std::static_pointer_cast<UINavigationController>(nav->shared_from_this());
    nav->setNavigationBarHidden(true, animated);
}

void RoomSearchViewController::viewWillDisappear(bool animated) {
    ParentViewController::viewWillDisappear(animated);
    // Back for whatever screen is shown next (another search screen keeps it hidden). The
    // stack this screen was shown in: a pop has already taken it out.
    std::shared_ptr<UINavigationController> nav = m_navigation.lock();
    m_navigation.reset();
    if (!nav) return;
    UIViewController* next = nav->topViewController();
    if (!next || next == this || dynamic_cast<RoomSearchViewController*>(next)) return;
    nav->setNavigationBarHidden(false, animated);
}

void RoomSearchViewController::hideKeyboard() {
    if (searchBar->isFirstResponder()) searchBar->resignFirstResponder();
}

void RoomSearchViewController::cancelButtonClick() {
    if (UINavigationController* nav = navigationController()) nav->popViewController(true);
}

void RoomSearchViewController::filterRoomList(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        m_searching = false;
        return;
    }
    RoomListViewModel::Items kept;
    if (viewModel)
        for (const auto& item : viewModel->dataSource())
            if (item && RoomListViewModel::nameContains(item->name(), *text)) kept.push_back(item);
    m_searching = true;
    m_results = std::move(kept);
    noResultLabel->setHidden(!m_results.empty());
}

// ---- search bar ----

bool RoomSearchViewController::shouldChangeTextInRange(UISearchBar&, Utf16Range, const std::string&) {
    tableView->setUserInteractionEnabled(false);
    return true;
}

void RoomSearchViewController::textDidChange(UISearchBar&, const std::string& text) {
    tableView->setUserInteractionEnabled(true);
    filterRoomList(text);
    tableView->reloadData();
}

void RoomSearchViewController::searchBarTextDidBeginEditing(UISearchBar& bar) {
    bar.setShowsCancelButton(false);
    tableView->setContentOffset(CGPointMake(0, 0), true);
}

void RoomSearchViewController::searchBarSearchButtonClicked(UISearchBar& bar) {
    bar.resignFirstResponder();
    tableView->setUserInteractionEnabled(true);
}

void RoomSearchViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    bar.setText("");
    bar.setShowsCancelButton(false);
    bar.resignFirstResponder();
    tableView->setUserInteractionEnabled(true);
}

void RoomSearchViewController::scrollViewDidScroll(UIScrollView&) { hideKeyboard(); }

// ---- table ----

long RoomSearchViewController::numberOfSections(UITableView&) {
    return m_searching ? static_cast<long>(m_results.size()) : 0;
}

long RoomSearchViewController::numberOfRowsInSection(UITableView&, long) { return 1; }

UITableViewCellRef RoomSearchViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    if (!InResults(ip.section, m_results)) {
        if (auto cell = t.dequeueReusableCellWithIdentifier(kEmptyCellId)) return cell;
        return make<UITableViewCell>(UITableViewCellStyle::Default, kEmptyCellId);
    }
    const bool joinable = !viewModel || viewModel->roomType == 0;
    auto cell = std::dynamic_pointer_cast<RoomListCell>(
        t.dequeueReusableCellWithIdentifier(joinable ? kSearchJoinIdentifier : RoomListCreateCell::kReuseIdentifier, ip));
    if (!cell) return make<UITableViewCell>(UITableViewCellStyle::Default, kEmptyCellId);
    if (m_searching) {
        cell->bindViewModel(m_results[ip.section]);
        cell->setDelegate(std::static_pointer_cast<RoomListCellDelegate>(self()));
    }
    return cell;
}

std::optional<double> RoomSearchViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath) { return kRowHeight; }
std::optional<double> RoomSearchViewController::heightForHeaderInSection(UITableView&, long) { return kHeaderHeight; }
std::optional<double> RoomSearchViewController::heightForFooterInSection(UITableView&, long) { return kFooterHeight; }

void RoomSearchViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    hideKeyboard();
    if (!InResults(ip.section, m_results) || !m_results[ip.section]) return;
    std::shared_ptr<TagRoomInfoObj> room = m_results[ip.section]->roomInfo();
    t.deselectRowAtIndexPath(ip, true);
    if (!viewModel || !room) return;
    if (NetworkConfigUtils::isWWEnterWithWWAN()) {
        // The same warning as the other lists, then the join.
        std::weak_ptr<RoomListViewModel> weak = viewModel;
        ZMMeetingListViewController::showTrafficHint(*this, [weak, room] {
            if (auto vm = weak.lock()) vm->joinMeetingCommand()->execute(room);
        });
        return;
    }
    viewModel->joinMeetingCommand()->execute(room);
}

// ---- cells ----

void RoomSearchViewController::roomListCell_didClickedJoinMeetingButton(RoomListCell& cell, UIButton&) {
    auto ip = tableView->indexPathForCell(&cell);
    if (ip) didSelectRowAtIndexPath(*tableView, *ip);
}

void RoomSearchViewController::roomListCell_didClickedShareButton(RoomListCell& cell, UIButton&) {
    auto ip = tableView->indexPathForCell(&cell);
    if (!ip || !InResults(ip->section, m_results) || !viewModel) return;
    const auto& all = viewModel->dataSource();
    auto at = std::find(all.begin(), all.end(), m_results[ip->section]);
    if (at == all.end()) return;
    viewModel->shareMeetingCommand()->execute(Value(static_cast<int64_t>(at - all.begin())));
}
