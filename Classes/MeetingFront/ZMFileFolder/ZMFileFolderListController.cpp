#include "Classes/MeetingFront/ZMFileFolder/ZMFileFolderListController.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/ZMFileFolder/ZMFileFolderCell.h"
#include "Classes/MeetingFront/ZMFileFolder/ZMFileShareWebController.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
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

std::function<std::string()>& ListTokenSource() {
    static std::function<std::string()> source;
    return source;
}

ZMFileFolderListController::ShareRequest& InstalledShareRequest() {
    static ZMFileFolderListController::ShareRequest request;
    return request;
}

bool IsWebAddress(const std::string& url) {
    auto starts = [&](const char* prefix) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (url.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!starts("http://") && !starts("https://")) return false;
    // No blanks or control characters: the text is handed to the system as one address.
    return std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

// ---- the shared list ----

ZMRecordFileListScreen::~ZMRecordFileListScreen() = default;

void ZMRecordFileListScreen::setTokenSource(std::function<std::string()> source) { ListTokenSource() = std::move(source); }

std::string ZMRecordFileListScreen::accessToken() {
    const auto& source = ListTokenSource();
    return source ? source() : MeetingManagerAdaptor::instance().getAccountAuthentication();
}

std::string ZMRecordFileListScreen::watchAddress(const tagRecordFileInfoObj& record, const std::string& token) {
    if (!IsWebAddress(record.rescPath)) return std::string();
    return record.rescPath + "?zbToken=" + token + "-" + std::to_string(record.rescId);
}

void ZMRecordFileListScreen::viewDidLoad() {
    ZMMeetingListViewController::viewDidLoad();
    // A route may have given the view model; otherwise the screen makes its own.
    if (!viewModel()) setViewModel(ZMViewModel::create<ZMRecordFileViewModel>());
    setSubviews();
}

void ZMRecordFileListScreen::viewWillAppear(bool animated) {
    ZMMeetingListViewController::viewWillAppear(animated);
    auto vm = viewModel();
    if (!vm) return;
    // A load still running (the screen left and came back) is left to end by itself.
    if (vm->loadFileListCommand()->isExecuting()) return;
    vm->pageCount = 1;
    load();
}

void ZMRecordFileListScreen::setupTable(UITableView& table) {
    table.setBackgroundColor(zm_rgbByHexString("f0f2f6"));
    ZMFileFolderCell::registerOn(table);
    table.setRowHeight(ZMFileFolderCell::kRowHeight);
    table.setSectionFooterHeight(0.01);
    table.setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    table.setShowsVerticalScrollIndicator(false);
    table.setTableFooterView(make<UIView>());
    auto self = std::static_pointer_cast<ZMRecordFileListScreen>(shared_from_this());
    table.setDataSource(std::static_pointer_cast<UITableViewDataSource>(self));
    table.setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    std::weak_ptr<ZMRecordFileListScreen> weak = self;
    // A pull while a load runs changes no paging state: that load's answer is merged by the
    // page number it was asked with, and its completion brings the controls up to date.
    auto header = RefreshHeader::headerWithRefreshingBlock([weak] {
        auto s = weak.lock();
        if (!s || !s->viewModel()) return;
        if (s->viewModel()->loadFileListCommand()->isExecuting()) {
            if (auto h = RefreshHeader::of(*s->listTable())) h->endRefreshing();
            return;
        }
        s->viewModel()->pageCount = 1;
        s->load();
    });
    header->lastUpdatedTimeLabel()->setHidden(true);
    auto footer = RefreshAutoFooter::footerWithRefreshingBlock([weak] {
        auto s = weak.lock();
        if (!s || !s->viewModel()) return;
        if (s->viewModel()->loadFileListCommand()->isExecuting()) {
            if (auto f = RefreshAutoFooter::of(*s->listTable())) f->endRefreshing();
            return;
        }
        s->viewModel()->pageCount += 1;
        s->load(true);
    });
    std::shared_ptr<UIScrollView> scroll = std::static_pointer_cast<UIScrollView>(table.shared_from_this());
    RefreshHeader::attach(scroll, header);
    RefreshAutoFooter::attach(scroll, footer);
    setRefreshStateTitle(table);
}

void ZMRecordFileListScreen::setSubviews() {}

void ZMRecordFileListScreen::setRefreshStateTitle(UITableView& table) {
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

void ZMRecordFileListScreen::load(bool reloadFirst) {
    auto vm = viewModel();
    if (!vm) return;
    std::weak_ptr<ZMRecordFileListScreen> weak = weakAs<ZMRecordFileListScreen>();
    auto done = [weak, reloadFirst] {
        auto s = weak.lock();
        if (!s) return;
        if (reloadFirst && s->listTable()) s->listTable()->reloadData();
        s->loadFileListCompleted();
    };
    // A load asked while one runs starts nothing (its signal fails at once): the running
    // load's completion brings the controls up to date.
    vm->loadFileListCommand()->execute(listKind()).subscribe(nullptr, nullptr, done);
}

void ZMRecordFileListScreen::loadFileListCompleted() {
    UITableView* table = listTable();
    auto vm = viewModel();
    if (!table || !vm) return;
    table->reloadData();
    handleRefresh();
    auto footer = RefreshAutoFooter::of(*table);
    if (!vm->dataSource().empty()) {
        table->setTableFooterView(make<UIView>());
        if (footer) footer->setHidden(false);
    } else {
        table->setTableFooterView(noDataView());
        if (footer) footer->setHidden(true);
    }
}

void ZMRecordFileListScreen::handleRefresh() {
    UITableView* table = listTable();
    auto vm = viewModel();
    if (!table || !vm) return;
    auto header = RefreshHeader::of(*table);
    auto footer = RefreshAutoFooter::of(*table);
    if (vm->pageCount == 1) {
        if (header) {
            header->endRefreshing();
            header->setTitle(Text("pull2update"), RefreshState::Idle);
        }
        if (footer) footer->setTitle(Text("pull2load"), RefreshState::Idle);
    } else if (vm->isReloadAll) {
        if (!footer) return;
        footer->setTitle(Text("nomore"), RefreshState::NoMoreData);
        footer->endRefreshingWithNoMoreData();
        // Only the footer is touched: it may outlive the screen that scheduled this.
        std::weak_ptr<RefreshAutoFooter> weakFooter = footer;
        DispatchQueue::main().after(kNoMoreResetMs, [weakFooter] {
            auto f = weakFooter.lock();
            if (!f) return;
            f->setTitle("", RefreshState::Idle);
            f->resetNoMoreData();
        });
    } else if (footer) {
        footer->endRefreshing();
    }
}

void ZMRecordFileListScreen::popSheetView(long row) {
    auto vm = viewModel();
    if (!vm || row < 0 || static_cast<size_t>(row) >= vm->dataSource().size()) return;
    std::shared_ptr<tagRecordFileInfoObj> record = vm->dataSource()[static_cast<size_t>(row)];
    auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<ZMRecordFileListScreen> weak = weakAs<ZMRecordFileListScreen>();
    sheet->addAction(UIAlertAction::actionWithTitle(Text("sheetFileWatch"), UIAlertActionStyle::Default,
                                                    [weak, record](UIAlertAction&) {
                                                        if (auto s = weak.lock()) s->go2FileWatchWeb(record);
                                                    }));
    addShareAction(*sheet, record);
    sheet->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel,
                                                    [](UIAlertAction&) { debugPrint("file sheet cancelled"); }));
    if (UIDevice::currentDevice().userInterfaceIdiom() != UIUserInterfaceIdiom::Phone) {
        if (UIPopoverPresentationController* popover = sheet->popoverPresentationController()) {
            const CGRect screen = UIScreen::mainScreen().bounds();
            popover->setSourceView(view()->ref());
            popover->setSourceRect(CGRectMake(screen.size.width / 2, screen.size.height / 2, 1, 1));
        }
    }
    m_sheet = sheet;
    presentViewController(sheet, true);
}

