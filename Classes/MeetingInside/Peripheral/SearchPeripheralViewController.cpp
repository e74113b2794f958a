#include "Classes/MeetingInside/Peripheral/SearchPeripheralViewController.h"

#include "Classes/Base/AppDelegateState.h"
#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/Peripheral/PeripheralInfoViewController.h"
#include "Classes/MeetingInside/Peripheral/PeripheralLayout.h"
#include "Classes/MeetingInside/Peripheral/SearchPeripheralCell.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string SearchText(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

bool AppIsActive() { return AppDelegateFlags::shared()->isAppActived; }

}  // namespace

SearchPeripheralViewController::~SearchPeripheralViewController() {
    m_bindings.dispose();
    debugPrint("++++++++++ SearchPeripheralViewController dealloc ++++++++");
}

std::shared_ptr<SearchPeripheralViewController> SearchPeripheralViewController::self() {
    return std::static_pointer_cast<SearchPeripheralViewController>(UIViewController::shared_from_this());
}

void SearchPeripheralViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    m_isNeedSearch = false;
    setTitle(SearchText("MyDevice"));
    buildViews();
    m_viewModel = ZMViewModel::create<SearchPeripheralViewModel>();
    bind();
    const auto& service = m_viewModel->service();
    if (service->bluetoothState.get() == 1)
        search();
    else
        service->bluetoothState.set(0);  // reported to the binding: the alert
}

void SearchPeripheralViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (m_viewModel) m_viewModel->willAppearSignal().sendNext({});
}

void SearchPeripheralViewController::buildViews() {
    UIView* root = view();
    const UIColor background = UIColor::colorWithRGB24(0xF0F2F6);
    root->setBackgroundColor(background);

    auto back = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("BackArrow"), UIBarButtonItemStyle::Plain);
    std::weak_ptr<SearchPeripheralViewController> weak = self();
    back->action = [weak] {
        if (auto s = weak.lock()) s->backToPreviousController();
    };
    if (!back->image) back->title = SearchText("Back");
    navigationItem().setLeftBarButtonItem(back);

    m_tableView = make<UITableView>(root->bounds(), UITableViewStyle::Grouped);
    m_tableView->setAccessibilityIdentifier("peripheralTable");
    m_tableView->setBackgroundColor(background);
    m_tableView->setRowHeight(70);
    m_tableView->setTableFooterView(make<UIView>());
    m_tableView->setSeparatorInset({0, 0, 0, 0});
    m_tableView->setSeparatorColor(UIColor::colorWithRGB24(0xECEDEE));
    m_tableView->registerClass<SearchPeripheralCell>(SearchPeripheralCell::kReuseIdentifier);
    m_tableView->setDataSource(self());
    m_tableView->setDelegate(self());
    m_tableView->setHidden(true);
    root->addSubview(m_tableView);

    m_searchView = make<UIImageView>(UIImage::imageNamed("PeripheralSearch"));
    m_searchView->setAccessibilityIdentifier("peripheralSearchView");
    m_searchView->setHidden(true);
    root->addSubview(m_searchView);
    m_searchLoadingView = make<UIImageView>(UIImage::imageNamed("SearchLoading"));
    m_searchLoadingView->setAccessibilityIdentifier("peripheralSearchLoading");
    m_searchLoadingView->setHidden(true);
    root->addSubview(m_searchLoadingView);

    m_emptyView = make<UIView>(root->bounds());
    m_emptyView->setAccessibilityIdentifier("peripheralEmptyView");
    m_emptyView->setHidden(true);
    root->addSubview(m_emptyView);
    m_noResultView = make<UIImageView>(UIImage::imageNamed("noSearchResult"));
    m_emptyView->addSubview(m_noResultView);
    m_noResultLabel = make<UILabel>();
    m_noResultLabel->setText(SearchText("NotFoundDevice"));
    m_noResultLabel->setTextColor(UIColor::colorWithRGB24(0xADB0B5));
    m_noResultLabel->setFont(UIFont::systemFontOfSize(12));
    m_noResultLabel->setTextAlignment(NSTextAlignment::Center);
    m_emptyView->addSubview(m_noResultLabel);
    m_refreshButton = make<UIButton>();
    m_refreshButton->setAccessibilityIdentifier("peripheralRefresh");
    m_refreshButton->setTitle(SearchText("DeviceRefresh"));
    m_refreshButton->setTitleColor(UIColor::colorWithRGB24(0x3290F6));
    m_refreshButton->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_emptyView->addSubview(m_refreshButton);
}

void SearchPeripheralViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    const CGRect b = view()->bounds();
    const CGPoint centre{b.size.width / 2, b.size.height / 2};
    const double top = PeripheralContentTop(*this);
    m_tableView->setFrame({{0, top}, {b.size.width, std::max(0.0, b.size.height - top)}});
    m_emptyView->setFrame(b);
    auto sized = [](UIImageView& v, CGSize fallback) {
        const CGSize s = v.image() ? v.image()->size() : fallback;
        return CGSize{s.width > 0 ? s.width : fallback.width, s.height > 0 ? s.height : fallback.height};
    };
    const CGSize search = sized(*m_searchView, {120, 120});
    m_searchView->setFrame({{centre.x - search.width / 2, centre.y - search.height / 2}, search});
    const CGSize ring = sized(*m_searchLoadingView, {120, 120});
    m_searchLoadingView->setBounds({{0, 0}, ring});
    m_searchLoadingView->setCenter(centre);
    const CGSize none = sized(*m_noResultView, {100, 100});
    m_noResultView->setFrame({{centre.x - none.width / 2, centre.y - 60 - none.height / 2}, none});
    const double labelTop = centre.y - 60 + none.height / 2 + 4;
    m_noResultLabel->setFrame({{0, labelTop}, {b.size.width, 17}});
    m_refreshButton->setFrame({{centre.x - 45, labelTop + 17 + 15}, {90, 36}});
}

void SearchPeripheralViewController::bind() {
    std::weak_ptr<SearchPeripheralViewController> weak = self();
    const auto& service = m_viewModel->service();

    m_bindings.add(service->bluetoothState.signal().skip(1).subscribe([weak](const int64_t& state) {
        auto s = weak.lock();
        if (!s) return;
        if (state == 2) {
            UINavigationController* nav = s->navigationController();
            if (!nav) return;
            const std::vector<UIViewControllerRef> stack = nav->viewControllers();
            for (const auto& vc : stack) {
                if (vc && ClassRegistry::shared().nameOf(*vc) == kSettingsScreenName) nav->popToViewController(vc.get(), true);
            }
        } else if (state == 1) {
            if (AppIsActive()) {
                s->search();
                s->dismissAlert();
            } else {
                s->m_isNeedSearch = true;
            }
        } else if (state == 0) {
            s->showBluetoothAlert();
        }
    }));
    m_bindings.add(service->errorSignal.signal().subscribe([weak](const std::string& text) {
        if (auto s = weak.lock()) ZMAppHUD::showHUDAddTo(s->view(), text);
    }));
    if (auto command = service->searchDeviceCommand()) {
        m_bindings.add(command->executing().skip(1).subscribe([weak](const bool& executing) {
            auto s = weak.lock();
            if (!s) return;
            if (executing) {
                s->m_emptyView->setHidden(true);
                s->m_searchLoadingView->setHidden(false);
                s->m_searchView->setHidden(false);
                s->startAnimation();
            } else {
                s->m_searchLoadingView->setHidden(true);
                s->m_searchView->setHidden(true);
                s->stopAnimation();
                if (s->m_viewModel->dataSource().empty()) s->m_emptyView->setHidden(false);
            }
        }));
    }
    m_bindings.add(m_viewModel->reloadDataSignal.signal().subscribe([weak](const rx::Unit&) {
        auto s = weak.lock();
        if (!s) return;
        if (!s->m_viewModel->dataSource().empty()) {
            s->m_emptyView->setHidden(true);  // a shown list is never covered
            s->m_tableView->setHidden(false);
            s->m_tableView->reloadData();
        } else {
            s->m_emptyView->setHidden(false);
        }
    }));
    m_refreshButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->search();
        },
        UIControlEventTouchUpInside);
    if (AppDelegateState* app = AppDelegateState::shared()) {
        m_bindings.add(app->signalActive().signal().skip(1).subscribe([weak](const bool& active) {
            auto s = weak.lock();
            if (!s || !active) return;
            if (!s->m_searchLoadingView->isHidden()) s->startAnimation();
            if (s->m_isNeedSearch && s->m_tableView->isHidden()) {
                s->search();
                s->dismissAlert();
            }
            s->m_isNeedSearch = false;
        }));
    }
}

void SearchPeripheralViewController::search() {
    if (auto command = m_viewModel->service()->searchDeviceCommand()) command->execute({});
}

