#include "platform/uikit/UIAlertController.h"

#include <algorithm>

#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIKitBase.h"

namespace zmplatform {

namespace {
constexpr CGFloat kAlertWidth = 270;
constexpr CGFloat kButtonHeight = 44;
constexpr CGFloat kFieldHeight = 30;
}  // namespace

void UIAlertAction::setEnabled(bool on) {
    m_enabled = on;
    if (m_alert) m_alert->rebuildButtons();
}

void UIAlertAction::setTitle(std::string title) {
    m_title = std::move(title);
    if (m_alert) m_alert->rebuildButtons();
}

void UIAlertAction::setTitleTextColor(const UIColor& color) {
    m_titleColor = color;
    if (m_alert) m_alert->rebuildButtons();
}

UIAlertController::UIAlertController(std::string title, std::string message, UIAlertControllerStyle style)
    : m_alertTitle(std::move(title)), m_message(std::move(message)), m_alertStyle(style) {
    setModalPresentationStyle(UIModalPresentationStyle::OverFullScreen);
}

void UIAlertController::setAlertTitle(std::string title) {
    m_alertTitle = std::move(title);
    refreshTexts();
}

void UIAlertController::setMessage(std::string message) {
    m_message = std::move(message);
    refreshTexts();
}

void UIAlertController::setAttributedTitle(NSAttributedString title, NSTextAlignment alignment) {
    m_attributedTitle = std::move(title);
    m_titleAlignment = alignment;
    refreshTexts();
}

void UIAlertController::setAttributedMessage(NSAttributedString message, NSTextAlignment alignment) {
    m_attributedMessage = std::move(message);
    m_messageAlignment = alignment;
    refreshTexts();
}

bool UIAlertController::addAction(const UIAlertActionRef& action) {
    UIKitCheckMainThread("UIAlertController::addAction");
    if (!action) return false;
    if (action->m_alert) {
        UIKitLog("an alert action belongs to one alert; refused");
        return false;
    }
    if (action->style() == UIAlertActionStyle::Cancel &&
        std::any_of(m_actions.begin(), m_actions.end(),
                    [](const auto& a) { return a->style() == UIAlertActionStyle::Cancel; })) {
        UIKitLog("an alert takes one cancel action; a second was refused");
        return false;
    }
    action->m_alert = this;
    m_actions.push_back(action);
    rebuildButtons();
    return true;
}

bool UIAlertController::setPreferredAction(const UIAlertActionRef& action) {
    if (action && std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end()) {
        UIKitLog("a preferred action must be one of the alert's actions; refused");
        return false;
    }
    m_preferred = action;
    rebuildButtons();
    return true;
}

bool UIAlertController::addTextField(const std::function<void(UITextField&)>& configure) {
    UIKitCheckMainThread("UIAlertController::addTextField");
    if (m_alertStyle != UIAlertControllerStyle::Alert) {
        UIKitLog("text fields are for alerts, not action sheets; refused");
        return false;
    }
    auto field = make<UITextField>(CGRectZero);
    field->setAccessibilityIdentifier("alertTextField" + std::to_string(m_fields.size()));
    if (configure) configure(*field);
    m_fields.push_back(field);
    if (m_box) {
        m_box->addSubview(field);
        m_box->setNeedsLayout();
    }
    return true;
}

std::vector<UITextField*> UIAlertController::textFields() const {
    std::vector<UITextField*> out;
    for (const auto& f : m_fields) out.push_back(f.get());
    return out;
}

bool UIAlertController::pressAction(const UIAlertAction* action) {
    UIKitCheckMainThread("UIAlertController::pressAction");
    auto it = std::find_if(m_actions.begin(), m_actions.end(), [action](const auto& a) { return a.get() == action; });
    if (it == m_actions.end() || !(*it)->isEnabled() || m_pressed) return false;
    // While the alert still comes in (or goes) its dismissal cannot start; the press is not
    // taken, so the alert stays usable once it shows.
    if (isBeingPresented() || isBeingDismissed()) {
        UIKitLog("an alert action pressed while the alert comes or goes was ignored");
        return false;
    }
    m_pressed = true;
    UIAlertActionRef pressed = *it;
    auto self = std::static_pointer_cast<UIAlertController>(shared_from_this());
    auto run = [pressed, self] {
        if (pressed->m_handler) pressed->m_handler(*pressed);
    };
    if (presentingViewController()) {
        dismissViewController(true, run);
    } else {
        run();
    }
    return true;
}

void UIAlertController::loadView() {
    auto v = make<UIView>(UIScreen::mainScreen().bounds());
    v->setBackgroundColor(UIColor(0, 0, 0, 0.4));
    setView(v);
    m_box = make<UIView>(CGRectZero);
    m_box->setAccessibilityIdentifier("alertBox");
    m_box->setBackgroundColor(UIColor(0.97, 0.97, 0.97, 1));
    m_box->layer()->setCornerRadius(13);
    m_box->setClipsToBounds(true);
    v->addSubview(m_box);
    m_titleLabel = make<UILabel>(CGRectZero);
    m_titleLabel->setAccessibilityIdentifier("alertTitle");
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    m_messageLabel = make<UILabel>(CGRectZero);
    m_messageLabel->setAccessibilityIdentifier("alertMessage");
    m_messageLabel->setFont(UIFont::systemFontOfSize(13));
    m_messageLabel->setTextAlignment(NSTextAlignment::Center);
    m_messageLabel->setNumberOfLines(0);
    m_box->addSubview(m_titleLabel);
    m_box->addSubview(m_messageLabel);
    for (const auto& f : m_fields) m_box->addSubview(f);
    refreshTexts();
    rebuildButtons();
}

void UIAlertController::refreshTexts() {
    if (!m_titleLabel) return;
    if (m_attributedTitle.length() > 0) {
        m_titleLabel->setAttributedText(m_attributedTitle);
        m_titleLabel->setTextAlignment(m_titleAlignment);
    } else {
        m_titleLabel->setText(m_alertTitle);
        m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    }
    if (m_attributedMessage.length() > 0) {
        m_messageLabel->setAttributedText(m_attributedMessage);
        m_messageLabel->setTextAlignment(m_messageAlignment);
    } else {
        m_messageLabel->setText(m_message);
        m_messageLabel->setTextAlignment(NSTextAlignment::Center);
    }
    if (m_box) m_box->setNeedsLayout();
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UIAlertController::rebuildButtons() {
    if (!m_box) return;
    for (const auto& b : m_buttons) b->removeFromSuperview();
    m_buttons.clear();
    for (size_t i = 0; i < m_actions.size(); ++i) {
        const UIAlertActionRef& a = m_actions[i];
        auto b = make<UIButton>(CGRectZero);
        b->setAccessibilityIdentifier("alertAction" + std::to_string(i));
        b->setTitle(a->title());
        b->setEnabled(a->isEnabled());
        if (a->titleTextColor()) {
            b->setTitleColor(*a->titleTextColor());
        } else {
            b->setTitleColor(a->style() == UIAlertActionStyle::Destructive ? UIColor::colorWithRGB24(0xFF3B30)
                                                                           : UIColor::colorWithRGB24(0x007AFF));
        }
        if (a == m_preferred) b->titleLabel()->setFont(UIFont::boldSystemFontOfSize(17));
        std::weak_ptr<UIAlertAction> weak = a;
        b->addTarget([this, weak](UIControl&) {
            if (auto act = weak.lock()) pressAction(act.get());
        }, UIControlEventTouchUpInside);
        m_box->addSubview(b);
        m_buttons.push_back(b);
    }
    view()->setNeedsLayout();
}

void UIAlertController::viewWillLayoutSubviews() {
    UIViewController::viewWillLayoutSubviews();
    const CGRect b = view()->bounds();
    const bool sheet = m_alertStyle == UIAlertControllerStyle::ActionSheet;
    const CGFloat width = sheet ? std::max<CGFloat>(0, b.size.width - 16) : std::min<CGFloat>(kAlertWidth, b.size.width);
    CGFloat y = 16;
    const CGFloat inner = std::max<CGFloat>(0, width - 32);
    auto place = [&](UILabel* l) {
        if (l->text().empty()) {
            l->setFrame(CGRectMake(16, y, inner, 0));
            return;
        }
        const CGSize s = l->sizeThatFits({inner, kUnlimited});
        l->setFrame(CGRectMake(16, y, inner, s.height));
        y += s.height + 4;
    };
    place(m_titleLabel.get());
    place(m_messageLabel.get());
    for (const auto& f : m_fields) {
        f->setFrame(CGRectMake(16, y + 4, inner, kFieldHeight));
        y += kFieldHeight + 8;
    }
    y += 12;
    const bool sideBySide = !sheet && m_buttons.size() == 2;
    if (sideBySide) {
        m_buttons[0]->setFrame(CGRectMake(0, y, width / 2, kButtonHeight));
        m_buttons[1]->setFrame(CGRectMake(width / 2, y, width / 2, kButtonHeight));
        y += kButtonHeight;
    } else {
        for (const auto& btn : m_buttons) {
            btn->setFrame(CGRectMake(0, y, width, kButtonHeight));
            y += kButtonHeight;
        }
    }
    const CGFloat x = (b.size.width - width) / 2;
    const CGFloat top = sheet ? b.size.height - y - 8 - view()->safeAreaInsets().bottom : (b.size.height - y) / 2;
    m_box->setFrame(CGRectMake(x, top, width, y));
}

}  // namespace zmplatform
