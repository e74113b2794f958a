#include "Classes/MeetingFront/Contacts/View/SelectResultContainer/ContactSelectResultContainer.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "platform/quartz/Animation.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

// The tray's root view, laid out by the tray at each layout pass.
class TrayView : public UIView {
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        UIView::layoutSubviews();
        if (onLayout) onLayout();
    }
};

CGRect ScreenBounds() { return UIScreen::mainScreen().bounds(); }

std::shared_ptr<UILabel> Label(const std::string& text, const std::string& hex, CGFloat size) {
    auto label = make<UILabel>();
    label->setText(text);
    label->setTextColor(zm_rgbByHexString(hex));
    label->setFont(UIFont::systemFontOfSize(size));
    return label;
}

void Slide(UIView& view, CGFloat from, CGFloat to, const std::string& key) {
    auto spring = CASpringAnimation::animationWithKeyPath("position.y");
    spring->fromValue = AnimValue(from);
    spring->toValue = AnimValue(to);
    spring->duration = spring->settlingDuration();
    view.layer()->addAnimation(spring, key);
}

}  // namespace

// ---- ContactSelectResultCell ----

ContactSelectResultCell::ContactSelectResultCell(const CGRect& frame) : UICollectionViewCell(frame) {
    m_titleLab = Label("", "#2B2B2D", 17);
    m_titleLab->setAccessibilityIdentifier("titleLab");
    m_separator = Label(";", "#ADB0B5", 18);
    contentView()->addSubview(m_titleLab);
    contentView()->addSubview(m_separator);
}

void ContactSelectResultCell::bindViewModel(const std::shared_ptr<OnlineUserViewModel>& viewModel) {
    m_viewModel = viewModel;
    const auto& info = viewModel ? viewModel->userInfo() : nullptr;
    m_titleLab->setText(info ? info->nickname : std::string());
    setAccessibilityIdentifier("contactSelectResult_" + std::to_string(info ? info->ID : 0));
    setNeedsLayout();
}

void ContactSelectResultCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGSize title = m_titleLab->intrinsicContentSize();
    const CGFloat titleWidth = std::min<CGFloat>(title.width, std::max<CGFloat>(0, b.size.width));
    const CGFloat y = (b.size.height - title.height) / 2;
    m_titleLab->setFrame(CGRectMake(0, y, titleWidth, title.height));
    const CGSize sep = m_separator->intrinsicContentSize();
    m_separator->setFrame(CGRectMake(titleWidth + 2, y, sep.width, sep.height));
}

// ---- ContactSelectResultContainer ----

std::shared_ptr<ContactSelectResultContainer> ContactSelectResultContainer::instance() {
    // Made once and kept to the process's end: rows and screens reach it at any time.
    static std::once_flag once;
    static std::shared_ptr<ContactSelectResultContainer>* tray = nullptr;
    std::call_once(once, [] {
        tray = new std::shared_ptr<ContactSelectResultContainer>(make<ContactSelectResultContainer>());
        (*tray)->setupUI();
        (*tray)->bindViewModel();
    });
    return *tray;
}

std::shared_ptr<ContactSelectResultContainer> ContactSelectResultContainer::self() {
    return std::static_pointer_cast<ContactSelectResultContainer>(shared_from_this());
}

int64_t ContactSelectResultContainer::height() const { return GlobalMethods::isiPhoneX() ? 124 : 90; }

rx::Disposable ContactSelectResultContainer::followBottomInset(std::function<void(CGFloat)> inset) {
    rx::CompositeDisposable bindings;
    std::weak_ptr<ContactSelectResultContainer> weak =
        std::static_pointer_cast<ContactSelectResultContainer>(shared_from_this());
    bindings.add(pushSheetViewSignal().subscribe([weak, inset](const rx::Unit&) {
        if (auto tray = weak.lock()) inset(static_cast<CGFloat>(tray->height()));
    }));
    bindings.add(popSheetViewSignal().subscribe([inset](const rx::Unit&) { inset(0); }));
    if (isPop()) inset(static_cast<CGFloat>(height()));
    return bindings;
}

