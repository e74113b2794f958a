#include "Classes/MeetingFront/Login/JoinMeeting/KALDOJoinMeetingViewModel.h"

#include <cstdlib>
#include <mutex>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Setting/KALDOSettingsViewController.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/router/URLRouter.h"
#include "platform/uikit/UIViewController.h"

using namespace zmplatform;
using rx::CompositeDisposable;
using rx::Disposable;
using rx::MulticastConnection;
using rx::Scheduler;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

// The app's environment: the front service, the data container, the app's flags, the router.
class AppJoinEnvironment final : public JoinMeetingEnvironment {
public:
    MeetingFrontService& S() { return MeetingFrontService::instance(); }

    bool isEnableInterNet() override { return NetworkConfigUtils::isEnableInterNet(); }
    bool isLogOut() override {
        auto flags = AppDelegateFlags::shared();
        return !flags || flags->isLogOut;
    }
    bool isPaasOnlineReconnecting() override {
        auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
        auto paas = online ? online->paasOnlineAdaptor() : nullptr;
        return paas && paas->isPaasOnlineReconnecting();
    }
    bool isSupportZBPLogin() override { return S().isSupportZBPLogin(); }
    bool bLoginByURL() override { return S().bLoginByURL; }
    uint64_t serverType() override { return S().serverType; }
    uint64_t meetingStep() override {
        auto info = S().currentInfo();
        return info ? info->meetingStep : 0;
    }
    void getCachedLoginParam(LoginParamObj* param) override { S().getCachedLoginParam(param); }
    void saveLoginParam2Cache(LoginParamObj* param) override { S().saveLoginParam2Cache(param); }
    void setCurrentRoomInfo(uint64_t roomId, const std::string& nodeId) override {
        RoomInfoObj room;
        room.strRoomNodeID = nodeId;
        room.dwRoomID = roomId;
        ConfDataContainerAdaptor::getInstance().setCurrentRoomInfo(&room);
    }
    void clearMark() override { S().clearMark(); }
    void cancelStartup() override { S().zm_cancelStartup(); }
    void startupSuccess() override { S().zm_startupSuccess(); }
    void recordEntered(const std::string& roomId, const std::string& nickName) override {
        if (auto info = S().currentInfo()) {
            info->lastRoomID = roomId;
            info->lastNickName = nickName;
            info->meetingStep = ZMLoginServerInfo::kStepInMeeting;
        }
        S().loginInfoDidChange();
    }
    bool openRoute(const std::string& route) override { return URLRouter::globalRoutes().routeURL(route); }
    void postEvent(const std::string& event) override { analytics::QPLAgent::postEvent(event); }
    void pushSettings() override {
        auto settings = KALDOSettingsViewController::initWithStyle(KALDOSettingsViewController::kBeforeJoin, "before_join");
        std::shared_ptr<ParentViewController> top = ParentViewController::topVC();
        if (UINavigationController* nav = top ? top->navigationController() : nullptr)
            nav->pushViewController(settings, true);
    }
    std::string lastRoomID() override { return S().lastRoomID; }
    std::optional<std::string> lastRoomPwd() override { return S().lastRoomPwd; }
    void setLastRoomPwd(const std::string& password) override { S().lastRoomPwd = password; }
    std::string lastNickName() override { return S().lastNickName; }
    std::string lastUserName() override { return S().lastUserName; }
    void setLastNickName(const std::string& name) override {
        S().lastNickName = name;
        if (auto info = S().currentInfo()) info->lastNickName = name;
    }
    void inputMeetingPwd(const std::string& password) override { S().zm_inputMeetingPwd(password); }
    UserDefaults& userDefaults() override { return S().defaults(); }
    Signal<Unit> cancelMeetingSignal() override { return S().onCancelMeetingSubject().signal(); }

