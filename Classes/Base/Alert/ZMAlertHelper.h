// Alerts for code that is not itself a screen, the controller the user looks at, and work tied
// to an object's end of life.
//
// ZMAlertHelper builds an alert or an action sheet from titles and tells the pressed button by
// index: the cancel button 0, the destructive one -1, the others 1, 2, 3 ... in the order
// given. Every alert is presented, animated, on topViewController() (the login navigation
// controller); when that one already presents, the platform refuses the alert (console line)
// and nothing shows. A title given as nullopt adds no button; "" adds one without a title.
//
// Main thread only (observation callbacks run on the queue given).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/UIAlertController.h"

class ZMAlertHelper {
public:
    using ActionClick = std::function<void(zmplatform::UIAlertAction& action, int index)>;

    // The application delegate's login navigation controller; nullptr without one.
    static zmplatform::UIViewController* topViewController();

    // An alert: cancel (default style, 0), destructive (-1, the preferred action), then the
    // others (1, 2, ...). The alert made, also when the platform refused to show it.
    static std::shared_ptr<zmplatform::UIAlertController> alertWithTitle(
        const std::string& title, const std::string& message, const std::optional<std::string>& cancelActionTitle,
        const std::optional<std::string>& destructiveActionTitle, ActionClick actionClick,
        const std::vector<std::string>& otherActionTitles);

    // An action sheet: cancel (cancel style, 0), then the others (1, 2, ...). Nothing is shown
    // (nullptr) when the cancel title is missing or empty and there are no other titles.
    static std::shared_ptr<zmplatform::UIAlertController> actionSheetWithTitle(
        const std::string& title, const std::string& message, const std::optional<std::string>& cancelActionTitle,
        const std::vector<std::string>& otherActionTitles, ActionClick actionClick);
};

namespace zmext {

// The controller on screen: from the key window (or, when its level is not the normal one, the
// first window of the normal level), the root's presented controllers to the last, then a tab
// bar's selection, then a navigation controller's visible controller; nullptr without a window
// or root.
zmplatform::UIViewController* zm_currentController();

// Runs task with the object once, when it is freed (before its destructors). The task must not
// keep the object or call what needs it alive.
void zm_addDeallocCallbackTask(zmplatform::Object& object, std::function<void(zmplatform::Object&)> task);

// Observes notifications called name (from any sender) on queue for as long as owner lives:
// each call gets the owner; the observation ends when it is freed. False for no owner or block.
template <class T>
bool zm_observeWithNotification(const std::shared_ptr<T>& owner, std::string name, zmplatform::DispatchQueue queue,
                                std::function<void(T&, const zmplatform::Notification&)> block) {
    return zmplatform::NotificationCenter::defaultCenter().observe(owner, std::move(name), std::move(queue),
                                                                  std::move(block));
}
// The same on the main queue.
template <class T>
bool zm_observeWithNotification(const std::shared_ptr<T>& owner, std::string name,
                                std::function<void(T&, const zmplatform::Notification&)> block) {
    return zm_observeWithNotification(owner, std::move(name), zmplatform::DispatchQueue::main(), std::move(block));
}

}  // namespace zmext