UIView* ContactSelectResultContainer::toView() {
    if (auto host = m_toView.lock()) return host.get();
    UIWindow* key = UIApplication::sharedApplication().keyWindow();
    if (key) m_toView = std::static_pointer_cast<UIView>(key->shared_from_this());
    return key;
}

void ContactSelectResultContainer::setupUI() {
    const CGRect screen = ScreenBounds();
    auto root = make<TrayView>();
    m_view = root;
    m_view->setAccessibilityIdentifier("contactSelectResultView");
    m_view->setFrame(CGRectMake(0, screen.size.height, screen.size.width, static_cast<CGFloat>(height())));
    m_view->setBackgroundColor(UIColor::whiteColor());
    m_view->layer()->setBorderWidth(1);
    m_view->layer()->setBorderColor(zm_rgbByHexString("#ECEDEE"));

    m_titleLab = Label(ZMCommonString::getCommonStringByKey("selectedContact"), "#ADB0B5", 14);
    m_selectCountLab = Label("0", "#3290F6", 14);
    m_selectCountLab->setAccessibilityIdentifier("selectCountLab");
    m_limitLab = Label("/100", "#ADB0B5", 14);

    m_confirmBtn = make<UIButton>();
    m_confirmBtn->setAccessibilityIdentifier("confirmBtn");
    m_confirmBtn->setTitle(ZMCommonString::getCommonStringByKey("Submit"), UIControlState::Normal);
    m_confirmBtn->setTitleColor(zm_rgbByHexString("#3290F6"), UIControlState::Normal);
    m_confirmBtn->setTitleColor(zm_rgbByHexString("#ADB0B5"), UIControlState::Disabled);
    m_confirmBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    std::weak_ptr<ContactSelectResultContainer> weak = self();
    m_confirmBtn->addTarget(
        [weak](UIControl&) {
            if (auto tray = weak.lock()) tray->didClickConfirmBtn();
        },
        UIControlEventTouchUpInside);

    auto layout = make<UICollectionViewFlowLayout>();
    layout->setScrollDirection(UICollectionViewScrollDirection::Horizontal);
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(10);
    m_collectionView = make<UICollectionView>(CGRectZero, layout);
    m_collectionView->setAccessibilityIdentifier("contactSelectResultStrip");
    m_collectionView->setShowsHorizontalScrollIndicator(false);
    m_collectionView->setBackgroundColor(UIColor::whiteColor());
    m_collectionView->setDataSource(self());
    m_collectionView->setDelegate(self());
    m_collectionView->registerClass<ContactSelectResultCell>(ContactSelectResultCell::kReuseIdentifier);

    for (const UIViewRef& v : std::initializer_list<UIViewRef>{m_titleLab, m_selectCountLab, m_limitLab, m_confirmBtn,
                                                                m_collectionView})
        m_view->addSubview(v);
    root->onLayout = [weak] {
        if (auto tray = weak.lock()) tray->layoutTray();
    };
}

void ContactSelectResultContainer::layoutTray() {
    const CGFloat width = m_view->bounds().size.width;
    const CGSize title = m_titleLab->intrinsicContentSize();
    m_titleLab->setFrame(CGRectMake(15, 15, title.width, title.height));
    const CGFloat midY = 15 + title.height / 2;
    const CGSize count = m_selectCountLab->intrinsicContentSize();
    const CGFloat countX = 15 + title.width + 7.5;
    m_selectCountLab->setFrame(CGRectMake(countX, midY - count.height / 2, count.width, count.height));
    const CGSize limit = m_limitLab->intrinsicContentSize();
    const CGRect limitFrame = CGRectMake(countX + count.width, midY - limit.height / 2, limit.width, limit.height);
    m_limitLab->setFrame(limitFrame);
    m_confirmBtn->setFrame(CGRectMake(width - 60, 0, 60, 45));
    const CGFloat stripTop = limitFrame.origin.y + limitFrame.size.height + 15;
    m_collectionView->setFrame(CGRectMake(15, stripTop, std::max<CGFloat>(0, width - 30), 22));
}

