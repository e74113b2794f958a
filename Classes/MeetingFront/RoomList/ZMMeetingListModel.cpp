#include "Classes/MeetingFront/RoomList/ZMMeetingListModel.h"

#include <functional>
#include <mutex>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/router/URLRouter.h"

using namespace zmplatform;
using rx::CompositeDisposable;
using rx::Disposable;
using rx::Scheduler;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

// The app's environment: the front service, the data container, the router.
class AppListEnvironment final : public MeetingListEnvironment {
public:
    MeetingFrontService& S() { return MeetingFrontService::instance(); }

    bool isEnableInterNet() override { return NetworkConfigUtils::isEnableInterNet(); }
    bool isPaasOnlineReconnecting() override {
        auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
        auto paas = online ? online->paasOnlineAdaptor() : nullptr;
        return paas && paas->isPaasOnlineReconnecting();
    }
    bool bPublicLogin() override { return S().bPublicLogin(); }
    void getCachedLoginParam(LoginParamObj* param) override { S().getCachedLoginParam(param); }
    void saveLoginParam2Cache(LoginParamObj* param) override { S().saveLoginParam2Cache(param); }
    void setMeetingStep(uint64_t step) override {
        if (auto info = S().currentInfo()) info->meetingStep = step;
        S().loginInfoDidChange();
    }
    void cancelStartup() override { S().zm_cancelStartup(); }
    void startupSuccess() override { S().zm_startupSuccess(); }
    void inputMeetingPassword(const std::string& password) override { S().zm_inputMeetingPassword(password); }
    bool openRoute(const std::string& route) override { return URLRouter::globalRoutes().routeURL(route); }
    void reloginRoomList() override { ZMMeetingListModel::reloginRoomListIfAny(); }
    Signal<Unit> cancelMeetingSignal() override { return S().onCancelMeetingSubject().signal(); }
    Signal<Unit> fetchNetFeature() override { return S().zm_fetchNetFeature(); }
    Signal<int64_t> joinMeeting(int64_t roomId, const std::string& nodeId, bool containLoginRoomID,
                                const std::optional<std::string>& password) override {
        return S().zm_joinMeetingWithRoomID(roomId, nodeId, containLoginRoomID, password);
    }
};

std::mutex g_slotsLock;  // guards g_installed and g_relogin; never held while calling out
std::shared_ptr<MeetingListEnvironment> g_installed;
std::function<void()> g_relogin;

Error CheckError(const char* key) {
    return ZMError::zm_defaultErrorWithDescription(ZMCommonString::getCommonStringByKey(key), ZMError::kMessageBox);
}

void SetJoinWay(int64_t way) { ZMAppGlobalVariables::shareInstance().setJoinMeetingWay(way); }
int64_t JoinWay() { return ZMAppGlobalVariables::shareInstance().joinMeetingWay(); }

}  // namespace

std::shared_ptr<MeetingListEnvironment> MeetingListEnvironment::app() {
    static std::shared_ptr<MeetingListEnvironment> env = std::make_shared<AppListEnvironment>();
    return env;
}

void MeetingListEnvironment::install(std::shared_ptr<MeetingListEnvironment> environment) {
    std::lock_guard<std::mutex> g(g_slotsLock);
    g_installed = std::move(environment);
}

std::shared_ptr<MeetingListEnvironment> MeetingListEnvironment::current() {
    {
        std::lock_guard<std::mutex> g(g_slotsLock);
        if (g_installed) return g_installed;
    }
    return app();
}

void ZMMeetingListModel::setRoomListRelogin(std::function<void()> relogin) {
    std::lock_guard<std::mutex> g(g_slotsLock);
    g_relogin = std::move(relogin);
}

void ZMMeetingListModel::reloginRoomListIfAny() {
    std::function<void()> relogin;
    {
        std::lock_guard<std::mutex> g(g_slotsLock);
        relogin = g_relogin;
    }
    if (relogin) relogin();
}

// ---- the view model ----

ZMMeetingListModel::~ZMMeetingListModel() = default;

void ZMMeetingListModel::initialize() {
    ZMViewModel::initialize();
    m_env = MeetingListEnvironment::current();
    m_maxPasswordLength = m_env->bPublicLogin() ? kPublicPasswordMax : kPrivatePasswordMax;
    m_containLoginRoomID = false;
    m_isLoading = true;
}

