#include "Classes/MeetingInside/PhoneCall/PhoneCallViewController.h"

#include <algorithm>
#include <cmath>

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallCommon.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallContactViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallMutiCallViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallSearch.h"
#include "Classes/Utils/CustomUI/CustomSearchBar.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/MainLoop.h"
#include "platform/quartz/Animation.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using phonecall::Text;

// ---- the sync overlay ----

void PhoneCallSyncViewController::loadView() {
    auto root = make<UIView>();
    root->setAccessibilityIdentifier("phoneCallSyncOverlay");
    root->setBackgroundColor(UIColor(0, 0, 0, 0.5));
    m_coverView = make<UIImageView>(UIImage::imageNamed("synchronous_bg"));
    root->addSubview(m_coverView);
    m_loadingView = make<UIImageView>(UIImage::imageNamed("synchronous_icon"));
    m_coverView->addSubview(m_loadingView);
    m_loadingLabel = make<UILabel>();
    m_loadingLabel->setTextColor(UIColor::whiteColor());
    m_loadingLabel->setFont(UIFont::systemFontOfSize(16));
    m_loadingLabel->setTextAlignment(NSTextAlignment::Center);
    m_loadingLabel->setText(Text("phoneCellSyncLocalMessage"));
    m_coverView->addSubview(m_loadingLabel);
    setView(root);
}

bool PhoneCallSyncViewController::isShowing() const {
    return isViewLoaded() && const_cast<PhoneCallSyncViewController*>(this)->view()->superview() != nullptr;
}

void PhoneCallSyncViewController::showFromViewController(UIViewController& vc) {
    if (isShowing()) {
        stopLoading();
        startLoading();
        return;
    }
    UIView* over = vc.view();
    view()->setFrame(over->bounds());
    view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    over->addSubview(viewRef());
    const CGRect b = view()->bounds();
    m_coverView->setFrame(CGRectMake((b.size.width - 240) / 2, (b.size.height - 240) / 2, 240, 240));
    m_loadingView->setFrame(CGRectMake((240 - 70) / 2.0, 70, 70, 70));
    m_loadingLabel->setFrame(CGRectMake(0, 240 - 42 - 20, 240, 20));
    view()->layoutIfNeeded();
    startLoading();
}

void PhoneCallSyncViewController::dismiss() {
    if (!isViewLoaded()) return;
    stopLoading();
    view()->removeFromSuperview();
}

void PhoneCallSyncViewController::startLoading() {
    if (!m_loadingView) return;
    auto rotation = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    rotation->toValue = AnimValue(static_cast<double>(static_cast<float>(M_PI * 2.0)));
    rotation->duration = 1;
    rotation->repeatCount = std::ldexp(1.0, 64);  // without end
    m_loadingView->layer()->addAnimation(rotation, kRotationKey);
}

void PhoneCallSyncViewController::stopLoading() {
    if (m_loadingView) m_loadingView->layer()->removeAllAnimations();
}

// ---- the row ----

PhoneCallCell::PhoneCallCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UITableViewCell(style, std::move(reuseIdentifier)) {
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    m_nameLabel = make<UILabel>();
    m_nameLabel->setFont(UIFont::systemFontOfSize(16));
    contentView()->addSubview(m_nameLabel);
    m_phoneLabel = make<UILabel>();
    m_phoneLabel->setFont(UIFont::systemFontOfSize(15));
    m_phoneLabel->setTextColor(phonecall::kLightGray);
    m_phoneLabel->setTextAlignment(NSTextAlignment::Right);
    contentView()->addSubview(m_phoneLabel);
}

void PhoneCallCell::setModel(const PhoneCallModel& model) {
    m_nameLabel->setText(model.name);
    m_phoneLabel->setText(model.phoneNumber);
    setNeedsLayout();
}

void PhoneCallCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGSize number = m_phoneLabel->sizeThatFits(CGSize{b.size.width, b.size.height});
    const double numberWidth = std::min(number.width, std::max(0.0, b.size.width - 30));
    m_phoneLabel->setFrame(CGRectMake(b.size.width - 15 - numberWidth, 0, numberWidth, b.size.height));
    m_nameLabel->setFrame(CGRectMake(15, 0, std::max(0.0, m_phoneLabel->frame().origin.x - 5 - 15), b.size.height));
}

// ---- the list ----

PhoneCallViewController::~PhoneCallViewController() {
    m_subscriptions.dispose();
    m_activeToken.reset();
    if (m_viewModel) m_viewModel->cancelAllFetch();
}