void ContactSelectResultContainer::bindViewModel() {
    // The platform reports the device's turns; the status bar follows them (landscape 3 and 4,
    // portrait 1 and 2 either way), which is all the tray tells apart.
    std::weak_ptr<ContactSelectResultContainer> weak = self();
    m_orientationToken = NotificationCenter::defaultCenter().addObserver(
        UIDeviceOrientationDidChangeNotification, nullptr, DispatchQueue(), [weak](const Notification&) {
            if (auto tray = weak.lock())
                tray->orientationChanged(static_cast<int64_t>(UIDevice::currentDevice().orientation()));
        });
}

void ContactSelectResultContainer::orientationChanged(int64_t orientation) {
    if (orientation == m_lastOrientation) return;
    m_lastOrientation = orientation;
    const CGRect screen = ScreenBounds();
    const CGFloat shorter = std::min(screen.size.width, screen.size.height);
    const CGFloat longer = std::max(screen.size.width, screen.size.height);
    char line[160];
    std::snprintf(line, sizeof line, "屏幕旋转通知 width = %f, height = %f 方向 = %ld", screen.size.width, screen.size.height,
                  static_cast<long>(orientation));
    debugPrint(line);
    CGSize coming = screen.size;
    if (orientation == 1 || orientation == 2)
        coming = {shorter, longer};
    else if (orientation == 3 || orientation == 4)
        coming = {longer, shorter};
    const CGFloat h = static_cast<CGFloat>(height());
    m_view->setFrame(CGRectMake(0, m_isPop ? coming.height - h : coming.height, coming.width, h));
    m_view->layoutIfNeeded();
}

void ContactSelectResultContainer::showContainerViewToView(const std::shared_ptr<UIView>& toView, uint64_t mode,
                                                           ConfirmBlock confirmBlock) {
    m_confirmBlock = std::move(confirmBlock);
    m_mode = mode;
    m_toView = toView;
    const CGRect screen = ScreenBounds();
    m_view->setFrame(CGRectMake(0, screen.size.height, screen.size.width, static_cast<CGFloat>(height())));
    if (toView) toView->addSubview(m_view);
    m_users.clear();
    m_collectionView->reloadData();
}

bool ContactSelectResultContainer::contains(const OnlineUserViewModel* user) const {
    return std::any_of(m_users.begin(), m_users.end(), [user](const auto& u) { return u.get() == user; });
}

bool ContactSelectResultContainer::addUser(const std::shared_ptr<OnlineUserViewModel>& user) {
    if (!user) return false;
    // A listed user is in the tray afterwards, also when it is full.
    if (contains(user.get())) return true;
    if (m_users.size() >= kMaxCount) return false;
    m_users.push_back(user);
    const NSIndexPath last = NSIndexPath::forItem(static_cast<long>(m_users.size()) - 1, 0);
    m_collectionView->insertItemsAtIndexPaths({last});
    m_collectionView->scrollToItemAtIndexPath(last, UICollectionViewScrollPosition::Right, true);
    updateUI();
    return true;
}

bool ContactSelectResultContainer::addUserList(const UserList* users) {
    if (!users) return false;
    // The users not listed yet, each once (a list may name a user twice), in the list's order.
    std::unordered_set<const OnlineUserViewModel*> listed;
    for (const auto& u : m_users) listed.insert(u.get());
    UserList fresh;
    for (const auto& u : *users) {
        if (!u || !listed.insert(u.get()).second) continue;
        fresh.push_back(u);
        // Refused as soon as it cannot fit, however long the list.
        if (m_users.size() + fresh.size() > kMaxCount) return false;
    }
    for (const auto& u : fresh) addUser(u);
    return true;
}

void ContactSelectResultContainer::removeUser(const std::shared_ptr<OnlineUserViewModel>& user) {
    auto at = std::find_if(m_users.begin(), m_users.end(), [&](const auto& u) { return u.get() == user.get(); });
    if (!user || at == m_users.end()) return;
    const long index = static_cast<long>(at - m_users.begin());
    m_users.erase(at);
    m_collectionView->deleteItemsAtIndexPaths({NSIndexPath::forItem(index, 0)});
    if (!m_users.empty())
        m_collectionView->scrollToItemAtIndexPath(NSIndexPath::forItem(static_cast<long>(m_users.size()) - 1, 0),
                                                  UICollectionViewScrollPosition::Right, true);
    updateUI();
}

