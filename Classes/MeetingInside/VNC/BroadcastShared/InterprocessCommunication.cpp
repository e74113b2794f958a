#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"

#include <map>
#include <mutex>

#include "platform/foundation/DarwinNotifyCenter.h"

namespace zmvnc {

namespace {

std::mutex g_monitorMutex;
std::map<const zmplatform::Object*, zmplatform::NotificationToken> g_monitors;

void MyHoleNotificationCallback(const std::weak_ptr<zmplatform::Object>& observer, const std::string& name) {
    std::shared_ptr<zmplatform::Object> strong = observer.lock();
    if (!strong) return;
    zmplatform::Value::Dict info;
    info["identifier"] = zmplatform::Value(name);
    zmplatform::NotificationCenter::defaultCenter().post(kScreenHoleNotificationName, strong,
                                                         zmplatform::Value(std::move(info)));
}

void AddMonitor(const std::shared_ptr<zmplatform::Object>& observer, InterprocessCommunication::Selector selector) {
    if (!observer || !selector) return;
    zmplatform::NotificationToken token = zmplatform::NotificationCenter::defaultCenter().addObserver(
        kScreenHoleNotificationName, nullptr, zmplatform::DispatchQueue(), std::move(selector));
    std::lock_guard<std::mutex> lock(g_monitorMutex);
    g_monitors[observer.get()] = std::move(token);
}

void RemoveMonitor(const std::shared_ptr<zmplatform::Object>& observer) {
    zmplatform::NotificationToken token;
    {
        std::lock_guard<std::mutex> lock(g_monitorMutex);
        auto it = g_monitors.find(observer.get());
        if (it == g_monitors.end()) return;
        token = std::move(it->second);
        g_monitors.erase(it);
    }
    token.reset();
}

}  // namespace

bool InterprocessCommunication::registerForNotificationsWithIdentifier(
    const std::string& name, const std::shared_ptr<zmplatform::Object>& observer) {
    if (!observer) return false;
    unregisterForNotificationsWithIdentifier(name, observer);
    std::weak_ptr<zmplatform::Object> weak = observer;
    return zmplatform::DarwinNotifyCenter::shared().addObserver(
        observer.get(), name, [weak](const std::string& posted) { MyHoleNotificationCallback(weak, posted); });
}

void InterprocessCommunication::unregisterForNotificationsWithIdentifier(
    const std::string& name, const std::shared_ptr<zmplatform::Object>& observer) {
    if (observer) zmplatform::DarwinNotifyCenter::shared().removeObserver(observer.get(), name);
}

void InterprocessCommunication::clientAddUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer,
                                                             Selector selector) {
    registerForNotificationsWithIdentifier(kBroadcastStartedNotification, observer);
    registerForNotificationsWithIdentifier(kBroadcastFinishedNotification, observer);
    AddMonitor(observer, std::move(selector));
}

void InterprocessCommunication::clientRemoveUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer) {
    unregisterForNotificationsWithIdentifier(kBroadcastStartedNotification, observer);
    unregisterForNotificationsWithIdentifier(kBroadcastFinishedNotification, observer);
    RemoveMonitor(observer);
}

void InterprocessCommunication::serverAddUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer,
                                                             Selector selector) {
    registerForNotificationsWithIdentifier(kStopBroadcastNotification, observer);
    AddMonitor(observer, std::move(selector));
}

void InterprocessCommunication::serverRemoveUploaderEventMonitor(const std::shared_ptr<zmplatform::Object>& observer) {
    unregisterForNotificationsWithIdentifier(kStopBroadcastNotification, observer);
    RemoveMonitor(observer);
}

}  // namespace zmvnc