void ZMRecordFileListScreen::go2FileWatchWeb(const std::shared_ptr<tagRecordFileInfoObj>& record) {
    if (!record) return;
    const std::string address = watchAddress(*record, accessToken());
    if (address.empty()) {
        debugPrint("file watch: the record's path is no web address");
        return;
    }
    UIApplication::sharedApplication().openURL(address);
}

UIViewRef ZMRecordFileListScreen::noDataView() {
    const CGRect screen = UIScreen::mainScreen().bounds();
    const double height = std::max(0.0, noDataHeight(view()->bounds().size.height));
    auto v = make<UIView>();
    v->setAccessibilityIdentifier("noDataView");
    v->setFrame(CGRectMake(0, 0, screen.size.width, height));
    auto image = make<UIImageView>();
    image->setAccessibilityIdentifier("noDataImage");
    image->setImage(UIImage::imageNamed("icon_file_empty"));
    const double centreY = height / 2 - 30;
    image->setFrame(CGRectMake((screen.size.width - 150) / 2, centreY - 75, 150, 150));
    v->addSubview(image);
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier("noDataLabel");
    label->setTextAlignment(NSTextAlignment::Center);
    label->setText(Text("recordFileEmpty"));
    label->setTextColor(zm_rgbByHexString("adb0b5"));
    label->setFont(UIFont::systemFontOfSize(13));
    const CGSize size = label->intrinsicContentSize();
    label->setFrame(CGRectMake(15, centreY + 75, std::max(0.0, screen.size.width - 30), size.height));
    v->addSubview(label);
    return v;
}