void ContactSelectResultContainer::removeUserList(const UserList* users) {
    if (!users) return;
    // A copy: the argument may be the tray's own list.
    const UserList each = *users;
    for (const auto& u : each) removeUser(u);
}

void ContactSelectResultContainer::updateUI() {
    const size_t count = m_users.size();
    m_selectCountLab->setText(std::to_string(count));
    m_selectCountLab->setTextColor(zm_rgbByHexString(count == kMaxCount ? "#FF9595" : "#3290F6"));
    m_view->setNeedsLayout();
    if (count != 0)
        pushSheetView();
    else
        popSheetView();
    switch (m_mode) {
        case 0: m_confirmBtn->setEnabled(true); break;
        case 1: m_confirmBtn->setEnabled(count >= 1); break;
        case 2: m_confirmBtn->setEnabled(count >= 2); break;
        default: break;
    }
}

void ContactSelectResultContainer::pushSheetView() {
    if (!m_isPop) {
        m_isPop = true;
        const CGFloat screenHeight = ScreenBounds().size.height;
        const CGFloat half = static_cast<CGFloat>(height()) / 2;
        CGRect f = m_view->frame();
        f.origin.y = screenHeight - 2 * half;
        m_view->setFrame(f);
        Slide(*m_view, screenHeight + half, screenHeight - half, "positionAnimation");
        m_view->layoutIfNeeded();
    }
    m_pushed.sendNext(rx::Unit());
}

void ContactSelectResultContainer::popSheetView() {
    if (m_isPop) {
        m_isPop = false;
        const CGFloat screenHeight = ScreenBounds().size.height;
        const CGFloat half = static_cast<CGFloat>(height()) / 2;
        CGRect f = m_view->frame();
        f.origin.y = screenHeight;
        m_view->setFrame(f);
        Slide(*m_view, screenHeight - half, screenHeight + half, "dpositionAnimation");
        m_view->layoutIfNeeded();
    }
    m_popped.sendNext(rx::Unit());
}

void ContactSelectResultContainer::didClickConfirmBtn() {
    if (auto confirm = m_confirmBlock) confirm(m_users);
}

void ContactSelectResultContainer::dismiss() {
    const UserList listed = m_users;
    for (const auto& u : listed) u->setIsSelected(false);
    m_users.clear();
    m_collectionView->reloadData();
    updateUI();
    m_view->removeFromSuperview();
    m_dismissed.sendNext(rx::Unit());
}

void ContactSelectResultContainer::restory() {
    if (UIView* host = toView()) host->addSubview(m_view);
}

long ContactSelectResultContainer::numberOfItemsInSection(UICollectionView&, long) {
    return static_cast<long>(m_users.size());
}

UICollectionViewCellRef ContactSelectResultContainer::cellForItemAtIndexPath(UICollectionView& c, NSIndexPath indexPath) {
    auto cell = c.dequeueReusableCellWithReuseIdentifier(ContactSelectResultCell::kReuseIdentifier, indexPath);
    auto result = std::dynamic_pointer_cast<ContactSelectResultCell>(cell);
    if (result && indexPath.item() >= 0 && indexPath.item() < static_cast<long>(m_users.size()))
        result->bindViewModel(m_users[static_cast<size_t>(indexPath.item())]);
    return cell;
}

std::optional<CGSize> ContactSelectResultContainer::sizeForItemAtIndexPath(UICollectionView&, NSIndexPath indexPath) {
    if (indexPath.item() < 0 || indexPath.item() >= static_cast<long>(m_users.size())) return CGSize{0, 0};
    const auto& info = m_users[static_cast<size_t>(indexPath.item())]->userInfo();
    const CGSize size =
        TextMeasurer::shared()->sizeOf(info ? info->nickname : std::string(), UIFont::systemFontOfSize(17));
    return CGSize{size.width + 20, size.height};
}
