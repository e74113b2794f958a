// The application delegate: the start-up sequence, the life-cycle handlers (background,
// foreground, terminate, orientation, opening by URL) and the app-wide flags and signals of
// AppDelegateState.
//
// Start-up (didFinishLaunching), in this order: portrait status bar; the crash-reporting client
// (only for kCrashReportingBundleIds); the log level 7; the local-notification registration;
// initLocalDir; the data container (start-up goes on whatever it reports) and the analytics
// device id; the idle-state adaptor; the share platforms (standard edition); the flags;
// English strings unless supportCurrentLanguage; the URL flags; signalActive (YES) and
// signInActive; the 15-second idle timer; the window; the routes; the login navigation
// controller; the launch guide (first launch of a version: the version is stored at once) or
// the start screen; the privacy notice; the loading view's style; the OEM information (written
// only when the stored one differs); the web bridge (its front-service hooks installed);
// checkLocalConfig; the network state and its monitoring; the analytics agent; the crash-dump
// writer (its own upload off); the event "launch"; the pending crash reports.
//
// Every call out of the app shell goes through AppServices, whose defaults are the real
// services; each call names itself to AppServices::trace (when set) as it is made, so that a
// test sees the order of the calls. Services of screens built later (the room list's relogin,
// the sign-in and join screens' cancels, the room start-up's cancel and the screen share's
// stop) are empty until those screens install theirs. The meeting's exit asks the room
// service's meeting screen to leave (exitMeetingRoomSubject).
//
// Main thread only: the platform calls the delegate there, the idle timer runs on the main
// loop, the guide's button hops to the main queue; the reachability callback only calls
// setNetState of the web bridge.
#pragma once

#include <cstdint>
#include <functional>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/NoneStateAdaptor.h"
#include "Classes/Base/AppDelegateState.h"
#include "platform/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

class tagOEMInfoObj;
class LoginParamObj;
class NetworkParamObj;

struct AppServices {
    // Told the name of each call as it is made (nothing when empty).
    std::function<void(const std::string&)> trace;

    // What start-up reads: the defaults store (null: UserDefaults::standard()), the bundle's
    // Info.plist, the localised texts and the device's first preferred language.
    zmplatform::UserDefaults* userDefaults = nullptr;
    std::function<zmplatform::Value()> infoDictionary;
    std::function<std::string(const std::string& key)> localizedString;
    std::function<std::string()> preferredLanguage;
    // The window start-up makes (one of the main screen's bounds by default).
    std::function<zmplatform::UIWindowRef()> makeWindow;

    std::function<void(const std::string& appId, bool development)> startCrashReporting;
    std::function<void(uint32_t level)> setLogLevel;
    std::function<void()> registerNotification;
    std::function<std::string()> documentsPath;
    std::function<void(const std::string& dir)> setLocalDir;
    std::function<bool()> initDataContainer;
    std::function<std::string()> deviceId;
    std::function<void(const std::string&)> setDeviceId;
    std::function<std::shared_ptr<void>(std::weak_ptr<NoneStateDelegate>)> makeNoneStateAdaptor;
    std::function<bool()> isStandardEdition;
    std::function<void()> registerSharePlatforms;
    std::function<void(const std::string& code)> switchLanguage;
    std::function<void()> registerRoutes;
    // Puts the privacy notice up when due: false then (it is due).
    std::function<bool()> pushPrivacyHint;
    std::function<void()> styleLoadingView;
    std::function<void(tagOEMInfoObj&)> readOemInfo;
    std::function<bool(const tagOEMInfoObj&)> isEqualOemInfo;
    std::function<void(const tagOEMInfoObj&)> writeOemInfo;
    std::function<void()> initWebManager;
    std::function<void(bool)> setNetState;
    std::function<void(std::function<void(int status)>)> monitorReachability;
    std::function<void()> startAnalytics;
    std::function<void()> startCrashDumpWriter;
    std::function<void(const std::string&)> postEvent;
    std::function<void()> crashUpload;
    // The life cycle's.
    std::function<uint64_t()> meetingStep;
    std::function<bool()> publicLogin;
    std::function<void()> relogin;
    std::function<void()> stopShareScreen;
    std::function<int32_t()> appStep;
    std::function<void()> cancelLogin;
    std::function<void()> cancelEnter;
    std::function<void()> cancelStartupRoom;
    std::function<void()> exitMeetingRoom;
    std::function<void()> exitWebManager;
    std::function<void()> logoutPresence;
    std::function<void()> releaseDataContainer;
    std::function<void()> stopCrashDumpWriter;
    std::function<void()> removeDeliveredNotifications;
    std::function<void()> cancelLegacyNotifications;
    std::function<void(const std::string& address, const std::string& port)> updateCurrentServerAddr;
    std::function<void(const std::string& address, const std::string& port)> savePrivateServer;
    // The URL login's.
    std::function<void()> logoutWeb;       // the web bridge's loginout
    std::function<void()> roomListLogOut;  // the live room list signs out
    std::function<bool(NetworkParamObj&)> readNetParam;
    std::function<void(const NetworkParamObj&)> writeNetParam;
    std::function<void(LoginParamObj&)> getConfigLoginParam;
    std::function<void(LoginParamObj&)> saveLoginParam2Cache;
    std::function<void(const zmplatform::Value::Dict& items, uint64_t serverType)> insertURLLoginInfo;
    std::function<bool(const std::string& route)> openRoute;
    // The login start screen's autoSignUp when it is the top screen.
    std::function<void()> autoSignUpIfTop;