std::shared_ptr<PhoneCallViewController> PhoneCallViewController::self() {
    return std::static_pointer_cast<PhoneCallViewController>(UIViewController::shared_from_this());
}

void PhoneCallViewController::viewDidLoad() {
    ParentViewController::viewDidLoad();
    setTitle(Text("phoneCallMeeting"));
    view()->setBackgroundColor(ZMCustomSearchBar::kGroupedBackgroundColor);
    auto me = self();
    std::weak_ptr<PhoneCallViewController> weak = me;
    auto more = std::make_shared<UIBarButtonItem>(UIImage::imageNamed("more_icon"), UIBarButtonItemStyle::Plain, [weak] {
        if (auto s = weak.lock()) s->more();
    });
    more->accessibilityIdentifier = "phoneCallMore";
    navigationItem().setRightBarButtonItem(more);

    m_syncVC = make<PhoneCallSyncViewController>();
    m_viewModel = m_factory ? m_factory() : PhoneCallViewModel::create();

    m_searchBar = phonecall::SearchBar(std::static_pointer_cast<UISearchBarDelegate>(me));
    view()->addSubview(m_searchBar);

    // The import row.
    auto header = make<UIButton>();
    header->setAccessibilityIdentifier("phoneCallSyncRow");
    header->setBackgroundColor(UIColor::whiteColor());
    auto icon = make<UIImageView>(UIImage::imageNamed("synchronous_phonebook"));
    icon->setFrame(CGRectMake(8, 4, 40, 40));
    icon->setUserInteractionEnabled(false);
    header->addSubview(icon);
    auto label = make<UILabel>();
    label->setText(Text("phoneCallSyncLocal"));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setFrame(CGRectMake(48, 0, 300, 48));
    label->setUserInteractionEnabled(false);
    header->addSubview(label);
    header->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->syncLocal();
        },
        UIControlEventTouchUpInside);
    m_headerView = header;
    view()->addSubview(m_headerView);

    m_tableView = make<UITableView>(CGRectZero, UITableViewStyle::Grouped);
    m_tableView->setAccessibilityIdentifier("phoneCallTable");
    m_tableView->setSeparatorInset(UIEdgeInsets{});
    m_tableView->registerClass<PhoneCallCell>("PhoneCallCell");
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    view()->addSubview(m_tableView);

    // Each result is handled 0.2 s after it reached the main thread, in the order they came.
    m_subscriptions.add(m_viewModel->signalNeedReloadContact().deliverOnMainThread().subscribe(
        [weak](const PhoneCallViewModel::ReloadResult& result) {
            MainLoop::Main().PostDelayed(kResultDelayMs, [weak, result] {
                if (auto s = weak.lock()) s->handleResult(result);
            });
        }));
    m_subscriptions.add(m_viewModel->signalFetchContact().deliverOnMainThread().subscribe([weak](const rx::Unit&) {
        auto s = weak.lock();
        if (s && s->m_syncVC) s->m_syncVC->showFromViewController(*s);
    }));
    m_activeToken = NotificationCenter::defaultCenter().addObserver(
        UIApplicationDidBecomeActiveNotification, nullptr, DispatchQueue::main(), [weak](const Notification&) {
            auto s = weak.lock();
            // The system stops the spinner in the background.
            if (s && s->m_syncVC && s->m_syncVC->isShowing()) s->m_syncVC->showFromViewController(*s);
        });
}

void PhoneCallViewController::viewWillAppear(bool animated) {
    ParentViewController::viewWillAppear(animated);
    if (m_notFirstTimeEnter) return;
    m_notFirstTimeEnter = true;
    m_viewModel->getContacts();
}

void PhoneCallViewController::viewWillLayoutSubviews() {
    ParentViewController::viewWillLayoutSubviews();
    if (!m_tableView) return;
    const CGRect b = view()->bounds();
    const UIEdgeInsets safe = view()->safeAreaInsets();
    const double top = phonecall::TopLayoutGuide(*this);
    m_searchBar->setFrame(CGRectMake(0, top - 1, b.size.width, 60));
    m_headerView->setFrame(CGRectMake(0, top + 58, b.size.width, 48));
    if (!m_headerView->subviews().empty()) m_headerView->subviews()[0]->setFrame(CGRectMake(8 + safe.left, 4, 40, 40));
    if (m_headerView->subviews().size() > 1) m_headerView->subviews()[1]->setFrame(CGRectMake(48 + safe.left, 0, b.size.width - 48 - safe.left, 48));
    const double tableTop = top + 58 + 48;
    m_tableView->setFrame(CGRectMake(0, tableTop, b.size.width, std::max(0.0, b.size.height - tableTop)));
}

