// The extension's end of the broadcast notifications: watches "stopBroadcast" as the extension
// does, says "ready", posts the start and the end of a broadcast, then prints every identifier
// relayed to it, one a line, and exits 0 on "stopBroadcast" (1 when none comes within 20 s).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"

struct Observer : zmplatform::Object {};

int main() {
    std::mutex mutex;
    std::condition_variable heard;
    bool stopped = false;
    auto observer = std::make_shared<Observer>();
    zmvnc::InterprocessCommunication ipc;
    ipc.serverAddUploaderEventMonitor(observer, [&](const zmplatform::Notification& note) {
        std::string identifier = note.userInfo["identifier"].asText();
        std::printf("%s\n", identifier.c_str());
        std::fflush(stdout);
        std::lock_guard<std::mutex> lock(mutex);
        if (identifier == zmvnc::kStopBroadcastNotification) stopped = true;
        heard.notify_all();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    zmvnc::AppExtentionTool::sendNotificationForMessageWithIdentifier(zmvnc::kBroadcastStartedNotification);
    zmvnc::AppExtentionTool::sendNotificationForMessageWithIdentifier(zmvnc::kBroadcastFinishedNotification);
    std::unique_lock<std::mutex> lock(mutex);
    bool ok = heard.wait_for(lock, std::chrono::seconds(20), [&] { return stopped; });
    lock.unlock();
    ipc.serverRemoveUploaderEventMonitor(observer);
    return ok ? 0 : 1;
}
