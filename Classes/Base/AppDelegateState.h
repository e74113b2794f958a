// The application delegate's run state: the window, the login navigation controller, the
// idle-state adaptor it keeps alive, the app-wide flags, the two life-cycle signals, the values
// of the last URL login and the "URL entry point ran" event. The app's AppDelegate derives from
// AppDelegateState; screens reach it through the shared application's delegate (shared()).
//
// The flags live in the one process-wide flags object of the records library
// (AppDelegateFlags::shared(), which the bridges read): the state holds no copy of its own.
//
// Main thread only, no locking: flags are read and written there and the signals send there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/records/AppShell.h"
#include "platform/reactive/Lifetime.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIViewController.h"

// The flags of the application delegate, with their launch values: the records library's
// flags (logged out, active, not opened by any URL) and the ones only the app shell uses.
class AppRunFlags : public AppDelegateFlags {
public:
    bool shouldRotate = false;               // landscape allowed (the meeting screen)
    bool isSignInNotification = false;       // a roll-call reminder is pending
    bool doNotDisturbInMeeting = true;       // calls are turned away in a meeting
    bool isDoNotDisturbInMeeting() const { return doNotDisturbInMeeting; }
    bool cleanedDataBeforeURLLogin = true;   // no URL login hand-over in progress
    std::string url;                         // the last URL the app was opened with
};

// What the last URL-scheme login carried (a key the URL lacked: empty or 0).
struct URLLoginValues {
    std::string userName;       // "userName"
    std::string password;       // "userPwd"
    std::string roomId;         // "roomID"
    std::string roomPassword;   // "roomPwd"
    std::string serverAddress;  // the first of "svrAddress" split at ","
    std::string nickName;       // "nickName"
    int userType = 0;           // "userType", its low 10 bits
    int32_t autoLogin = 0;      // "auto"
    int32_t serverPort = 0;     // the first of "svrPort" split at ","
    int32_t openByLink = 0;     // "openByLink"
    bool md5Password = false;   // "umd5pwd"
};

class AppDelegateState : public zmplatform::UIApplicationDelegate {
public:
    AppDelegateState();
    // Completes signalActive and signInActive.
    ~AppDelegateState() override;

    // The delegate of the shared application when it is one of these; nullptr otherwise.
    static AppDelegateState* shared();

    zmplatform::UIWindowRef window() const override { return m_window; }
    void setWindow(zmplatform::UIWindowRef window) { m_window = std::move(window); }
    const std::shared_ptr<zmplatform::UINavigationController>& loginRootViewController() const { return m_loginRoot; }
    void setLoginRootViewController(std::shared_ptr<zmplatform::UINavigationController> nav) {
        m_loginRoot = std::move(nav);
    }
    // Keeps the idle-state adaptor alive for the life of the process.
    const std::shared_ptr<void>& noneConfStateAdaptor() const { return m_idleAdaptor; }
    void setNoneConfStateAdaptor(std::shared_ptr<void> adaptor) { m_idleAdaptor = std::move(adaptor); }

    // The process-wide flags object (made, with launch values, when the one installed is not
    // an AppRunFlags).
    static AppRunFlags& flags();

    // true on entering the foreground, false on entering the background; a new subscriber gets
    // the current state at once.
    const zmplatform::rx::BehaviorSubject<bool>& signalActive() const { return m_signalActive; }
    // Sent when the app comes back to the foreground while a roll-call reminder is pending;
    // replays nothing.
    const zmplatform::rx::Subject<zmplatform::rx::Unit>& signInActive() const { return m_signInActive; }
    // Fired once the URL entry point has run.
    const zmplatform::rx::EventStream<>& urlEntryDone() const { return m_urlEntryDone; }

    URLLoginValues& urlLoginValues() { return m_urlLogin; }

    // A pending roll-call reminder is called off: the flag cleared, the delivered and pending
    // local notifications removed (the legacy list below system 10). Nothing when none is pending.
    virtual void removeSignInNotifications();

    // Life cycle: the flags and the signals follow the app's state.
    void didEnterBackground(zmplatform::UIApplication& app) override;
    void willEnterForeground(zmplatform::UIApplication& app) override;

private:
    zmplatform::UIWindowRef m_window;
    std::shared_ptr<zmplatform::UINavigationController> m_loginRoot;
    std::shared_ptr<void> m_idleAdaptor;
    zmplatform::rx::BehaviorSubject<bool> m_signalActive{true};
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_signInActive;
    zmplatform::rx::EventStream<> m_urlEntryDone;
    URLLoginValues m_urlLogin;
};
