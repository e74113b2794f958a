// Local notifications of the app: the permission asked for at launch, and the notification
// that announces a contact-call invitation. A refused permission only keeps the notification
// from showing. Main thread only, no state of its own.
#pragma once

#include <string>

#include "platform/foundation/Value.h"

class ZMNotificationManager {
public:
    // Authorisation of alerts, badges and sounds (7) from the user-notification centre on system
    // 10 and later (the answer is only logged); the same types registered on the application
    // before.
    static void registerNotification();
    // A notification with the default sound, delivered at once (a trigger of 0.001 s), under a new
    // UUID; before system 10 a legacy local notification presented at once.
    static void sendLocalNotificationWithTitle(const std::string& title, const std::string& body,
                                               const zmplatform::Value::Dict& userInfo);
};
