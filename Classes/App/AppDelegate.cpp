#include "Classes/App/AppDelegate.h"

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/App/NewFeaturesViewController.h"
#include "Classes/App/PlatformKits.h"
#include "Classes/App/URLLoginParser.h"
#include "Classes/App/ZMRouter.h"
#include "Classes/Base/Overlays/GQAmazingLoadingView.h"
#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingFront/HomePage/HomePageViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewController.h"
#include "Classes/MeetingFront/Login/SignIn/KALDOSignInViewController.h"
#include "Classes/MeetingFront/Login/JoinMeeting/MeetingRoomLoadingView.h"
#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "Classes/MeetingFront/Register/RegisterViewController.h"
#include "Classes/MeetingFront/BookMeeting/BookMeetingViewController.h"
#include "Classes/MeetingFront/EditRoom/EditRoomInfoViewController.h"
#include "Classes/MeetingFront/Login/Binding/BindingViewController.h"
#include "Classes/MeetingFront/Login/KDLoginRootViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceLoginHost.h"
#include "Classes/MeetingFront/MeetingFrontService/FrontServiceWebApi.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"
#include "Classes/MeetingFront/RoomList/RoomListViewController.h"
#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"
#include "Classes/MeetingFront/ZMFileFolder/ZMFileFolderListController.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/Main/MainViewController.h"
#include "Classes/MeetingFront/Contacts/Controller/ContactsViewController.h"
#include "Classes/MeetingInside/ContactCall/ContactCallEnvironment.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/MeetingInside/More/MoreNeighbours.h"
#include "Classes/MeetingInside/More/MoreTableViewController.h"
#include "Classes/MeetingInside/More/ZMAudioTranslationViews.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/Setting/SettingsServices.h"
#include "Classes/Utils/Category/ZMStringUtils.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLogManager.h"
#include "Classes/Utils/Report/UploadLogTool.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/OEMInfoRecord.h"
#include "analytics/QPLAgent.h"
#include "platform/Console.h"
#include "platform/crash/CrashDumpWriter.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/router/URLRouter.h"
#include "platform/notifications/UserNotifications.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;

namespace {

// Share-kit registration values of the build.
constexpr const char* kWeChatAppId = "wx4b6d8f0a2c4e6a8b";
constexpr const char* kWeChatSecret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
constexpr const char* kQQAppId = "1105123456";
constexpr const char* kQQAppKey = "Zm8QkL2pXr7TnB4w";

int MajorVersion() {
    try {
        return std::stoi(UIDevice::currentDevice().systemVersion());
    } catch (...) {
        return 0;
    }
}

}  // namespace

