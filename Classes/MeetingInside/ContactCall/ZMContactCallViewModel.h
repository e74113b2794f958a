// The in-app call view model, as the contacts screens reach it through the application
// delegate's contactCallViewModel (AppDelegateFlags): a call to one company user, and a call to a
// whole contact group. The contact-call screens provide the object; while the flag holds none,
// the contacts screens call nothing.
//
// Main thread only.
#pragma once

#include <memory>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/records/WebRecords.h"

class ZMContactCallViewModel : public ZMViewModel {
public:
    // Starts a call to that user: an instant meeting with the user as its only invitee.
    virtual void createInstantMeetingWithTagOnlineUserInfoObj(const std::shared_ptr<tagOnlineUserInfoObj>& user) = 0;
    // Starts a call to the whole group: its members become the invitees.
    virtual void createInstantMeetingWithGroupInfoObj(const std::shared_ptr<tagGroupInfoObj>& group) = 0;
};
