#include "Classes/MeetingInside/ContactCall/ZMNotificationManager.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "Classes/records/AppShell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

constexpr unsigned kAllTypes = UNAuthorizationOptionAlert | UNAuthorizationOptionBadge | UNAuthorizationOptionSound;
constexpr double kTriggerSeconds = 0.001;

int MajorVersion() {
    try {
        return std::stoi(UIDevice::currentDevice().systemVersion());
    } catch (...) {
        return 0;
    }
}

std::string NewUUIDString() {
    static std::mt19937_64 random{std::random_device{}()};
    const uint64_t a = random(), b = random();
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0x0FFF),
                  static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return text;
}

}  // namespace

void ZMNotificationManager::registerNotification() {
    if (MajorVersion() >= 10) {
        UNUserNotificationCenter::currentNotificationCenter().requestAuthorizationWithOptions(kAllTypes, [](bool granted) {
            debugPrint(granted ? "notification center open success" : "notification center open failed");
        });
    } else {
        LegacyLocalNotifications::shared().registerUserNotificationSettings(kAllTypes);
    }
}

void ZMNotificationManager::sendLocalNotificationWithTitle(const std::string& title, const std::string& body,
                                                           const Value::Dict& userInfo) {
    (void)userInfo;  // nothing of the app reads it back: a tap only opens the app
    UNNotificationRequest request;
    request.identifier = NewUUIDString();
    request.title = title;
    request.body = body;
    request.sound = "default";
    if (MajorVersion() < 10) {
        LegacyLocalNotifications::shared().scheduleLocalNotification(request);
        return;
    }
    request.triggerSeconds = kTriggerSeconds;
    UNUserNotificationCenter& center = UNUserNotificationCenter::currentNotificationCenter();
    if (!center.addNotificationRequest(request)) {
        debugPrint("local notification not added (notifications refused)");
        return;
    }
    // The trigger fires: the system shows the banner.
    const std::string id = request.identifier;
    DispatchQueue::main().after(static_cast<uint32_t>(std::ceil(kTriggerSeconds * 1000)), [id] {
        UNUserNotificationCenter::currentNotificationCenter().deliver(id);
    });
}