AppServices AppServices::defaults() {
    AppServices s;
    s.infoDictionary = [] { return Bundle::main().infoDictionary(); };
    s.localizedString = [](const std::string& key) { return ZMCommonString::getCommonStringByKey(key); };
    s.preferredLanguage = [] {
        const std::vector<std::string> preferred = Locale::preferredLanguages();
        return preferred.empty() ? std::string() : preferred.front();
    };
    s.startCrashReporting = [](const std::string& id, bool dev) { CrashReportingClient::shared().startWithAppId(id, dev); };
    s.setLogLevel = [](uint32_t level) { ZMLogManager::setLevel(level); };
    s.registerNotification = [] { ZMNotificationManager::registerNotification(); };
    s.documentsPath = [] { return ZMStringUtils::documentsPath().value_or(std::string()); };
    s.setLocalDir = [](const std::string& dir) { ConfDataContainerAdaptor::getInstance().setStr_localDirPath(dir); };
    s.initDataContainer = [] {
        // The front service, made once the container runs, imports the settings' servers.
        PrivateServerLoginInfos::install();
        return ConfDataContainerAdaptor::getInstance().initDataContainer();
    };
    s.deviceId = [] { return analytics::QPLAgent::getQPLUDID(); };
    s.setDeviceId = [](const std::string& id) {
        if (auto config = ConfDataContainerAdaptor::getInstance().config()) config->SetDeviceID(id);
    };
    s.makeNoneStateAdaptor = [](std::weak_ptr<NoneStateDelegate> delegate) -> std::shared_ptr<void> {
        auto adaptor = std::make_shared<NoneStateAdaptor>();
        adaptor->setUICallback(std::move(delegate));
        return adaptor;
    };
    s.isStandardEdition = [] { return GlobalMethods::isZBMeetingStand(); };
    s.registerSharePlatforms = [] {
        SocialKit::shared().registerPlatform(SocialPlatform::WeChat, kWeChatAppId, kWeChatSecret);
        SocialKit::shared().registerPlatform(SocialPlatform::QQ, kQQAppId, kQQAppKey);
        SignInEnvironment::setSocialAuthorizer(SocialKit::signInAuthorizer());
    };
    s.switchLanguage = [](const std::string& code) { ZMCommonString::instance().onLanguage(code); };
    s.registerRoutes = [] {
        KDLoginRootViewController::registerClasses();
        KALDOLoginSuccessViewController::registerClasses();
        KALDOJoinMeetingViewController::registerClasses();
        KALDOSignInViewController::registerClasses();
        RegisterViewController::registerClasses();
        MeetingRoomLoadingView::installOverlay();
        MoreTableViewController::registerClasses();
        {
            // The More page's invitation opens the address book in its invite mode.
            MoreNeighbours neighbours = MoreNeighbours::installed();
            neighbours.presentSelectUsers = [](const UIViewControllerRef& from, int64_t mode,
                                               MoreNeighbours::SelectResult result) {
                ContactsViewController::presentSelectUserViewControllerFromViewController(
                    from, static_cast<uint64_t>(mode), [result](const OnlineUserViewModel::List& users) {
                        std::vector<MoreSelectedContact> selected;
                        for (const auto& user : users) {
                            const auto& info = user ? user->userInfo() : nullptr;
                            if (!info) continue;
                            selected.push_back({Value(Value::Dict{{"ID", Value(info->ID)},
                                                                  {"name", Value(info->name)},
                                                                  {"nickname", Value(info->nickname)},
                                                                  {"deptId", Value(info->deptId)}})});
                        }
                        if (result) result(selected);
                    });
            };
            MoreNeighbours::install(std::move(neighbours));
        }
        KALDOSettingsViewController::registerClasses();
        {
            // The settings screen's log-out goes through the live meeting list.
            SettingsServices services;
            services.loginOut = [] {
                auto list = ParentViewController::viewContollerInstanceForClass<RoomListViewController>();
                if (!list) return false;
                list->loginOut();
                return true;
            };
            SettingsServices::install(std::move(services));
        }
        RoomListViewModel::registerClasses();
        MeetingFrontTabBarViewController::registerClasses();
        // Opened by routes only: "/push/FileFolder/ZMFileFolderListVC/ZMRecordFileViewModel" and
        // "/push/HomePage/HomePageVC/ZMHomePageViewModel".
        ZMFileFolderListController::registerClasses();
        HomePageViewController::registerClasses();
        {
            // The room list asks a living meeting screen to leave before it signs out.
            RoomListViewController::Hooks list;
            list.quitMeetingScreen = [](std::function<void()> complete) {
                auto meeting = ParentViewController::viewContollerInstanceForClass<MainViewController>();
                if (!meeting) return false;
                meeting->quitMeetingRoomWithComplete(std::move(complete));
                return true;
            };
            // The booking pages: a new screen each time, the detail page with its list model.
            list.makeBookMeetingPage = []() -> UIViewControllerRef { return make<BookMeetingViewController>(); };
            list.makeBookMeetingDetailPage = [](int64_t roomId, std::shared_ptr<ZMMeetingListModel> model) -> UIViewControllerRef {
                auto page = make<BookMeetingDetailViewController>();
                page->roomID = roomId;
                page->setZMViewModel(std::move(model));
                return page;
            };
            RoomListViewController::setHooks(std::move(list));
        }
        BookMeetingViewController::registerClasses();
        EditRoomInfoViewController::registerClasses();
        MainViewController::registerClasses();
        ZMMainAudioTranslationView::installAsLanguageChooser();
        {
            // Contact calls: made by the presence login, destroyed by the list's log-out, reached
            // by the More page's invitation; the list cancels its own room start for a call.
            FrontServiceLoginHost::setContactCallViewModelMaker(
                [] { return ZMViewModel::create<ZMContactCallViewModel>(); });
            RoomListViewModel::setContactCallDestroyer(
                [](const std::shared_ptr<ZMContactCallViewModel>& call) { call->destory(); });
            ContactCallEnvironment::setCancelStartupRoom([] {
                if (auto list = ParentViewController::viewContollerInstanceForClass<RoomListViewController>())
                    list->cancelStartupRoom();
            });
            MoreNeighbours more = MoreNeighbours::installed();
            more.addMeetingUsers = [](const std::vector<Value>& users) {
                auto call = AppDelegateFlags::shared()->contactCallViewModel;
                if (!call) return;
                ZMContactCallViewModel::UserList list;
                for (const Value& user : users) {
                    auto info = std::make_shared<tagOnlineUserInfoObj>();
                    info->ID = user["ID"].asInt();
                    info->name = user["name"].asText();
                    info->nickname = user["nickname"].asText();
                    list.push_back(std::move(info));
                }
                call->addMeetingUserWithUserList(list);
            };
            MoreNeighbours::install(std::move(more));
        }
        // A room the front server does not know leaves the join history.
        FrontServiceLoginHost::setJoinHistoryRemoval([](int64_t id) { ZMJoinDropdownService::deleteJoinMeetingDropdownId(id); });
        ZMRouter::instance().registerRoutes();
    };
    s.pushPrivacyHint = [] { return GlobalMethods::pushPrivacyHint(); };
    s.styleLoadingView = [] {
        std::shared_ptr<GQAmazingLoadingView> v = GQAmazingLoadingView::shareLoadingview();
        v->showMode = 1;
        v->loadingBkColor = UIColor(15.0 / 255, 126.0 / 255, 211.0 / 255, 1);
        v->bubbleSize = CGSize{8, 8};
        v->animationDuration = 2.5;
        v->loadingRadius = 16;
    };
    s.readOemInfo = [](tagOEMInfoObj& oem) { ZMCommonString::readOemInfo(oem); };
    s.isEqualOemInfo = [](const tagOEMInfoObj& oem) {
        auto config = ConfDataContainerAdaptor::getInstance().config();
        return config ? config->IsEqualOEMInfo(&oem) : true;
    };
    s.writeOemInfo = [](const tagOEMInfoObj& oem) {
        if (auto config = ConfDataContainerAdaptor::getInstance().config()) config->WriteOEMInfoParam(&oem);
    };
    s.initWebManager = [] {
        InstallFrontServiceWebApiHooks(MeetingFrontManager::instance());
        MeetingFrontManager::instance().initManager();
    };
    s.setNetState = [](bool online) { MeetingFrontManager::instance().setNetState(online); };
    s.monitorReachability = [](std::function<void(int)> changed) {
        std::shared_ptr<ReachabilityManager> manager = ReachabilityManager::shared();
        manager->setStatusChangeCallback(std::move(changed));
        manager->startMonitoring();
    };
    s.startAnalytics = [] {
        analytics::QPLAgent::startWithAppKey(GlobalMethods::getAppkey(), 0, GlobalMethods::getQPLLink(),
                                             GlobalMethods::productVersion(), false);
    };
    // The writer never uploads by itself: the start-up's crash upload sends its dumps.
    s.startCrashDumpWriter = [] { zmplatform::CrashDumpWriter::start(); };
    s.postEvent = [](const std::string& event) { analytics::QPLAgent::postEvent(event); };
    s.crashUpload = [] { ZMCrashUpload::crashUpload(); };
    s.meetingStep = [] {
        std::shared_ptr<ZMLoginServerInfo> info = MeetingFrontService::instance().currentInfo();
        return info ? info->meetingStep : uint64_t(0);
    };
    s.publicLogin = [] { return MeetingFrontService::instance().bPublicLogin(); };
    // The room list signs in again when it is there (its screen installs what that does).
    s.relogin = [] { ZMMeetingListModel::reloginRoomListIfAny(); };
    s.appStep = [] { return ConfDataContainerAdaptor::getInstance().getAppStep(); };
    // In a room: the meeting screen leaves it (nobody listens without a room service).
    s.exitMeetingRoom = [] {
        if (auto room = MeetingRoomService::current()) room->exitMeetingRoomSubject.sendNext(zmplatform::rx::Unit{});
    };
    s.cancelLogin = [] {
        if (auto signIn = ParentViewController::viewContollerInstanceForClass<KALDOSignInViewController>())
            signIn->cancelLogin();
    };
    s.cancelEnter = [] {
        if (auto join = ParentViewController::viewContollerInstanceForClass<KALDOJoinMeetingViewController>())
            join->cancelEnter();
    };
    s.exitWebManager = [] { MeetingFrontManager::instance().exit(); };
    s.logoutPresence = [] {
        if (auto online = ConfDataContainerAdaptor::getInstance().onlineMgr())
            if (auto paas = online->paasOnlineAdaptor()) paas->logout();
    };
    s.releaseDataContainer = [] { ConfDataContainerAdaptor::getInstance().releaseDataContainer(); };
    s.stopCrashDumpWriter = [] { zmplatform::CrashDumpWriter::stop(); };
    s.removeDeliveredNotifications = [] {
        UNUserNotificationCenter::currentNotificationCenter().removeAllDeliveredNotifications();
        UNUserNotificationCenter::currentNotificationCenter().removeAllPendingNotificationRequests();
    };
    s.cancelLegacyNotifications = [] { LegacyLocalNotifications::shared().cancelAllLocalNotifications(); };
    s.updateCurrentServerAddr = [](const std::string& a, const std::string& p) {
        MeetingFrontService::instance().updateCurrentServerAddr(a, p);
    };
    s.savePrivateServer = [](const std::string& a, const std::string& p) {
        PrivateServerLoginInfos::sharedInstance().savePrivateServerWithAddress(a, p);
    };
    s.cancelStartupRoom = [] {
        if (auto list = ParentViewController::viewContollerInstanceForClass<RoomListViewController>()) list->cancelStartupRoom();
    };
    s.roomListLogOut = [] {
        if (auto list = ParentViewController::viewContollerInstanceForClass<RoomListViewController>()) list->loginOut();
    };
    s.logoutWeb = [] { MeetingFrontManager::instance().loginout(); };
    s.readNetParam = [](NetworkParamObj& param) {
        auto config = ConfDataContainerAdaptor::getInstance().config();
        return config ? config->ReadNetParam(&param) : false;
    };
    s.writeNetParam = [](const NetworkParamObj& param) {
        if (auto config = ConfDataContainerAdaptor::getInstance().config()) config->WriteNetParam(&param);
    };
    s.getConfigLoginParam = [](LoginParamObj& param) { MeetingFrontService::instance().getConfigLoginParam(&param); };
    s.saveLoginParam2Cache = [](LoginParamObj& param) { MeetingFrontService::instance().saveLoginParam2Cache(&param); };
    s.insertURLLoginInfo = [](const Value::Dict& items, uint64_t type) {
        MeetingFrontService::instance().insertURLLoginInfoWithDic(items, type);
    };
    s.openRoute = [](const std::string& route) { return URLRouter::globalRoutes().routeURL(route); };
    s.autoSignUpIfTop = [] {
        if (auto root = std::dynamic_pointer_cast<KDLoginRootViewController>(ParentViewController::topVC())) root->autoSignUp();
    };
    return s;
}

