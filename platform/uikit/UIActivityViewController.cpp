#include "platform/uikit/UIActivityViewController.h"

#include <algorithm>
#include <atomic>

#include "platform/uikit/Controls.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {
constexpr CGFloat kRowHeight = 50;
constexpr CGFloat kMargin = 8;
std::weak_ptr<UIActivityViewController> g_last;
std::atomic<uint64_t> g_reviewRequests{0};
}  // namespace

UIActivityViewController::UIActivityViewController(std::vector<UIActivityItem> items) : m_items(std::move(items)) {
    const bool pad = UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad;
    setModalPresentationStyle(pad ? UIModalPresentationStyle::Popover : UIModalPresentationStyle::OverFullScreen);
}

const std::vector<std::string>& UIActivityViewController::systemActivityTypes() {
    static const std::vector<std::string> types = {
        UIActivityTypeAirDrop,  UIActivityTypeMessage,          UIActivityTypeMail,
        UIActivityTypeCopyToPasteboard, UIActivityTypeAddToReadingList, UIActivityTypePrint,
        UIActivityTypeSaveToCameraRoll,
    };
    return types;
}

std::vector<std::string> UIActivityViewController::offeredActivityTypes() const {
    std::vector<std::string> out;
    for (const auto& t : systemActivityTypes())
        if (std::find(m_excluded.begin(), m_excluded.end(), t) == m_excluded.end()) out.push_back(t);
    return out;
}

void UIActivityViewController::setExcludedActivityTypes(std::vector<std::string> types) {
    m_excluded = std::move(types);
    rebuild();
}

std::shared_ptr<UIActivityViewController> UIActivityViewController::lastMade() { return g_last.lock(); }

bool UIActivityViewController::performActivity(const std::string& type) {
    UIKitCheckMainThread("UIActivityViewController::performActivity");
    if (m_done) return false;
    if (!type.empty()) {
        const auto offered = offeredActivityTypes();
        if (std::find(offered.begin(), offered.end(), type) == offered.end()) return false;
    }
    m_done = true;
    auto self = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
    auto finish = [self, type] {
        if (self->m_completion) self->m_completion(type, !type.empty());
    };
    if (presentingViewController()) {
        dismissViewController(true, finish);
    } else {
        finish();
    }
    return true;
}

void UIActivityViewController::loadView() {
    g_last = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
    auto v = make<UIView>(UIScreen::mainScreen().bounds());
    const bool popover = modalPresentationStyle() == UIModalPresentationStyle::Popover;
    v->setBackgroundColor(popover ? UIColor(0.97, 0.97, 0.97, 1) : UIColor(0, 0, 0, 0.4));
    setView(v);
    m_sheet = make<UIView>(CGRectZero);
    m_sheet->setAccessibilityIdentifier("activitySheet");
    m_sheet->setBackgroundColor(UIColor(0.97, 0.97, 0.97, 1));
    m_sheet->layer()->setCornerRadius(13);
    m_sheet->setClipsToBounds(true);
    v->addSubview(m_sheet);
    rebuild();
}

void UIActivityViewController::rebuild() {
    if (!m_sheet) return;
    for (const auto& b : m_buttons) b->removeFromSuperview();
    m_buttons.clear();
    auto add = [this](const std::string& type, const std::string& id, const std::string& title) {
        auto b = make<UIButton>(CGRectZero);
        b->setAccessibilityIdentifier(id);
        b->setTitle(title);
        b->setTitleColor(UIColor::colorWithRGB24(0x007AFF));
        std::weak_ptr<UIViewController> weak = ref();
        b->addTarget([weak, type](UIControl&) {
            if (auto self = std::static_pointer_cast<UIActivityViewController>(weak.lock())) self->performActivity(type);
        }, UIControlEventTouchUpInside);
        m_sheet->addSubview(b);
        m_buttons.push_back(b);
    };
    for (const auto& type : offeredActivityTypes()) {
        std::string title = type.rfind("UIActivityType", 0) == 0 ? type.substr(14) : type;
        add(type, "activity." + type, title);
    }
    add("", "activityCancel", "Cancel");
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UIActivityViewController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const bool popover = modalPresentationStyle() == UIModalPresentationStyle::Popover;
    const CGFloat width = popover ? b.size.width : std::max<CGFloat>(0, b.size.width - 2 * kMargin);
    CGFloat y = 0;
    for (const auto& btn : m_buttons) {
        btn->setFrame(CGRectMake(0, y, width, kRowHeight));
        y += kRowHeight;
    }
    if (popover) {
        m_sheet->setFrame(CGRectMake(0, 0, width, std::min(y, b.size.height)));
    } else {
        const CGFloat top = b.size.height - y - kMargin - view()->safeAreaInsets().bottom;
        m_sheet->setFrame(CGRectMake(kMargin, top, width, y));
    }
}

void SKStoreReviewController::requestReview() { ++g_reviewRequests; }
uint64_t SKStoreReviewController::requestCount() { return g_reviewRequests.load(); }
void SKStoreReviewController::resetRequestCount() { g_reviewRequests = 0; }

}  // namespace zmplatform
