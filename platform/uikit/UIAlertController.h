// Alerts and action sheets: a title, a message, buttons (actions) and, for alerts, text
// fields, presented over the screen that asks for them.
//
// A button press (a tap on its view, or pressAction) dismisses the alert with animation and
// runs the action's handler once the dismissal has ended. A disabled action cannot be pressed,
// nor any action while the alert's presentation or dismissal still runs.
// Refused with a console line, the alert unchanged: a second cancel action, a text field on
// an action sheet, a preferred action that is not one of the alert's actions. Title and
// message may change while the alert shows; its labels follow.
//
// The buttons are views with the accessibility identifier "alertAction<i>" (i from 0 in the
// order added); the labels are "alertTitle" and "alertMessage".
//
// An attributed title or message, when set (not empty), shows in place of the plain one, with
// its runs' fonts and colours (a run without them takes the label's) and its own alignment.
// An action's title colour, when set, replaces the style's colour on its button.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIViewController.h"

namespace zmplatform {

enum class UIAlertActionStyle { Default, Cancel, Destructive };
enum class UIAlertControllerStyle { ActionSheet, Alert };

class UIAlertAction : public Object {
public:
    using Handler = std::function<void(UIAlertAction&)>;
    UIAlertAction(std::string title, UIAlertActionStyle style, Handler handler)
        : m_title(std::move(title)), m_style(style), m_handler(std::move(handler)) {}
    static std::shared_ptr<UIAlertAction> actionWithTitle(std::string title, UIAlertActionStyle style,
                                                          Handler handler = nullptr) {
        return make<UIAlertAction>(std::move(title), style, std::move(handler));
    }
    const std::string& title() const { return m_title; }
    // The alert's button follows at once.
    void setTitle(std::string title);
    UIAlertActionStyle style() const { return m_style; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool on);
    const std::optional<UIColor>& titleTextColor() const { return m_titleColor; }
    void setTitleTextColor(const UIColor& color);

private:
    friend class UIAlertController;
    std::string m_title;
    UIAlertActionStyle m_style;
    Handler m_handler;
    bool m_enabled = true;
    std::optional<UIColor> m_titleColor;
    class UIAlertController* m_alert = nullptr;
};
using UIAlertActionRef = std::shared_ptr<UIAlertAction>;

class UIAlertController : public UIViewController {
public:
    UIAlertController(std::string title, std::string message, UIAlertControllerStyle style);
    static std::shared_ptr<UIAlertController> alertControllerWithTitle(std::string title, std::string message,
                                                                       UIAlertControllerStyle style) {
        return make<UIAlertController>(std::move(title), std::move(message), style);
    }

    const std::string& alertTitle() const { return m_alertTitle; }
    void setAlertTitle(std::string title);
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    UIAlertControllerStyle preferredStyle() const { return m_alertStyle; }
    const NSAttributedString& attributedTitle() const { return m_attributedTitle; }
    void setAttributedTitle(NSAttributedString title, NSTextAlignment alignment = NSTextAlignment::Center);
    const NSAttributedString& attributedMessage() const { return m_attributedMessage; }
    void setAttributedMessage(NSAttributedString message, NSTextAlignment alignment = NSTextAlignment::Center);
    NSTextAlignment messageAlignment() const { return m_messageAlignment; }

    bool addAction(const UIAlertActionRef& action);
    const std::vector<UIAlertActionRef>& actions() const { return m_actions; }
    UIAlertAction* preferredAction() const { return m_preferred.get(); }
    bool setPreferredAction(const UIAlertActionRef& action);
    bool addTextField(const std::function<void(UITextField&)>& configure = nullptr);
    std::vector<UITextField*> textFields() const;

    // Presses the button of action (as a tap on it does); false when refused.
    bool pressAction(const UIAlertAction* action);

    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    friend class UIAlertAction;
    void rebuildButtons();
    void refreshTexts();

    std::string m_alertTitle, m_message;
    NSAttributedString m_attributedTitle, m_attributedMessage;
    NSTextAlignment m_titleAlignment = NSTextAlignment::Center, m_messageAlignment = NSTextAlignment::Center;
    UIAlertControllerStyle m_alertStyle;
    std::vector<UIAlertActionRef> m_actions;
    UIAlertActionRef m_preferred;
    std::vector<std::shared_ptr<UITextField>> m_fields;
    std::shared_ptr<UIView> m_box;
    std::shared_ptr<UILabel> m_titleLabel, m_messageLabel;
    std::vector<std::shared_ptr<UIButton>> m_buttons;
    bool m_pressed = false;
};

}  // namespace zmplatform