long ZMRecordFileListScreen::numberOfRowsInSection(UITableView&, long) {
    auto vm = viewModel();
    return vm ? static_cast<long>(vm->dataSource().size()) : 0;
}

UITableViewCellRef ZMRecordFileListScreen::cellForRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ZMFileFolderCell>(t.dequeueReusableCellWithIdentifier(ZMFileFolderCell::kReuseIdentifier, ip));
    if (!cell) cell = ZMFileFolderCell::fromNib();
    auto vm = viewModel();
    const bool inside = vm && ip.row >= 0 && static_cast<size_t>(ip.row) < vm->dataSource().size();
    cell->setRecordFileInfo(inside ? vm->dataSource()[static_cast<size_t>(ip.row)].get() : nullptr);
    return cell;
}

std::optional<double> ZMRecordFileListScreen::heightForRowAtIndexPath(UITableView&, NSIndexPath) {
    return ZMFileFolderCell::kRowHeight;
}

std::optional<double> ZMRecordFileListScreen::heightForFooterInSection(UITableView&, long) { return 0.01; }

void ZMRecordFileListScreen::didSelectRowAtIndexPath(UITableView& t, NSIndexPath ip) {
    t.deselectRowAtIndexPath(ip, true);
    popSheetView(ip.row);
}

// ---- the shared files ----

void ZMShareFileListController::setSubviews() {
    // The resource's view: the table over the whole screen.
    auto table = make<UITableView>();
    table->setAccessibilityIdentifier("tableView");
    table->setFrame(view()->bounds());
    view()->addSubview(table);
    tableView = table;
    setupTable(*table);
}

void ZMShareFileListController::viewDidLayoutSubviews() {
    ZMRecordFileListScreen::viewDidLayoutSubviews();
    const CGFloat top = ContentTop(*this);
    const CGRect b = view()->bounds();
    if (auto table = tableView.lock())
        table->setFrame(CGRectMake(0, top, b.size.width, std::max<CGFloat>(0, b.size.height - top)));
}

std::optional<double> ZMShareFileListController::heightForHeaderInSection(UITableView&, long) { return std::nullopt; }

// ---- the own files ----

void ZMFileFolderListController::registerClasses() {
    ClassRegistry& classes = ClassRegistry::shared();
    if (!classes.has(kClassName)) classes.add<ZMFileFolderListController>(kClassName);
    if (!classes.has(ZMShareFileListController::kClassName))
        classes.add<ZMShareFileListController>(ZMShareFileListController::kClassName);
    if (!classes.has("ZMRecordFileViewModel")) classes.add<ZMRecordFileViewModel>("ZMRecordFileViewModel");
    ZMFileShareWebController::registerClasses();
    UIStoryboard::registerBuilder(kStoryboardName, kIdentifier, [] { return make<ZMFileFolderListController>(); });
}

void ZMFileFolderListController::setShareRequest(ShareRequest request) { InstalledShareRequest() = std::move(request); }

void ZMFileFolderListController::setSubviews() {
    // The resource's views: the header area and the table under it.
    auto header = make<UIView>();
    header->setAccessibilityIdentifier("headerView");
    view()->addSubview(header);
    headerView = header;
    auto table = make<UITableView>();
    table->setAccessibilityIdentifier("fileFolderTableView");
    view()->addSubview(table);
    fileFolderTableView = table;
    setupTable(*table);

    auto line = make<UIView>();
    line->setAccessibilityIdentifier("headerLine");
    line->setBackgroundColor(zm_rgbByHexString("ecedee"));
    header->addSubview(line);
    auto row = make<UIView>();
    row->setAccessibilityIdentifier("shareFileFolderRow");
    row->setBackgroundColor(UIColor::whiteColor());
    header->addSubview(row);
    addTapGesture(row, "go2ShareFileListVC");
    auto label = make<UILabel>();
    label->setAccessibilityIdentifier("shareFileFolderLabel");
    label->setFont(UIFont::systemFontOfSize(16));
    label->setText(Text("shareFileFolder"));
    row->addSubview(label);
    auto arrow = make<UIImageView>();
    arrow->setAccessibilityIdentifier("shareFileFolderArrow");
    arrow->setImage(UIImage::imageNamed("IndicatorArrow"));
    row->addSubview(arrow);
}

