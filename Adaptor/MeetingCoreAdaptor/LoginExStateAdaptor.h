// The private-server log-in state's adaptor (state 4), made by the web-API facade. The state
// is kept only when it is a LoginFrontServerConfState; otherwise the adaptor holds none and
// its commands do nothing. Main thread; see BaseStateAdaptor.h for the notify pattern and its
// lock.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/ConfStates.h"

class RoomInfoObj;

class LoginExStateDelegate {
public:
    virtual ~LoginExStateDelegate() = default;
    virtual void OnSessionClosed() {}
    virtual void OnSessionCreateFailed() {}
    virtual bool OnNotNeedUpdate() { return false; }
    virtual bool OnNeedUpdate(bool /*force*/, const std::string& /*version*/, const std::vector<std::string>& /*urls*/) {
        return false;
    }
    // The front server's rooms, in its order; empty (never missing) for an empty list.
    virtual void OnLoadRoomList(const std::vector<std::shared_ptr<RoomInfoObj>>& /*rooms*/) {}
    virtual void OnActionResult(int64_t /*result*/) {}
    virtual void OnLoadRoomFailed(int64_t /*result*/) {}
};

class CLoginServerExNotify : public LoginFrontServerConfStateCallback, public StateNotifyBase<LoginExStateDelegate> {
public:
    void OnActionResult(int nResult) override;
    void OnSessionClosed() override;
    void OnSessionCreateFailed() override;
    // The rooms as new records; the top-node flag is not passed on.
    void OnLoadRoomList(const std::list<RoomInfo>& rooms, bool bTopNode) override;
    void OnStartupRoom() override {}
    void OnCancelLogin() override {}
    // The core's forms carry nothing and want no answer: the delegate is asked (an update
    // notice with no version and no address) and its answer dropped.
    void OnNotNeedUpdate() override;
    void OnNeedUpdate() override;
    void OnLoadRoomFailed(int nResult) override;

    // The forms that answer: the delegate's answer, NO without a delegate.
    bool AnswerNotNeedUpdate();
    bool OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls);
};

class LoginExStateAdaptor : public BaseStateAdaptor<LoginFrontServerConfState, CLoginServerExNotify>,
                            public BaseStateAdaptorProtocol<LoginExStateDelegate> {
public:
    LoginExStateAdaptor() = default;
    ~LoginExStateAdaptor() override { ReleaseState(); }

    void setUICallback(std::weak_ptr<LoginExStateDelegate> delegate) override;

    void checkNeedUpdate() {}
    // State 4 becomes current; event 2: the front-server user log-in.
    void loginServer();
    // Event 3: the room list on the log-in session.
    void queryRoomList();
    // Cancels the action; event 22.
    void cancelLogin();
    // Ends the log-in action; event 8.
    void startupRoom();
};
