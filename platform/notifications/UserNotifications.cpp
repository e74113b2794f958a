#include "platform/notifications/UserNotifications.h"

#include "platform/Console.h"

namespace zmplatform {

UNUserNotificationCenter& UNUserNotificationCenter::currentNotificationCenter() {
    static UNUserNotificationCenter* center = new UNUserNotificationCenter();
    return *center;
}

void UNUserNotificationCenter::requestAuthorizationWithOptions(unsigned options,
                                                               std::function<void(bool granted)> completion) {
    m_authorizationRequests.push_back(options);
    if (completion) completion(m_granted);
}

bool UNUserNotificationCenter::addNotificationRequest(const UNNotificationRequest& request) {
    if (request.identifier.empty() || !m_granted) return false;
    for (auto& p : m_pending) {
        if (p.identifier == request.identifier) {  // a request of the same identifier replaces
            p = request;
            return true;
        }
    }
    m_pending.push_back(request);
    return true;
}

bool UNUserNotificationCenter::deliver(const std::string& identifier) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->identifier != identifier) continue;
        m_banner = it->title + ": " + it->body;
        m_delivered.push_back(std::move(*it));
        m_pending.erase(it);
        ConsoleWrite("notification banner: " + m_banner);
        return true;
    }
    return false;
}

void UNUserNotificationCenter::removeAllDeliveredNotifications() {
    m_delivered.clear();
    m_banner.clear();
}

void UNUserNotificationCenter::reset() {
    m_granted = true;
    m_authorizationRequests.clear();
    m_pending.clear();
    m_delivered.clear();
    m_banner.clear();
}

LegacyLocalNotifications& LegacyLocalNotifications::shared() {
    static LegacyLocalNotifications* list = new LegacyLocalNotifications();
    return *list;
}

}  // namespace zmplatform
