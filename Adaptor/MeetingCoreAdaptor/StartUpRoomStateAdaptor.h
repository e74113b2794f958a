// The room start-up state's adaptor (state 5), used by the front service to join a meeting,
// and the start-up notify that the room-switch notifies (SwitchRoomStateAdaptors.h) share.
// Main thread; see BaseStateAdaptor.h for the notify pattern and its lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/ConfStates.h"

class StartupRoomStateDelegate {
public:
    virtual ~StartupRoomStateDelegate() = default;
    virtual void OnUserCancel() {}
    virtual void OnSessionClosed() {}
    virtual void OnSessionCreateFailed() {}
    // A StartupProgress value (ActionNotify.h).
    virtual void OnState(int64_t /*progress*/) {}
    // The room wants a password; whether the user will give one.
    virtual bool InputRoomPassword() { return false; }
    virtual bool OnNeedUpdate(bool /*force*/, const std::string& /*version*/,
                              const std::vector<std::string>& /*urls*/) {
        return false;
    }
    // 0 success, 4098 a room module failed to log in, else the server's error code.
    virtual void OnActionResult(int64_t /*result*/) {}
};

namespace meetingcoreadaptor {

// The start-up action's reports, shared by the start-up and both switch notifies: results,
// closings, progress and the password request reach the delegate; a module's failure and the
// state's three hooks do not.
template <class CoreCallback>
class StartupReportNotify : public CoreCallback, public StateNotifyBase<StartupRoomStateDelegate> {
public:
    void OnActionResult(int nResult) override {
        Tell([nResult](StartupRoomStateDelegate& d) { d.OnActionResult(nResult); });
    }
    void OnUserCancel() override {
        Tell([](StartupRoomStateDelegate& d) { d.OnUserCancel(); });
    }
    void OnSessionClosed() override {
        Tell([](StartupRoomStateDelegate& d) { d.OnSessionClosed(); });
    }
    void OnSessionCreateFailed() override {
        Tell([](StartupRoomStateDelegate& d) { d.OnSessionCreateFailed(); });
    }
    void OnState(int nProgress) override {
        Tell([nProgress](StartupRoomStateDelegate& d) { d.OnState(nProgress); });
    }
    void OnModuleLoginFailed(int, int) override {}
    // The core wants no answer: the delegate is asked and its answer dropped.
    void InputRoomPassword(int nAtFrontServer) override { AnswerInputRoomPassword(nAtFrontServer); }
    void OnFirstStateEvent() override {}
    void OnSecondStateEvent() override {}
    void OnThirdStateEvent() override {}
    // The core's form carries nothing and wants no answer: the delegate is asked with no
    // version and no address, and its answer dropped.
    void OnNeedUpdate() override { OnNeedUpdate(false, std::string(), std::list<std::string>()); }

    // The forms that answer: the delegate's answer, NO without a delegate. The argument of
    // the password request (who asked) is not passed on.
    bool AnswerInputRoomPassword(int /*nAtFrontServer*/) {
        return Ask([](StartupRoomStateDelegate& d) { return d.InputRoomPassword(); });
    }
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls);
};

}  // namespace meetingcoreadaptor

class CStartupRoomNotify : public meetingcoreadaptor::StartupReportNotify<StartuptRoomConfStateCallback> {
public:
    void OnCancelStartup() override {}
    void OnStartupSuccess() override {}
    void OnExitStartup() override {}
    void OnReservedEntry() override {}
    void OnReservedEntry2() override {}
    void OnReservedEntry3() override {}
};

class StartUpRoomStateAdaptor : public BaseStateAdaptor<StartupRoomConfState, CStartupRoomNotify>,
                                public BaseStateAdaptorProtocol<StartupRoomStateDelegate> {
public:
    StartUpRoomStateAdaptor() = default;
    ~StartUpRoomStateAdaptor() override { ReleaseState(); }

    void setUICallback(std::weak_ptr<StartupRoomStateDelegate> delegate) override;

    // Each makes start-up current (but the last three) and posts one event (event/steps):
    void VeriyfyUser();                              // 9/2: the user only
    void StartupMeetingRoom();                       // 9/14: user, room, enter
    void StartupMeetingRoomWhenUserSelectedRoom();   // 9/12: room and enter
    void StartupMeetingRoomWhenUpdateLater();        // 11/14
    void StartupMeetingRoomWhenInputRoomPassWord();  // 10/12: always with the room checked again
    void CancelStartup();                            // 6
    void ExitStartupMeetingRoom();                   // 22; the idle state becomes current
    void StartupSuccess();                           // 12
};