const std::vector<std::string>& AppDelegate::crashReportingBundleIds() {
    static const std::vector<std::string> ids = {"com.kaldo.meeting", "com.kaldo.meeting.enterprise"};
    return ids;
}

AppDelegate::AppDelegate(AppServices services)
    : m_services(std::move(services)), m_noneStateDelegate(std::make_shared<NoneStateDelegate>()) {}

AppDelegate::~AppDelegate() {
    // The timer lives with the process; a delegate that goes first (tests) takes it along.
    if (m_idleTimer) m_timerLoop.CancelTimer(m_idleTimer);
}

bool AppDelegate::didFinishLaunching(UIApplication& app) {
    AppRunFlags& f = flags();
    // 1. portrait status bar: the window follows the supported orientations below.
    if (m_services.trace) m_services.trace("statusBarPortrait");
    // 2. crash reporting, only for the app's own identifiers
    const Value info = m_services.infoDictionary ? m_services.infoDictionary() : Value();
    const std::string bundleId = info["CFBundleIdentifier"].asText();
    const auto& ids = crashReportingBundleIds();
    if (std::find(ids.begin(), ids.end(), bundleId) != ids.end()) {
        const bool development = info["isDevelopment"].asBool();
        Call("startCrashReporting", m_services.startCrashReporting, std::string(kCrashReportingAppId), development);
    }
    Call("setLogLevel", m_services.setLogLevel, kStartLogLevel);
    Call("registerNotification", m_services.registerNotification);
    initLocalDir();
    const bool containerStarted = Call("initDataContainer", m_services.initDataContainer);
    if (!containerStarted) ConsoleWrite("AppDelegate: the data container did not start; start-up goes on");
    Call("setDeviceId", m_services.setDeviceId, Call("deviceId", m_services.deviceId));
    setNoneConfStateAdaptor(Call("makeNoneStateAdaptor", m_services.makeNoneStateAdaptor,
                                 std::weak_ptr<NoneStateDelegate>(m_noneStateDelegate)));
    if (Call("isStandardEdition", m_services.isStandardEdition))
        Call("registerSharePlatforms", m_services.registerSharePlatforms);
    // A launch into the background (or one that went there before it finished) is not active
    // until the app comes to the foreground.
    const bool active = app.applicationState() != UIApplicationState::Background;
    f.isLogOut = true;
    f.isAppActived = active;
    f.shouldRotate = false;
    f.isSignInNotification = false;
    f.isOnMeetingRoom = false;
    f.doNotDisturbInMeeting = true;
    if (!supportCurrentLanguage()) Call("switchLanguage", m_services.switchLanguage, std::string("en"));
    f.openWithUrl = false;
    f.openByLink = false;
    f.openByApps = false;
    f.cleanedDataBeforeURLLogin = true;
    signalActive().sendNext(active);
    // 13. the idle timer, every 15 s on the main loop
    m_timerLoop = MainLoop::Main();
    m_idleTimer = m_timerLoop.AddTimer(kIdleTimerMs, [this] { disableIdleTimer(); });
    UIWindowRef window = m_services.makeWindow ? m_services.makeWindow() : nullptr;
    if (!window) window = make<UIWindow>(UIScreen::mainScreen().bounds());
    window->setBackgroundColor(zm_rgbByHexString("ffffff"));
    setWindow(window);
    Call("registerRoutes", m_services.registerRoutes);
    {
        // The start screen's autoSignUp applies a URL login's values again.
        LoginRootHooks hooks;
        hooks.handleURLLoginParam = [] {
            if (auto* delegate = dynamic_cast<AppDelegate*>(AppDelegateState::shared())) delegate->handleURLLoginParam();
        };
        LoginRootHooks::install(std::move(hooks));
    }
    setLoginRootViewController(make<UIBGNavigationController>(make<KDLoginRootViewController>()));
    ShowLaunchScreen();
    Call("pushPrivacyHint", m_services.pushPrivacyHint);
    Call("styleLoadingView", m_services.styleLoadingView);
    tagOEMInfoObj oem;
    Call("readOemInfo", m_services.readOemInfo, oem);
    if (!Call("isEqualOemInfo", m_services.isEqualOemInfo, oem)) Call("writeOemInfo", m_services.writeOemInfo, oem);
    Call("initWebManager", m_services.initWebManager);
    checkLocalConfig();
    Call("setNetState", m_services.setNetState, true);
    std::function<void(bool)> setNetState = m_services.setNetState;
    Call("monitorReachability", m_services.monitorReachability, [setNetState](int status) {
        if (setNetState) setNetState(status != kReachabilityNotReachable);
    });
    Call("startAnalytics", m_services.startAnalytics);
    Call("startCrashDumpWriter", m_services.startCrashDumpWriter);
    Call("postEvent", m_services.postEvent, std::string("launch"));
    Call("crashUpload", m_services.crashUpload);
    return true;
}