    Signal<Unit> requestEntranceConfig() override { return S().zm_requestEntranceConfig(); }
    Signal<Unit> fetchServerAddr() override { return S().zm_fetchServerAddr(); }
    Signal<Unit> fetchMeetingRoomSampleInfo(const std::string& roomId) override {
        return S().zm_fetchMeetingRoomSampleInfoWithRoomID(roomId);
    }
    Signal<Unit> fetchLocalFeature() override { return S().zm_fetchLocalFeature(); }
    Signal<Unit> fetchNetFeature() override { return S().zm_fetchNetFeature(); }
    Signal<int64_t> joinMeeting(const std::string& roomId, const std::string& roomPwd, const std::string& nickName,
                                bool isBeforeLogin) override {
        return S().zm_joinMeetingWithRoomID(roomId, roomPwd, nickName, isBeforeLogin);
    }
    Signal<Unit> verifyUser() override { return S().zm_veriyfyUser(); }
    Signal<Unit> fetchAnonymousPaasAuthInfo() override { return S().zm_fetchAnonymousPaasAuthInfo(); }
    Signal<uint64_t> loginPaas() override { return S().zm_loginPaasWithRegister(false, false); }
    Signal<Value::Dict> checkUpdate() override { return S().zm_checkUpdate(); }
    Signal<int64_t> joinMeetingById(int64_t roomId, const std::string& nodeId,
                                    const std::optional<std::string>& password) override {
        return S().zm_joinMeetingWithRoomID(roomId, nodeId, true, password);
    }
};

std::mutex g_envLock;  // guards g_installed; never held while calling out
std::shared_ptr<JoinMeetingEnvironment> g_installed;

Error InputError(const char* key) {
    return ZMError::zm_defaultErrorWithDescription(ZMCommonString::getCommonStringByKey(key), ZMError::kMessageBox);
}

// The decimal number a text starts with (0 when it starts with no digit); saturates.
uint64_t LeadingNumber(const std::string& text) {
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        n = n * 10 + digit;
    }
    return n;
}

void SetJoinWay(int64_t way) { ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(way); }

}  // namespace

std::shared_ptr<JoinMeetingEnvironment> JoinMeetingEnvironment::app() {
    static std::shared_ptr<JoinMeetingEnvironment> env = std::make_shared<AppJoinEnvironment>();
    return env;
}

void JoinMeetingEnvironment::install(std::shared_ptr<JoinMeetingEnvironment> environment) {
    std::lock_guard<std::mutex> g(g_envLock);
    g_installed = std::move(environment);
}

std::shared_ptr<JoinMeetingEnvironment> JoinMeetingEnvironment::current() {
    {
        std::lock_guard<std::mutex> g(g_envLock);
        if (g_installed) return g_installed;
    }
    return app();
}

// ---- the view model ----

std::string KALDOJoinMeetingViewModel::nodeIdFor(bool setServerAddr, uint64_t serverType) {
    if (setServerAddr) return std::string();
    return serverType == ZMLoginServerInfo::kTypePrivate ? "1" : "";
}

bool KALDOJoinMeetingViewModel::isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

bool KALDOJoinMeetingViewModel::hasNewVersion(const Value::Dict& info) {
    auto it = info.find("hasNewVersion");
    if (it == info.end()) return false;
    const Value& v = it->second;
    // The service answers a flag as a boolean or as a number (the front service's own "none" is
    // 0); a number other than 0 says yes, as does a text starting with Y, T or a digit 1 to 9.
    switch (v.type()) {
        case Value::Type::Bool:
            return v.asBool();
        case Value::Type::Int:
        case Value::Type::UInt:
        case Value::Type::Double:
            return v.asDouble() != 0;
        case Value::Type::Text: {
            const std::string& t = v.asText();
            const size_t at = t.find_first_not_of(" \t\r\n");
            if (at == std::string::npos) return false;
            const char c = t[at];
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
        default:
            return false;
    }
}

rx::BehaviorSubject<KALDOJoinMeetingViewModel::UpdateInfo>& KALDOJoinMeetingViewModel::onUpdateInfo() {
    if (!m_updateInfo) m_updateInfo = std::make_unique<rx::BehaviorSubject<UpdateInfo>>(std::nullopt);
    return *m_updateInfo;
}

void KALDOJoinMeetingViewModel::initialize() {
    ZMViewModel::initialize();
    m_env = JoinMeetingEnvironment::current();
    onUpdateInfo();
    std::weak_ptr<KALDOJoinMeetingViewModel> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewModel>(shared_from_this());

    m_cancel = std::make_shared<UnitCommand>([weak](const Unit&) {
        if (auto self = weak.lock()) {
            self->m_env->cancelStartup();
            self->m_env->clearMark();
        }
        return Signal<Unit>::empty();
    });
    m_join = std::make_shared<JoinCommand>([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<int64_t>::empty();
        self->m_env->postEvent("home_join");
        return self->JoinByNumber().takeUntil(self->m_cancel->executionSignals());
    });
    m_callJoin = std::make_shared<JoinCommand>([weak](const Unit&) {
        auto self = weak.lock();
        if (!self) return Signal<int64_t>::empty();
        return self->CallJoin().takeUntil(self->m_cancel->executionSignals());
    });
    m_settings = std::make_shared<UnitCommand>([weak](const Unit&) {
        if (auto self = weak.lock()) self->m_env->pushSettings();
        return Signal<Unit>::empty();
    });

    // A failed join by number, and a failed cancel, forget the login state.
    m_watches.add(m_join->errors().merge(m_cancel->errors()).subscribe([weak](const Error&) {
        if (auto self = weak.lock()) self->m_env->clearMark();
    }));
    // The screen shows these.
    m_watches.add(Signal<Error>::merge({m_settings->errors(), m_join->errors(), m_callJoin->errors()})
                      .subscribe([weak](const Error& e) {
                          if (auto self = weak.lock()) self->errors().sendNext(e);
                      }));
    // A URL login handed over as an anonymous join starts by itself once the screen is up.
    m_watches.add(didAppearSignal().signal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (self && self->m_env->meetingStep() >= ZMLoginServerInfo::kStepInMeeting)
            self->m_join->execute(Unit());
    }));
    // Closing the meeting-language choice ends a running join.
    m_watches.add(m_env->cancelMeetingSignal().subscribe([weak](const Unit&) {
        auto self = weak.lock();
        if (self && (self->m_join->isExecuting() || self->m_callJoin->isExecuting()))
            self->m_cancel->execute(Unit());
    }));
}

