// The adaptors of the two room switches: into a group room (state 8) and back to the main
// room (state 9). Both notifies speak to the start-up delegate; the app makes neither. Main
// thread; see BaseStateAdaptor.h for the notify pattern and its lock.
//
// The same event means opposite things in the two states: 12 cancels a switch into a group
// room but completes one back to the main room, 17 the reverse.
#pragma once

#include <memory>

#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"

class SwitchGroupRoomNotify : public meetingcoreadaptor::StartupReportNotify<SwitchGroupConfStateCallback> {
public:
    // Debug lines only.
    void enterIntoGroupRoomView() override;
    void backToMainRoom() override;
};

class SwitchMainRoomNotify : public meetingcoreadaptor::StartupReportNotify<SwitchMainConfStateCallback> {
public:
    // Debug lines only.
    void enterIntoMainRoomView() override;
    void backToGroupRoom() override;
};

class SwitchGroupRoomStateAdaptor : public BaseStateAdaptor<SwitchGroupConfState, SwitchGroupRoomNotify>,
                                    public BaseStateAdaptorProtocol<StartupRoomStateDelegate> {
public:
    SwitchGroupRoomStateAdaptor() = default;
    ~SwitchGroupRoomStateAdaptor() override { ReleaseState(); }

    void setUICallback(std::weak_ptr<StartupRoomStateDelegate> delegate) override;

    void Switch();         // state 8 current; event 16
    void CancelSwitch();   // event 12
    void SwitchSuccess();  // event 17
};

class SwitchMainRoomStateAdaptor : public BaseStateAdaptor<SwitchMainConfState, SwitchMainRoomNotify>,
                                   public BaseStateAdaptorProtocol<StartupRoomStateDelegate> {
public:
    SwitchMainRoomStateAdaptor() = default;
    ~SwitchMainRoomStateAdaptor() override { ReleaseState(); }

    void setUICallback(std::weak_ptr<StartupRoomStateDelegate> delegate) override;

    void Switch();         // state 9 current; event 20
    void CancelSwitch();   // event 17
    void SwitchSuccess();  // event 12
};