void AppDelegate::ShowLaunchScreen() {
    UserDefaults& defaults = Defaults();
    const Value info = m_services.infoDictionary ? m_services.infoDictionary() : Value();
    const std::string version = info["CFBundleVersion"].asText();
    const bool stored = defaults.contains("CFBundleVersion");
    if (stored && !version.empty() && defaults.text("CFBundleVersion") == version) {
        window()->setRootViewController(loginRootViewController());
        window()->makeKeyAndVisible();
        return;
    }
    auto model = make<NewFeaturesModel>();
    for (int i = 0; i < 2; ++i) {
        Value::Dict page;
        page["image"] = Value("LauncherGuide" + std::to_string(i));
        page["title"] = Value(Localized("newFeature_title" + std::to_string(i)));
        page["detail"] = Value("");
        model->arr_newFeatureDics.push_back(std::move(page));
    }
    model->nFeaturesModelCount = static_cast<int64_t>(model->arr_newFeatureDics.size());
    model->str_newFeatureBtnTitle = Localized("start");
    std::weak_ptr<UIWindow> weakWindow = window();
    std::weak_ptr<UINavigationController> weakNav = loginRootViewController();
    model->btn_Block = [weakWindow, weakNav] {
        DispatchQueue::main().async([weakWindow, weakNav] {
            auto w = weakWindow.lock();
            auto nav = weakNav.lock();
            if (w && nav) w->setRootViewController(nav);
        });
    };
    loginRootViewController()->setNavigationBarHidden(true);
    auto guide = make<NewFeaturesViewController>();
    guide->model = model;
    window()->setRootViewController(guide);
    window()->makeKeyAndVisible();
    if (!version.empty()) {
        defaults.set("CFBundleVersion", Value(version));
        defaults.synchronize();
    }
}