std::optional<Error> KALDOJoinMeetingViewModel::CheckInput() const {
    if (!m_env->isEnableInterNet()) return InputError("noInternetTip");
    if (isBlank(roomID)) return InputError("v2_ConfIDNotEmpty");
    if (isBlank(nickName)) return InputError("v2_NickNameNotEmpty");
    return std::nullopt;
}

void KALDOJoinMeetingViewModel::PrepareLogin(bool callJoin, bool signedOut) {
    LoginParamObj param;
    m_env->getCachedLoginParam(&param);
    param.nUserLoginType = callJoin ? 1 : (signedOut ? 2 : 1);
    if (!callJoin) param.nJoinType = 0;
    param.bLoginWithUnRegister = callJoin ? false : signedOut;
    param.dwLoginRoomID = LeadingNumber(roomID);
    param.strLastNickName = nickName;
    // A URL login keeps the room password it brought.
    if (callJoin || !m_env->bLoginByURL()) param.strRoomPassword = roomPwd;
    m_env->setCurrentRoomInfo(param.dwLoginRoomID, nodeIdFor(param.bSetServerAddr, m_env->serverType()));
    m_env->saveLoginParam2Cache(&param);
}

Signal<int64_t> KALDOJoinMeetingViewModel::JoinByNumber() {
    std::weak_ptr<KALDOJoinMeetingViewModel> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewModel>(shared_from_this());
    return Signal<int64_t>::create([weak](const Subscriber<int64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (auto failed = self->CheckInput()) {
            s.sendError(*failed);
            return Disposable();
        }
        JoinMeetingEnvironment& env = *self->m_env;
        SetJoinWay(kWayByNumber);
        const bool signedOut = env.isLogOut();
        if (env.isPaasOnlineReconnecting()) {
            s.sendError(InputError("paasReconnectingTips"));
            return Disposable();
        }
        self->PrepareLogin(false, signedOut);
        const bool publicAtStart = env.serverType() != ZMLoginServerInfo::kTypePrivate;
        const bool platformRoad = signedOut && env.isSupportZBPLogin();
        const std::string room = self->roomID, pwd = self->roomPwd, nick = self->nickName;

        // Every stage: connected only when its predecessor completed.
        CompositeDisposable stages;
        auto S1 = env.requestEntranceConfig().publish();
        auto S2 = env.fetchServerAddr().publish();
        auto S3 = env.fetchMeetingRoomSampleInfo(room).publish();
        auto S4 = env.fetchLocalFeature().subscribeOn(Scheduler::background(QoS::Background)).publish();
        auto S5 = env.fetchNetFeature().publish();
        auto S6 = env.joinMeeting(room, pwd, nick, signedOut).publish();
        auto S7 = env.verifyUser().publish();
        auto S8 = env.fetchAnonymousPaasAuthInfo().publish();
        auto S9 = env.loginPaas().publish();
        auto S10 = env.checkUpdate().subscribeOn(Scheduler::background(QoS::Background)).publish();

        auto connect = [stages](const auto& connection) { stages.add(connection.connect()); };
        auto fail = [s](const Error& e) { s.sendError(e); };
        rx::BehaviorSubject<UpdateInfo> updates = self->onUpdateInfo();

        stages.add(S1.signal().subscribe(nullptr,
                                         [=](const Error& e) {
                                             if (publicAtStart) s.sendError(e);
                                             else connect(S2);  // a private server goes on
                                         },
                                         [=] { connect(S2); }));
        stages.add(S2.signal().subscribe(nullptr, fail, [=] { connect(S4); }));
        // Local features are optional: without them the chain goes on; back on the main thread.
        auto afterS4 = [=] {
            DispatchQueue::main().async([=] {
                if (!stages.isDisposed()) connect(S5);
            });
        };
        stages.add(S4.signal().subscribe(nullptr, [=](const Error&) { afterS4(); }, afterS4));
        stages.add(S5.signal().subscribe(nullptr, fail, [=] {
            if (platformRoad) connect(S3);
            else connect(S6);
        }));
        stages.add(S3.signal().subscribe(nullptr, fail, [=] { connect(S7); }));
        stages.add(S7.signal().subscribe(nullptr, fail, [=] { connect(S8); }));
        stages.add(S8.signal().subscribe(nullptr, fail, [=] { connect(S9); }));
        stages.add(S9.signal().subscribe(nullptr, fail, [=] { connect(S6); }));

        // The update gate: the first answer without a pending update enters the meeting.
        auto gate = [=] {
            stages.add(updates.signal()
                           .deliverOnMainThread()
                           .filter([](const UpdateInfo& info) {
                               return info && !hasNewVersion(*info);
                           })
                           .take(1)
                           .subscribe([weak, s](const UpdateInfo&) {
                               s.sendCompleted();
                               auto self = weak.lock();
                               if (ZMAppGlobalVariables::shareInstance().joinMeetingWay() != kWayCall && self)
                                   self->enterMeetingRoom(0);
                               SetJoinWay(kWayNone);
                           }));
            // An update check that fails or says nothing lets the join go on as without one.
            auto answered = std::make_shared<bool>(false);
            auto noUpdate = [updates] {
                Value::Dict none;
                none["hasNewVersion"] = Value(false);
                updates.sendNext(UpdateInfo(std::move(none)));
            };
            stages.add(S10.signal().subscribe(
                [updates, answered](const Value::Dict& info) {
                    *answered = true;
                    updates.sendNext(UpdateInfo(info));
                },
                [noUpdate](const Error& e) {
                    ConsoleWrite("join: the update check failed (" + e.localizedDescription() + "); going on");
                    noUpdate();
                },
                [updates, answered, noUpdate] {
                    if (!*answered) noUpdate();
                    else updates.sendNext(std::nullopt);
                }));
            connect(S10);
        };
        stages.add(S6.signal().subscribe([s](const int64_t& v) { s.sendNext(v); }, fail, gate));

        connect(S1);
        return Disposable::create([stages, updates] {
            updates.sendNext(std::nullopt);
            stages.dispose();
        });
    });
}

