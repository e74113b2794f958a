#pragma once
// Watches Darwin notifications and re-posts each one on the process's default notification
// center as "ScreenHoleNotificationName", with the registered observer as the object and
// {"identifier": the Darwin name} as the user information. The re-post is made on the Darwin
// listener thread; an observer is held weakly and one that is gone hears nothing.
//
// Locks: one process-wide mutex guards the table of in-process observations; nothing is
// called while it is held.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

namespace zmvnc {

inline constexpr const char* kScreenHoleNotificationName = "ScreenHoleNotificationName";
inline constexpr const char* kBroadcastStartedNotification = "broadcastStartedWithSetupInfo";
inline constexpr const char* kBroadcastFinishedNotification = "broadcastFinished";
inline constexpr const char* kStopBroadcastNotification = "stopBroadcast";

class InterprocessCommunication {
public:
    using Selector = std::function<void(const zmplatform::Notification&)>;

    // Replaces the observer's registration for name with a new one. False for a bad name or a
    // refused notify folder.
    bool registerForNotificationsWithIdentifier(const std::string& name,
                                                const std::shared_ptr<zmplatform::Object>& observer);
    void unregisterForNotificationsWithIdentifier(const std::string& name,
                                                  const std::shared_ptr<zmplatform::Object>& observer);

    // App side: "broadcastStartedWithSetupInfo" and "broadcastFinished" reach selector.
    void clientAddUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer, Selector selector);
    void clientRemoveUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer);
    // Extension side: "stopBroadcast" reaches selector.
    void serverAddUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer, Selector selector);
    void serverRemoveUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer);
};

}  // namespace zmvnc