void PhoneCallViewController::handleResult(const PhoneCallViewModel::ReloadResult& result) {
    if (result) {
        m_syncVC->dismiss();
        if (result->code() == 0) presentViewController(phonecall::SettingsAlert("phoneCallErrorMessage", "go to settings"), true);
        return;
    }
    reload();
    m_syncVC->dismiss();
}

void PhoneCallViewController::reload() {
    const std::string text = m_searchBar ? m_searchBar->text() : std::string();
    m_dataSource.clear();
    for (const PhoneCallModel& entry : m_viewModel->dataSource())
        if (text.empty() || phonecall::Matches(entry, text)) m_dataSource.push_back(entry);
    if (m_tableView) m_tableView->reloadData();
}

void PhoneCallViewController::more() {
    if (m_syncVC && m_syncVC->isShowing()) return;
    auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyle::ActionSheet);
    std::weak_ptr<PhoneCallViewController> weak = self();
    sheet->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel));
    sheet->addAction(UIAlertAction::actionWithTitle(Text("phoneCallAddContact"), UIAlertActionStyle::Default,
                                                    [weak](UIAlertAction& action) {
                                                        auto s = weak.lock();
                                                        if (!s) return;
                                                        auto editor = make<PhoneCallEditContactViewController>();
                                                        editor->setTitle(action.title());
                                                        editor->setDatabase(&s->m_viewModel->database());
                                                        editor->setContactStore(s->m_viewModel->contactStore());
                                                        s->presentViewController(make<UIBGNavigationController>(editor), true);
                                                    }));
    sheet->addAction(UIAlertAction::actionWithTitle(Text("phoneCallMultiCall"), UIAlertActionStyle::Default,
                                                    [weak](UIAlertAction&) {
                                                        if (auto s = weak.lock()) s->openMultiCall();
                                                    }));
    presentViewController(sheet, true);
}

void PhoneCallViewController::openMultiCall() {
    auto multi = make<PhoneCallMutiCallViewController>();
    multi->setViewModel(m_viewModel);
    if (UINavigationController* nav = navigationController()) nav->pushViewController(multi, true);
}

void PhoneCallViewController::syncLocal() {
    view()->endEditing(true);
    auto alert = UIAlertController::alertControllerWithTitle("", Text("phoneCallSyncLocal"), UIAlertControllerStyle::Alert);
    std::weak_ptr<PhoneCallViewController> weak = self();
    alert->addAction(UIAlertAction::actionWithTitle(Text("Cancel"), UIAlertActionStyle::Cancel));
    alert->addAction(UIAlertAction::actionWithTitle(Text("Ok"), UIAlertActionStyle::Default, [weak](UIAlertAction&) {
        if (auto s = weak.lock()) s->m_viewModel->syncLocalContacts();
    }));
    presentViewController(alert, true);
}

long PhoneCallViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(m_dataSource.size()); }

UITableViewCellRef PhoneCallViewController::cellForRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    auto cell = t.dequeueReusableCellWithIdentifier("PhoneCallCell", indexPath);
    auto row = std::dynamic_pointer_cast<PhoneCallCell>(cell);
    const size_t i = static_cast<size_t>(indexPath.row);
    if (row && i < m_dataSource.size()) {
        row->setModel(m_dataSource[i]);
        row->setAccessibilityIdentifier(m_dataSource[i].phoneNumber);
    }
    return cell;
}

void PhoneCallViewController::didSelectRowAtIndexPath(UITableView& t, NSIndexPath indexPath) {
    t.deselectRowAtIndexPath(indexPath, true);
    const size_t i = static_cast<size_t>(indexPath.row);
    UINavigationController* nav = navigationController();
    if (i >= m_dataSource.size() || !nav) return;
    auto detail = make<PhoneCallContactViewController>();
    detail->setModel(std::make_shared<PhoneCallModel>(m_dataSource[i]));
    detail->setDatabase(&m_viewModel->database());
    detail->setContactStore(m_viewModel->contactStore());
    nav->pushViewController(detail, true);
}

void PhoneCallViewController::textDidChange(UISearchBar&, const std::string&) { reload(); }

void PhoneCallViewController::searchBarTextDidBeginEditing(UISearchBar& bar) { bar.setShowsCancelButton(true); }

void PhoneCallViewController::searchBarCancelButtonClicked(UISearchBar& bar) {
    bar.setShowsCancelButton(false);
    bar.endEditing(true);
}
