// The idle state's adaptor (state 0): the app shell makes it at launch with the application
// delegate. Main thread; see BaseStateAdaptor.h for the notify pattern and its lock.
#pragma once

#include <memory>

#include "Adaptor/MeetingCoreAdaptor/BaseStateAdaptor.h"
#include "meetingcore/core/ConfStates.h"

class NoneStateDelegate {
public:
    virtual ~NoneStateDelegate() = default;
    virtual void enterIntoLoginView() {}
};

// The idle state's callback: only "enter the login view" reaches the delegate.
class NoneStateNotify : public NoneConfStateCallBack, public StateNotifyBase<NoneStateDelegate> {
public:
    void OnAccountLogin() override {}
    void OnReservedAccountEvent() override {}
    void enterIntoLoginView() override;
    void OnReserved() override {}
};

class NoneStateAdaptor : public BaseStateAdaptor<NoneConfState, NoneStateNotify>,
                         public BaseStateAdaptorProtocol<NoneStateDelegate> {
public:
    NoneStateAdaptor() = default;
    // Detaches the notify from the state when the state still calls it.
    ~NoneStateAdaptor() override;

    // The notify becomes the state's callback (the state has no setter: its member is written).
    void setUICallback(std::weak_ptr<NoneStateDelegate> delegate) override;

    // The account log-in: the idle state becomes current and posts its event 0.
    void StartLoginServer();
};
