#include "Classes/Base/AppDelegateState.h"

#include <cstdlib>

#include "platform/notifications/UserNotifications.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

AppDelegateState::AppDelegateState() { flags(); }

AppDelegateState::~AppDelegateState() {
    m_signalActive.sendCompleted();
    m_signInActive.sendCompleted();
}

AppDelegateState* AppDelegateState::shared() {
    return dynamic_cast<AppDelegateState*>(UIApplication::sharedApplication().delegate());
}

AppRunFlags& AppDelegateState::flags() {
    auto current = std::dynamic_pointer_cast<AppRunFlags>(AppDelegateFlags::shared());
    if (!current) {
        // Keep what the records library's object says; only the shell's flags start afresh.
        auto made = std::make_shared<AppRunFlags>();
        static_cast<AppDelegateFlags&>(*made) = *AppDelegateFlags::shared();
        AppDelegateFlags::setShared(made);
        current = made;
    }
    return *current;
}

void AppDelegateState::didEnterBackground(UIApplication&) {
    flags().isAppActived = false;
    m_signalActive.sendNext(false);
}

void AppDelegateState::willEnterForeground(UIApplication&) {
    flags().isAppActived = true;
    m_signalActive.sendNext(true);
    if (flags().isSignInNotification) m_signInActive.sendNext(rx::Unit{});
}

void AppDelegateState::removeSignInNotifications() {
    if (!flags().isSignInNotification) return;
    flags().isSignInNotification = false;
    if (std::atoi(UIDevice::currentDevice().systemVersion().c_str()) >= 10) {
        UNUserNotificationCenter& center = UNUserNotificationCenter::currentNotificationCenter();
        center.removeAllDeliveredNotifications();
        center.removeAllPendingNotificationRequests();
    } else {
        LegacyLocalNotifications::shared().cancelAllLocalNotifications();
    }
}
