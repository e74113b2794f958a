// Local notifications of the app: the user-notification centre (authorisation, requests,
// delivered notifications shown as a banner) and the legacy list of scheduled local
// notifications that systems before 10.0 keep on the application.
//
// The centre's answer to an authorisation request is a setting (granted unless changed): the
// request is recorded and its completion runs at once on the caller's thread. Added requests
// are recorded in order; deliver() moves a pending request to the delivered list and shows its
// banner (the title and the body, on the console and as bannerText()). Removing delivered
// notifications empties that list and takes the banner away.
//
// Main thread only, no locking.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zmplatform {

enum UNAuthorizationOptions : unsigned {
    UNAuthorizationOptionBadge = 1 << 0,
    UNAuthorizationOptionSound = 1 << 1,
    UNAuthorizationOptionAlert = 1 << 2,
};

struct UNNotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    double triggerSeconds = 0;  // after how long it is delivered (0: at once)
    std::string sound;          // "default" for the default sound; empty: silent
};

class UNUserNotificationCenter {
public:
    static UNUserNotificationCenter& currentNotificationCenter();

    // Records the options asked for and answers with the authorisation setting.
    void requestAuthorizationWithOptions(unsigned options, std::function<void(bool granted)> completion);
    void setAuthorizationGranted(bool granted) { m_granted = granted; }
    bool authorizationGranted() const { return m_granted; }
    const std::vector<unsigned>& authorizationRequests() const { return m_authorizationRequests; }

    // Refused (false) without an identifier, or while authorisation is refused.
    bool addNotificationRequest(const UNNotificationRequest& request);
    const std::vector<UNNotificationRequest>& pendingNotificationRequests() const { return m_pending; }
    // Delivers the pending request of that identifier; false when there is none.
    bool deliver(const std::string& identifier);
    const std::vector<UNNotificationRequest>& deliveredNotifications() const { return m_delivered; }
    void removeAllDeliveredNotifications();
    void removeAllPendingNotificationRequests() { m_pending.clear(); }
    // "title: body" of the banner showing; empty when none shows.
    const std::string& bannerText() const { return m_banner; }

    // Back to the launch state: granted, nothing recorded (between tests).
    void reset();

private:
    bool m_granted = true;
    std::vector<unsigned> m_authorizationRequests;
    std::vector<UNNotificationRequest> m_pending;
    std::vector<UNNotificationRequest> m_delivered;
    std::string m_banner;
};

// The application's scheduled local notifications of the systems before 10.0.
class LegacyLocalNotifications {
public:
    static LegacyLocalNotifications& shared();
    // The notification types registered (badge, sound, alert as above); 0 before.
    unsigned registeredTypes() const { return m_types; }
    void registerUserNotificationSettings(unsigned types) { m_types = types; }
    void scheduleLocalNotification(const UNNotificationRequest& n) { m_scheduled.push_back(n); }
    const std::vector<UNNotificationRequest>& scheduledLocalNotifications() const { return m_scheduled; }
    void cancelAllLocalNotifications() { m_scheduled.clear(); }
    void reset() {
        m_types = 0;
        m_scheduled.clear();
    }

private:
    unsigned m_types = 0;
    std::vector<UNNotificationRequest> m_scheduled;
};

}  // namespace zmplatform