    // The real services.
    static AppServices defaults();
};

class AppDelegate : public AppDelegateState {
public:
    // The bundle identifiers for which the crash-reporting client starts, and its app id.
    static const std::vector<std::string>& crashReportingBundleIds();
    static constexpr const char* kCrashReportingAppId = "5c1d2e3f4a";
    static constexpr uint32_t kStartLogLevel = 7;
    static constexpr uint32_t kIdleTimerMs = 15000;
    static constexpr const char* kDefaultPrivateServer = "127.0.0.1";
    static constexpr const char* kDefaultPrivatePort = "1089";

    explicit AppDelegate(AppServices services = AppServices::defaults());
    ~AppDelegate() override;

    bool didFinishLaunching(zmplatform::UIApplication& app) override;
    void didEnterBackground(zmplatform::UIApplication& app) override;
    void willEnterForeground(zmplatform::UIApplication& app) override;
    void willTerminate(zmplatform::UIApplication& app) override;
    unsigned supportedInterfaceOrientationsForWindow(zmplatform::UIApplication& app, zmplatform::UIWindow* window) override;
    // The URL entry point of the platform: openURLWithOptions from system 9 on, else
    // openURLWithSourceApplication.
    bool openURL(zmplatform::UIApplication& app, const std::string& url) override;
    // Both: nothing while the privacy notice is due (it goes up); else out of the meeting
    // room's orientation, then the URL login when the system version is theirs (9 and later,
    // earlier). Both answer YES.
    bool openURLWithOptions(zmplatform::UIApplication& app, const std::string& url);
    bool openURLWithSourceApplication(zmplatform::UIApplication& app, const std::string& url);

    // The URL login: what is under way cancelled by the meeting step, the URL's values applied
    // (handleURLLoginParam), the login navigation back at its root and the start screen's
    // autoSignUp; cleanedDataBeforeURLLogin is NO until one main-queue turn later. A social
    // login's callback sets openByApps only; a URL without items only leaves a meeting.
    void handleurl2Login(const std::string& url);
    // Applies the stored URL's values: the network port, the login parameters (cached), the
    // front service's URL record (server type 2 for the scheme kLauncherScheme, else 0) and
    // "localFeatureVersion" 0. Without items: leaves a meeting room the core is in.
    void handleURLLoginParam();
    // The parser (see URLLoginParser.h).
    static void getURLItemArray(const std::string& host, zmplatform::Value::Dict& items);
    static constexpr const char* kLauncherScheme = "launcher.kaldoent";
    static constexpr uint64_t kServerTypePrivate = 2;
    // The callback schemes of the social kit's apps (QQ, WeChat).
    static std::vector<std::string> socialCallbackSchemes();

    bool supportCurrentLanguage() const;
    bool initLocalDir();
    void disableIdleTimer();
    void checkLocalConfig();
    void initPrivateConfig();
    void removeSignInNotifications() override;
    // YES when the last URL login was an anonymous join (user type 2).
    // (The values of the last URL login: urlLoginValues() of AppDelegateState.)
    bool urlLoginWithUnregister() { return urlLoginValues().userType == 2; }

    AppServices& services() { return m_services; }

private:
    template <class F, class... Args>
    auto Call(const char* name, F& f, Args&&... args) {
        if (m_services.trace) m_services.trace(name);
        using R = decltype(f(std::forward<Args>(args)...));
        if constexpr (std::is_void_v<R>) {
            if (f) f(std::forward<Args>(args)...);
        } else {
            return f ? f(std::forward<Args>(args)...) : R{};
        }
    }
    void ShowLaunchScreen();
    zmplatform::UserDefaults& Defaults() const;
    std::string Localized(const std::string& key) const;

    AppServices m_services;
    std::shared_ptr<NoneStateDelegate> m_noneStateDelegate;
    zmplatform::LoopRef m_timerLoop;
    zmplatform::LoopTimerId m_idleTimer = 0;
};
