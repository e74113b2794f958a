// The user log-in state's adaptor (state 2), complete though the app makes none. The state is
// kept only when it is a LoginConfState; otherwise the adaptor holds none and its commands do
// nothing. Main thread; see BaseStateAdaptor.h for the notify pattern and its lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/ConfStates.h"

class LoginStateDelegate {
public:
    virtual ~LoginStateDelegate() = default;
    virtual void OnActionResult(int64_t /*result*/) {}
    virtual void OnSessionClosed() {}
    virtual void OnSessionCreateFailed() {}
    virtual bool OnNotNeedUpdate() { return false; }
    virtual bool OnNeedUpdate(bool /*force*/, const std::string& /*version*/, const std::vector<std::string>& /*urls*/) {
        return false;
    }
};

class CLoginServerNotify : public LoginConfStateCallback, public StateNotifyBase<LoginStateDelegate> {
public:
    void OnActionResult(int nResult) override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    void OnReservedEntry() override {}
    void OnCancelLogin() override {}
    void OnReservedCancelEvent() override {}
    void OnReservedEntry2() override {}
    // The core's forms carry nothing and want no answer: the delegate is asked (an update
    // notice with no version and no address) and its answer dropped.
    void OnNotNeedUpdate() override;
    void OnNeedUpdate() override;

    // The forms that answer: the delegate's answer, NO without a delegate.
    bool AnswerNotNeedUpdate();
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls);
};

class LoginStateAdaptor : public BaseStateAdaptor<LoginConfState, CLoginServerNotify>,
                          public BaseStateAdaptorProtocol<LoginStateDelegate> {
public:
    LoginStateAdaptor() = default;
    ~LoginStateAdaptor() override { ReleaseState(); }

    void setUICallback(std::weak_ptr<LoginStateDelegate> delegate) override;

    void checkNeedUpdate() {}
    // State 2 becomes current; event 2 starts the front-server user log-in.
    void loginServer();
    // Cancels the action; event 22.
    void cancelLogin();
    void loginDone() {}
};