Signal<int64_t> KALDOJoinMeetingViewModel::CallJoin() {
    std::weak_ptr<KALDOJoinMeetingViewModel> weak =
        std::static_pointer_cast<KALDOJoinMeetingViewModel>(shared_from_this());
    return Signal<int64_t>::create([weak](const Subscriber<int64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        if (auto failed = self->CheckInput()) {
            s.sendError(*failed);
            return Disposable();
        }
        JoinMeetingEnvironment& env = *self->m_env;
        SetJoinWay(kWayCall);
        if (env.isPaasOnlineReconnecting()) {
            s.sendError(InputError("paasReconnectingTips"));
            return Disposable();
        }
        self->PrepareLogin(true, false);
        LoginParamObj param;
        env.getCachedLoginParam(&param);
        const int64_t roomId = static_cast<int64_t>(LeadingNumber(self->roomID));
        auto join = env.joinMeetingById(roomId, nodeIdFor(param.bSetServerAddr, env.serverType()), self->roomPwd)
                        .publish();
        join.signal().subscribe([s](const int64_t& v) { s.sendNext(v); }, [s](const Error& e) { s.sendError(e); },
                                [weak, s] {
                                    if (auto self = weak.lock()) self->enterMeetingRoom(1);
                                    s.sendCompleted();
                                });
        return join.connect();
    });
}

void KALDOJoinMeetingViewModel::enterMeetingRoom(int flag) {
    if (flag == 0) {
        m_env->recordEntered(roomID, nickName);
        ZMAppGlobalVariables::shareInstance().setUseCodeJoinMeeting(true);
    }
    m_env->startupSuccess();
    m_env->openRoute("/push/MainViewModel");
}