UserDefaults& AppDelegate::Defaults() const {
    return m_services.userDefaults ? *m_services.userDefaults : UserDefaults::standard();
}

std::string AppDelegate::Localized(const std::string& key) const {
    return m_services.localizedString ? m_services.localizedString(key) : key;
}

bool AppDelegate::supportCurrentLanguage() const {
    const std::string table = Localized("SupportLanguage");
    const std::string device = m_services.preferredLanguage ? m_services.preferredLanguage() : std::string();
    size_t start = 0;
    for (;;) {
        const size_t end = table.find(';', start);
        const std::string piece = table.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty() && device.find(piece) != std::string::npos) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

bool AppDelegate::initLocalDir() {
    const std::string documents = Call("documentsPath", m_services.documentsPath);
    ConsoleWrite("Documents: " + documents);
    Call("setLocalDir", m_services.setLocalDir, documents + "/");
    return true;
}

void AppDelegate::disableIdleTimer() {
    UIApplication& app = UIApplication::sharedApplication();
    app.setIdleTimerDisabled(false);
    app.setIdleTimerDisabled(true);
}

void AppDelegate::checkLocalConfig() {
    UserDefaults& d = Defaults();
    const std::pair<const char*, Value> defaults[] = {
        {"config_PrivateNetworkState", Value(int64_t(0))},
        {"PrivateServerLoginInfos", Value(Value::Array())},
        {"configNetWorkSwith", Value(int64_t(1))},
        {"configTipWWANSwith", Value(false)},
        {"configRoomSrvAddr", Value(";")},
        {"configRoomName", Value(";")},
        {"configRoomID", Value("0")},
        {"configDataState", Value("")},
        {"configUserRight", Value("0")},
        {"configLastloginUserID", Value("")},
        {"configlastStrRoomNodeID", Value("1")},
        {"configAudioState", Value("")},
        {"configLastUserName", Value("")},
    };
    for (const auto& [key, value] : defaults)
        if (!d.contains(key)) d.set(key, value);
}

void AppDelegate::initPrivateConfig() {
    UserDefaults& d = Defaults();
    d.set("config_BeforeUrlLoginPrivateNetworkState", Value(int64_t(1)));
    Call("updateCurrentServerAddr", m_services.updateCurrentServerAddr, std::string(kDefaultPrivateServer),
         std::string(kDefaultPrivatePort));
    Call("savePrivateServer", m_services.savePrivateServer, std::string(kDefaultPrivateServer),
         std::string(kDefaultPrivatePort));
    d.synchronize();
    NotificationCenter::defaultCenter().post("ServerLoginStyleChange");
}

void AppDelegate::removeSignInNotifications() {
    AppRunFlags& f = flags();
    if (!f.isSignInNotification) return;
    ConsoleWrite("removeSignInNotifications");
    f.isSignInNotification = false;
    if (MajorVersion() >= 10)
        Call("removeDeliveredNotifications", m_services.removeDeliveredNotifications);
    else
        Call("cancelLegacyNotifications", m_services.cancelLegacyNotifications);
}

void AppDelegate::didEnterBackground(UIApplication&) {
    flags().isAppActived = false;
    NotificationCenter::defaultCenter().post("changeToBackground");
    signalActive().sendNext(false);
}

void AppDelegate::willEnterForeground(UIApplication&) {
    AppRunFlags& f = flags();
    f.isAppActived = true;
    NotificationCenter::defaultCenter().post("changeToForeground");
    signalActive().sendNext(true);
    if (f.isSignInNotification) {
        ConsoleWrite("applicationWillEnterForeground: isSignInNotification");
        removeSignInNotifications();
        signInActive().sendNext(rx::Unit{});
    }
    const uint64_t step = Call("meetingStep", m_services.meetingStep);
    const bool publicLogin = Call("publicLogin", m_services.publicLogin);
    if (step != 2 && !publicLogin) Call("relogin", m_services.relogin);
}

void AppDelegate::willTerminate(UIApplication&) {
    if (flags().isOnMeetingRoom) Call("stopShareScreen", m_services.stopShareScreen);
    switch (Call("appStep", m_services.appStep)) {
    case 1:
        Call("cancelLogin", m_services.cancelLogin);
        Call("cancelEnter", m_services.cancelEnter);
        break;
    case 3:
        Call("cancelStartupRoom", m_services.cancelStartupRoom);
        break;
    case 4:
        Call("exitMeetingRoom", m_services.exitMeetingRoom);
        break;
    default:
        break;
    }
    Call("exitWebManager", m_services.exitWebManager);
    Call("logoutPresence", m_services.logoutPresence);
    Call("releaseDataContainer", m_services.releaseDataContainer);
    Call("stopCrashDumpWriter", m_services.stopCrashDumpWriter);
    removeSignInNotifications();
}

unsigned AppDelegate::supportedInterfaceOrientationsForWindow(UIApplication&, UIWindow*) {
    return flags().shouldRotate ? unsigned(UIInterfaceOrientationMaskAllButUpsideDown)
                                : unsigned(UIInterfaceOrientationMaskPortrait);
}

// ---- opening by URL ----

bool AppDelegate::openURL(UIApplication& app, const std::string& url) {
    return MajorVersion() >= 9 ? openURLWithOptions(app, url) : openURLWithSourceApplication(app, url);
}

bool AppDelegate::openURLWithOptions(UIApplication&, const std::string& url) {
    if (!Call("pushPrivacyHint", m_services.pushPrivacyHint)) return true;
    flags().isOnMeetingRoom = false;
    flags().shouldRotate = false;
    if (MajorVersion() >= 9) handleurl2Login(url);
    urlEntryDone().fire();
    return true;
}

bool AppDelegate::openURLWithSourceApplication(UIApplication&, const std::string& url) {
    if (!Call("pushPrivacyHint", m_services.pushPrivacyHint)) return true;
    flags().isOnMeetingRoom = false;
    flags().shouldRotate = false;
    if (MajorVersion() < 9) handleurl2Login(url);
    urlEntryDone().fire();
    return true;
}

std::vector<std::string> AppDelegate::socialCallbackSchemes() {
    return {std::string("tencent") + kQQAppId, kWeChatAppId};
}

void AppDelegate::getURLItemArray(const std::string& host, Value::Dict& items) { urllogin::getURLItemArray(host, items); }

void AppDelegate::handleurl2Login(const std::string& url) {
    AppRunFlags& f = flags();
    f.cleanedDataBeforeURLLogin = false;
    f.url = url;
    bool social = false;
    for (const std::string& scheme : socialCallbackSchemes())
        if (url.find(scheme) != std::string::npos) social = true;
    if (window() && std::dynamic_pointer_cast<NewFeaturesViewController>(window()->rootViewController()))
        window()->setRootViewController(loginRootViewController());
    if (social) {
        f.openWithUrl = false;
        f.openByApps = true;
    }
    const uint64_t step = Call("meetingStep", m_services.meetingStep);
    const std::optional<std::string> host = urllogin::decodedHostOf(url);
    Value::Dict items;
    if (host) getURLItemArray(*host, items);
    if (items.empty()) {
        if (step == 2) Call("exitMeetingRoom", m_services.exitMeetingRoom);
        return;
    }
    switch (step) {
    case 0:
        Call("cancelLogin", m_services.cancelLogin);
        Call("cancelEnter", m_services.cancelEnter);
        Call("logoutWeb", m_services.logoutWeb);
        break;
    case 1:
        Call("cancelStartupRoom", m_services.cancelStartupRoom);
        Call("roomListLogOut", m_services.roomListLogOut);
        break;
    case 2:
        Call("exitMeetingRoom", m_services.exitMeetingRoom);
        Call("roomListLogOut", m_services.roomListLogOut);
        break;
    default:
        break;
    }
    handleURLLoginParam();
    if (urlLoginValues().openByLink == 1) f.openByLink = true;
    else f.openWithUrl = true;
    DispatchQueue::main().async([] { flags().cleanedDataBeforeURLLogin = true; });
    Call("openRoute", m_services.openRoute, std::string("/popToRoot"));
    Call("autoSignUpIfTop", m_services.autoSignUpIfTop);
}

void AppDelegate::handleURLLoginParam() {
    const std::string url = flags().url;
    if (url.empty()) return;
    const std::optional<std::string> host = urllogin::decodedHostOf(url);
    // The passwords a URL carries stay out of the console.
    debugPrint("urlText = " + (host ? urllogin::maskedHost(*host) : std::string("(null)")));
    Value::Dict items;
    if (host) getURLItemArray(*host, items);
    if (items.empty()) {
        if (Call("appStep", m_services.appStep) == 4) Call("exitMeetingRoom", m_services.exitMeetingRoom);
        return;
    }
    auto text = [&](const char* key) {
        auto it = items.find(key);
        return it == items.end() ? std::string() : it->second.asText();
    };
    auto first = [&](const char* key) {
        const std::string all = text(key);
        return all.substr(0, all.find(','));
    };
    URLLoginValues& v = urlLoginValues();
    v.userName = text("userName");
    v.roomId = text("roomID");
    v.password = text("userPwd");
    v.roomPassword = text("roomPwd");
    v.serverAddress = first("svrAddress");
    v.nickName = text("nickName");
    v.userType = static_cast<int>(static_cast<uint32_t>(urllogin::integerValue(text("userType"))) & 0x3FF);
    v.autoLogin = urllogin::integerValue(text("auto"));
    v.serverPort = urllogin::integerValue(first("svrPort"));
    v.openByLink = urllogin::integerValue(text("openByLink"));
    v.md5Password = urllogin::boolValue(text("umd5pwd"));
    flags().openByLinkMD5 = v.md5Password;

    NetworkParamObj network;
    if (Call("readNetParam", m_services.readNetParam, network)) {
        // A port that is no port (negative, or past 65535) is not set: the configured one stays.
        if (v.serverPort > 0 && v.serverPort <= 65535) {
            network.bSetServerPort = true;
            network.dwServerPort = static_cast<uint64_t>(v.serverPort);
        } else {
            network.bSetServerPort = false;
        }
        Call("writeNetParam", m_services.writeNetParam, network);
    }

    LoginParamObj login;
    Call("getConfigLoginParam", m_services.getConfigLoginParam, login);
    if (!v.serverAddress.empty()) {
        login.bSetServerAddr = true;
        login.strLastServerAddr = v.serverAddress;
    } else {
        login.bSetServerAddr = false;
    }
    login.bRunFromCmdLine = true;
    login.nUserLoginType = v.userType;
    login.bLoginWithUnRegister = v.userType == 2;
    login.bAutoLogin = v.autoLogin != 0;
    login.strRoomPassword = v.roomPassword.empty() ? std::string() : v.roomPassword;
    if (!v.nickName.empty()) login.strLastNickName = v.nickName;
    if (!v.userName.empty()) login.strLastUserName = v.userName;
    if (!v.password.empty()) login.strUserPassword = v.password;
    // A room number past 32 bits names no room; cut to 32 bits it would name another one.
    login.dwLoginRoomID = v.roomId.empty() ? 0 : urllogin::roomNumberValue(v.roomId);
    Call("saveLoginParam2Cache", m_services.saveLoginParam2Cache, login);

    const uint64_t type = urllogin::schemeOf(url) == kLauncherScheme ? kServerTypePrivate : 0;
    Call("insertURLLoginInfo", m_services.insertURLLoginInfo, items, type);
    Defaults().set("localFeatureVersion", Value(int64_t(0)));
    Defaults().synchronize();
}