void ZMFileFolderListController::viewDidLayoutSubviews() {
    ZMRecordFileListScreen::viewDidLayoutSubviews();
    auto header = headerView.lock();
    auto table = fileFolderTableView.lock();
    if (!header || !table) return;
    const CGRect b = view()->bounds();
    // Below the top bars, when the screen shows them.
    const CGFloat top = ContentTop(*this);
    header->setFrame(CGRectMake(0, top, b.size.width, kHeaderHeight));
    table->setFrame(CGRectMake(0, top + kHeaderHeight, b.size.width, std::max<CGFloat>(0, b.size.height - top - kHeaderHeight)));
    const auto& parts = header->subviews();
    if (parts.size() < 2) return;
    parts[0]->setFrame(CGRectMake(0, 0, b.size.width, 1));
    UIView& row = *parts[1];
    row.setFrame(CGRectMake(0, 1, b.size.width, kHeaderHeight - 1));
    if (row.subviews().size() < 2) return;
    UIView& label = *row.subviews()[0];
    const CGSize size = label.intrinsicContentSize();
    const CGFloat rowHeight = kHeaderHeight - 1;
    label.setFrame(CGRectMake(16, (rowHeight - size.height) / 2, size.width, size.height));
    row.subviews()[1]->setFrame(CGRectMake(b.size.width - 15 - 6, (rowHeight - 10) / 2, 6, 10));
}

std::optional<double> ZMFileFolderListController::heightForHeaderInSection(UITableView&, long) { return 0.01; }

void ZMFileFolderListController::addTapGesture(const std::shared_ptr<UIView>& target, const std::string& method) {
    if (!target || method.empty()) return;
    using Action = void (ZMFileFolderListController::*)();
    static const std::pair<const char*, Action> kActions[] = {
        {"go2ShareFileListVC", &ZMFileFolderListController::go2ShareFileListVC},
    };
    Action action = nullptr;
    for (const auto& entry : kActions)
        if (method == entry.first) action = entry.second;
    if (!action) {
        ConsoleWrite("ZMFileFolderListController: no operation named " + method);
        return;
    }
    target->setUserInteractionEnabled(true);
    std::weak_ptr<ZMFileFolderListController> weak = weakAs<ZMFileFolderListController>();
    target->addGestureRecognizer(make<UITapGestureRecognizer>([weak, action](UIGestureRecognizer&) {
        if (auto s = weak.lock()) ((*s).*action)();
    }));
}

void ZMFileFolderListController::addShareAction(UIAlertController& sheet, const std::shared_ptr<tagRecordFileInfoObj>& record) {
    std::weak_ptr<ZMFileFolderListController> weak = weakAs<ZMFileFolderListController>();
    sheet.addAction(UIAlertAction::actionWithTitle(Text("sheetFileShare"), UIAlertActionStyle::Default,
                                                   [weak, record](UIAlertAction&) {
                                                       if (auto s = weak.lock()) s->go2FileShareVC(record);
                                                   }));
}

void ZMFileFolderListController::go2FileShareVC(const std::shared_ptr<tagRecordFileInfoObj>& record) {
    if (!record || !navigationController()) return;
    auto page = make<ZMFileShareWebController>();
    Value file = Value::Dict();
    file.set("fileName", Value(record->rescTitle));
    file.set("rescId", Value(record->rescId));
    page->resourceArr = Value(Value::Array{file});
    page->rescIdMArr = {record->rescId};
    std::weak_ptr<ZMFileFolderListController> weak = weakAs<ZMFileFolderListController>();
    std::weak_ptr<ZMFileShareWebController> weakPage = page;
    page->shareFinishedBlock = [weak, weakPage](const std::vector<int64_t>& viewers) {
        auto p = weakPage.lock();
        if (!p) return;
        const std::vector<int64_t> rescIds = p->rescIdMArr;
        auto back = [weak, weakPage](std::shared_ptr<tagRespondInfoObj> answer) {
            auto s = weak.lock();
            if (!s) return;
            // A refused share says why: the server's message, else the network's failure (the
            // page closes all the same).
            if (answer && answer->nCode == 1) s->showTip("FileShareSuccess");
            else s->showTip(answer && answer->nCode != -1 && !answer->strMessage.empty() ? answer->strMessage
                                                                                          : "NetworkFailedMsg");
            // Back one level: the share page, when it is still the one on top.
            UINavigationController* nav = s->navigationController();
            auto page = weakPage.lock();
            if (nav && page && nav->topViewController() == page.get()) nav->popViewController(false);
        };
        const auto userId = static_cast<int32_t>(ZMAppGlobalVariables::shareInstance().loginUserId());
        if (const auto& request = InstalledShareRequest()) {
            request(userId, rescIds, viewers, back);
        } else {
            MeetingFrontManager::instance().ShareRecordFile(
                userId, rescIds, viewers, [back](uint32_t, std::shared_ptr<tagRespondInfoObj> answer) { back(answer); });
        }
    };
    navigationController()->pushViewController(page, true);
}

void ZMFileFolderListController::go2ShareFileListVC() {
    if (!navigationController()) return;
    auto shared = make<ZMShareFileListController>();
    shared->setTitle(Text("shareFileFolder"));
    navigationController()->pushViewController(shared, true);
}