void ZMMeetingListModel::bindViewModel() {
    if (m_bound) return;
    m_bound = true;
    std::weak_ptr<ZMMeetingListModel> weak = std::static_pointer_cast<ZMMeetingListModel>(shared_from_this());
    m_cancel = std::make_shared<CancelCommand>([weak](const Unit&) {
        if (auto self = weak.lock()) self->Cancel();
        return Signal<Unit>::empty();
    });
    m_join = std::make_shared<JoinCommand>([weak](const RoomRef& room) {
        auto self = weak.lock();
        if (!self) return Signal<int64_t>::empty();
        return self->Join(room).takeUntil(self->m_cancel->executionSignals());
    });
}

Signal<int64_t> ZMMeetingListModel::Join(const RoomRef& room) {
    std::weak_ptr<ZMMeetingListModel> weak = std::static_pointer_cast<ZMMeetingListModel>(shared_from_this());
    const int64_t roomId = room ? room->roomId : 0;
    const std::string nodeId = room ? room->nodeID : std::string();
    return Signal<int64_t>::create([weak, roomId, nodeId](const Subscriber<int64_t>& s) -> Disposable {
        auto self = weak.lock();
        if (!self) {
            s.sendCompleted();
            return Disposable();
        }
        MeetingListEnvironment& env = *self->m_env;
        if (!env.isEnableInterNet()) {
            s.sendError(CheckError("noInternetTip"));
            return Disposable();
        }
        if (env.isPaasOnlineReconnecting()) {
            s.sendError(CheckError("paasReconnectingTips"));
            return Disposable();
        }
        SetJoinWay(kWayList);
        LoginParamObj param;
        env.getCachedLoginParam(&param);
        param.nUserLoginType = 1;
        param.nJoinType = 0;
        env.saveLoginParam2Cache(&param);

        CompositeDisposable stages;
        auto A = env.fetchNetFeature().subscribeOn(Scheduler::background(QoS::Background)).publish();
        // The value from before this join: the first join of a model passes NO.
        auto B = env.joinMeeting(roomId, nodeId, self->m_containLoginRoomID, std::nullopt).publish();
        self->m_containLoginRoomID = true;

        // Stage A ends where the feature service ends it; what follows it happens on the main
        // thread: the start-up drives the conference core, and the join's owners (commands,
        // screens, the run state) live there.
        auto onMain = [stages](std::function<void()> work) {
            auto guarded = [stages, work = std::move(work)] {
                if (!stages.isDisposed()) work();
            };
            if (DispatchQueue::main().isCurrent()) guarded();
            else DispatchQueue::main().async(guarded);
        };
        stages.add(A.signal().subscribe(nullptr,
                                        [s, onMain](const Error& e) { onMain([s, e] { s.sendError(e); }); },
                                        [stages, B, onMain, weak, s] {
                                            onMain([stages, B, weak, s] {
                                                // A model gone meanwhile (its screen closed, the
                                                // user signed out) has nobody to show the room
                                                // to or to cancel it: the room is not started.
                                                if (!weak.lock()) {
                                                    SetJoinWay(kWayNone);
                                                    s.sendCompleted();
                                                    return;
                                                }
                                                stages.add(B.connect());
                                            });
                                        }));
        stages.add(B.signal().subscribe([s](const int64_t& v) { s.sendNext(v); },
                                        [weak, s](const Error& e) {
                                            auto self = weak.lock();
                                            if (self) self->m_isLoading = false;
                                            s.sendError(e);
                                            if (self) self->m_env->reloginRoomList();
                                        },
                                        [weak, s, roomId] {
                                            auto self = weak.lock();
                                            if (self && JoinWay() != kWayStarterOpens)
                                                self->enterMeetingRoom(static_cast<uint64_t>(roomId));
                                            SetJoinWay(kWayNone);
                                            s.sendCompleted();
                                        }));
        stages.add(A.connect());
        return stages.asDisposable();
    });
}

void ZMMeetingListModel::Cancel() {
    m_env->cancelStartup();
    m_env->setMeetingStep(ZMLoginServerInfo::kStepLoggedIn);
    if (!m_env->bPublicLogin() && JoinWay() != kWayStarterOpens) m_env->reloginRoomList();
    SetJoinWay(kWayNone);
    ZMAppGlobalVariables::shareInstance().setStartMeetingNow(false);
}

void ZMMeetingListModel::enterMeetingRoom(uint64_t) {
    m_env->setMeetingStep(ZMLoginServerInfo::kStepInMeeting);
    m_env->startupSuccess();
    m_env->openRoute("/push/MainViewModel");
}

void ZMMeetingListModel::continueStartupMeetingRoom(const std::string& password) {
    m_env->inputMeetingPassword(password);
}
