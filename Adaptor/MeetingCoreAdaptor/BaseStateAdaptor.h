// The shape every adaptor of the conference core takes: it borrows the core object it drives
// (a conference state, or the container's update check or entrance request; the core owns
// them for the life of the process) and owns a notify object that implements the core's
// callback interface and hands each callback on to an application-side delegate.
//
// The notify pattern, shared by every bridge built on this:
// - A delegate interface is an abstract class whose methods have empty bodies; a query
//   answers NO (false). An implementer overrides what it listens to.
// - The notify holds its delegate weakly (std::weak_ptr) and never keeps it alive. Each
//   callback loads it once; when the delegate has gone the callback goes nowhere and a query
//   answers NO. The strong reference is held for the length of the call, so a delegate
//   released by someone else during its own callback stays alive until it returns.
// - The adaptor installs its notify as the state's callback; the state set by the most recent
//   setUICallback on any adaptor of it calls that adaptor's notify. Releasing an adaptor
//   detaches its notify from the state when the state still points at it, then frees it, so
//   no event that arrives later reaches freed memory.
//
// Threads and locks: the adaptors are made, used and released on the main thread, where the
// core delivers every callback (its hub hops there first). The one lock is DelegateRef's,
// which guards the weak reference only: it is a leaf (nothing else is taken under it) and is
// never held while a delegate runs, so a delegate may call anything of the adaptor, re-point
// it, or release it from its callback. A notify touches none of its own members after it
// called its delegate.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStateController.h"

namespace meetingcoreadaptor {

// A notify's weak reference to its delegate. Set and Load may be called from any thread.
template <class Delegate>
class DelegateRef {
public:
    void Set(std::weak_ptr<Delegate> delegate) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_delegate = std::move(delegate);
    }
    void Clear() { Set(std::weak_ptr<Delegate>()); }
    // A strong reference for one callback; null when the delegate has gone or was never set.
    std::shared_ptr<Delegate> Load() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_delegate.lock();
    }

private:
    mutable std::mutex m_lock;
    std::weak_ptr<Delegate> m_delegate;
};

}  // namespace meetingcoreadaptor

// The interface of the state adaptors: made, then armed with a delegate.
template <class Delegate>
class BaseStateAdaptorProtocol {
public:
    virtual ~BaseStateAdaptorProtocol() = default;
    // setUICallback with the delegate; the adaptor itself.
    virtual BaseStateAdaptorProtocol& initWithUICallback(std::weak_ptr<Delegate> delegate) {
        setUICallback(std::move(delegate));
        return *this;
    }
    // Takes the core object when it has none yet, makes the notify when there is none, points
    // the notify at the delegate and (for the states) installs it as the state's callback.
    // Called again with another delegate, it only re-points the reference and re-installs the
    // same notify.
    virtual void setUICallback(std::weak_ptr<Delegate> delegate) = 0;
};

// A borrowed core object and an owned notify.
template <class Action, class Notify>
class BaseStateAdaptor {
public:
    BaseStateAdaptor(const BaseStateAdaptor&) = delete;
    BaseStateAdaptor& operator=(const BaseStateAdaptor&) = delete;

    // The core object driven (null when it could not be had or is of another class).
    Action* GetAction() const { return m_pAction; }
    // The notify (null before the first setUICallback).
    Notify* GetNotify() const { return m_pNotify.get(); }

protected:
    BaseStateAdaptor() = default;
    virtual ~BaseStateAdaptor() = default;

    // The controller the states come from: the container's. A test may put its own.
    virtual ConfStateController* StateController() { return CConfDataContainer::getInstance().GetStateController(); }

    // Steps shared by every setUICallback: the state of that number, kept only when it is of
    // the class Action; the notify; the notify's delegate.
    template <class Delegate>
    void ArmState(ConfStateEnum state, std::weak_ptr<Delegate> delegate) {
        if (m_pAction == nullptr) {
            ConfStateController* controller = StateController();
            m_pAction = controller != nullptr ? dynamic_cast<Action*>(controller->getStateObj(state)) : nullptr;
        }
        ArmNotify(std::move(delegate));
    }
    template <class Delegate>
    void ArmNotify(std::weak_ptr<Delegate> delegate) {
        if (!m_pNotify) m_pNotify = std::make_unique<Notify>();
        m_pNotify->SetDelegate(std::move(delegate));
    }
    // The release of a state adaptor whose state has SetCallback/GetCallback: detaches the
    // notify when the state still calls it, clears the delegate and frees the notify.
    void ReleaseState() {
        if (m_pAction != nullptr && m_pNotify && m_pAction->GetCallback() == m_pNotify.get())
            m_pAction->SetCallback(nullptr);
        ReleaseNotify();
    }
    void ReleaseNotify() {
        m_pAction = nullptr;
        if (m_pNotify) m_pNotify->ClearDelegate();
        m_pNotify.reset();
    }

    Action* m_pAction = nullptr;       // borrowed
    std::unique_ptr<Notify> m_pNotify;  // owned
};

// The weak delegate of a notify and the one-load-per-callback forwarding.
template <class Delegate>
class StateNotifyBase {
public:
    void SetDelegate(std::weak_ptr<Delegate> delegate) { m_delegate.Set(std::move(delegate)); }
    void ClearDelegate() { m_delegate.Clear(); }
    std::shared_ptr<Delegate> GetDelegate() const { return m_delegate.Load(); }

protected:
    // Calls f with the delegate when there is one.
    template <class F>
    void Tell(F&& f) const {
        if (std::shared_ptr<Delegate> delegate = m_delegate.Load()) f(*delegate);
    }
    // The delegate's answer; NO when there is no delegate.
    template <class F>
    bool Ask(F&& f) const {
        std::shared_ptr<Delegate> delegate = m_delegate.Load();
        return delegate ? static_cast<bool>(f(*delegate)) : false;
    }

private:
    meetingcoreadaptor::DelegateRef<Delegate> m_delegate;
};