void SearchPeripheralViewController::showBluetoothAlert() {
    // Asked already (the screen's own start and the Bluetooth manager's first report both say
    // off): a second alert would be refused while the first comes up, and the first would then
    // stay once Bluetooth is on.
    if (m_alert && m_alert->presentingViewController()) return;
    auto alert = UIAlertController::alertControllerWithTitle("", SearchText("BluetoothNotTurnedOn"), UIAlertControllerStyle::Alert);
    std::weak_ptr<SearchPeripheralViewController> weak = self();
    alert->addAction(UIAlertAction::actionWithTitle(SearchText("Cancel"), UIAlertActionStyle::Cancel, [weak](UIAlertAction&) {
        auto s = weak.lock();
        if (s && s->navigationController()) s->navigationController()->popViewController(true);
    }));
    alert->addAction(UIAlertAction::actionWithTitle(SearchText("go to settings"), UIAlertActionStyle::Default,
                                                    [](UIAlertAction&) { UIApplication::sharedApplication().openURL(kOpenSettingsURL); }));
    m_alert = alert;
    m_alertComingUp = true;
    m_dismissAlertWhenUp = false;
    presentViewController(alert, true, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->m_alertComingUp = false;
        if (s->m_dismissAlertWhenUp) {
            s->m_dismissAlertWhenUp = false;
            s->dismissAlert();
        }
    });
}

void SearchPeripheralViewController::dismissAlert() {
    if (!m_alert) return;
    // An alert still coming up cannot be dismissed yet: it goes once it is up.
    if (m_alertComingUp && m_alert->presentingViewController()) {
        m_dismissAlertWhenUp = true;
        return;
    }
    if (m_alert->presentingViewController()) m_alert->dismissViewController(false);
    m_alert.reset();
    m_alertComingUp = false;
}

void SearchPeripheralViewController::startAnimation() {
    m_isSearch = true;
    m_searchLoadingView->layer()->addAnimation(PeripheralRotationAnimation(), kRotationKey);
}

void SearchPeripheralViewController::stopAnimation() {
    m_isSearch = false;
    m_searchLoadingView->layer()->removeAnimationForKey(kRotationKey);
}

void SearchPeripheralViewController::backToPreviousController() {
    if (m_isSearch) {
        m_viewModel->service()->stopSearchSignal.sendNext({});
        m_viewModel->service()->stopScanDevice();
        stopAnimation();
    }
    if (UINavigationController* nav = navigationController()) nav->popViewController(true);
}

long SearchPeripheralViewController::numberOfRowsInSection(UITableView&, long) {
    return m_viewModel ? static_cast<long>(m_viewModel->dataSource().size()) : 0;
}

UITableViewCellRef SearchPeripheralViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    UITableViewCellRef cell = t.dequeueReusableCellWithIdentifier(SearchPeripheralCell::kReuseIdentifier, indexPath);
    auto row = std::dynamic_pointer_cast<SearchPeripheralCell>(cell);
    const auto& rows = m_viewModel->dataSource();
    if (row && indexPath.row >= 0 && static_cast<size_t>(indexPath.row) < rows.size())
        row->bindViewModel(rows[static_cast<size_t>(indexPath.row)]);
    return cell;
}

std::optional<CGFloat> SearchPeripheralViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath) { return 70; }

std::optional<CGFloat> SearchPeripheralViewController::heightForHeaderInSection(UITableView&, long) { return 40; }

std::optional<CGFloat> SearchPeripheralViewController::heightForFooterInSection(UITableView&, long) { return 0.01; }

UIViewRef SearchPeripheralViewController::viewForHeaderInSection(UITableView& t, long) {
    auto header = make<UIView>(CGRect{{0, 0}, {t.bounds().size.width, 40}});
    auto label = make<UILabel>(CGRect{{15, 10}, {t.bounds().size.width - 30, 26}});
    label->setTextColor(UIColor::colorWithRGB24(0xADB0B5));
    label->setFont(UIFont::systemFontOfSize(13));
    label->setText(SearchText("PairedDevice"));
    header->addSubview(label);
    return header;
}

void SearchPeripheralViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    const auto& service = m_viewModel->service();
    const auto& rows = m_viewModel->dataSource();
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= service->devices().size() ||
        static_cast<size_t>(indexPath.row) >= rows.size())
        return;
    const int64_t state = rows[static_cast<size_t>(indexPath.row)]->connectState.get();
    if (state == 0) {
        service->connectDevice(indexPath.row);
    } else if (state == 2) {
        if (UINavigationController* nav = navigationController())
            nav->pushViewController(make<PeripheralInfoViewController>(), true);
    }
}
