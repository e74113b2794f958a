#include "Classes/MeetingFront/MeetingFrontService/FrontServiceLoginHost.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/TranslateEngineAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/RoomRecords.h"
#include "Classes/records/TranslateRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "analytics/QPLAgent.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

using zmplatform::DispatchQueue;

namespace {

std::mutex g_loginHostLock;  // guards the two below; never held while calling out
FrontServiceLoginHost::Neighbours g_neighbours;
std::function<MeetingFrontManager&()> g_facade;

FrontServiceLoginHost::Neighbours InstalledNeighbours() {
    std::lock_guard<std::mutex> g(g_loginHostLock);
    return g_neighbours;
}

MeetingFrontManager& Facade() {
    std::function<MeetingFrontManager&()> facade;
    {
        std::lock_guard<std::mutex> g(g_loginHostLock);
        facade = g_facade;
    }
    return facade ? facade() : MeetingFrontManager::instance();
}

// The answer record when the request succeeded (reply code 1), else null.
template <class R>
std::shared_ptr<R> Succeeded(uint32_t taskId, const std::shared_ptr<R>& record) {
    if (taskId == MeetingFrontManager::kNoNetwork || !record || !record->rep || record->rep->nCode != 1)
        return nullptr;
    return record;
}

// Files a request with its own time-out; a request the facade did not file answers at once
// with none (when it has not answered already).
template <class R, class Issue>
void Filed(Issue issue, std::function<void(std::shared_ptr<R>)> back, std::function<void()> timedOut,
           bool keepFailures) {
    auto answered = std::make_shared<bool>(false);
    MeetingFrontManager& facade = Facade();
    int64_t task = issue(facade, [back, answered, keepFailures](uint32_t taskId, std::shared_ptr<R> record) {
        *answered = true;
        if (keepFailures && taskId != MeetingFrontManager::kNoNetwork)
            back(std::move(record));
        else
            back(Succeeded(taskId, record));
    });
    if (task > 0) {
        if (timedOut) facade.setTimeOutBlock(std::move(timedOut));
    } else if (!*answered) {
        back(nullptr);
    }
}

}  // namespace

void FrontServiceLoginHost::setNeighbours(Neighbours neighbours) {
    std::lock_guard<std::mutex> g(g_loginHostLock);
    g_neighbours = std::move(neighbours);
}

void FrontServiceLoginHost::setJoinHistoryRemoval(std::function<void(int64_t id)> remove) {
    std::lock_guard<std::mutex> g(g_loginHostLock);
    g_neighbours.deleteJoinMeetingDropdownId = std::move(remove);
}

void FrontServiceLoginHost::setLanguageChooser(
    std::function<void(std::function<void()> onSelect, std::function<void()> onDismiss)> show) {
    std::lock_guard<std::mutex> g(g_loginHostLock);
    g_neighbours.showLanguageChooser = std::move(show);
}

void FrontServiceLoginHost::setContactCallViewModelMaker(std::function<std::shared_ptr<ZMContactCallViewModel>()> make) {
    std::lock_guard<std::mutex> g(g_loginHostLock);
    g_neighbours.makeContactCallViewModel = std::move(make);
}

void FrontServiceLoginHost::setFacade(std::function<MeetingFrontManager&()> facade) {
    std::lock_guard<std::mutex> g(g_loginHostLock);
    g_facade = std::move(facade);
}

// ---- the clock and the front service ----

double FrontServiceLoginHost::wallClockNow() { return zmplatform::WallClock::Now(); }
bool FrontServiceLoginHost::bLoginByURL() { return m_service.bLoginByURL; }
bool FrontServiceLoginHost::bPublicLogin() { return m_service.bPublicLogin(); }
bool FrontServiceLoginHost::openByLinkMD5() { return AppDelegateFlags::shared()->openByLinkMD5; }
bool FrontServiceLoginHost::isCascadeServer() { return m_service.isCascadeServer(); }
bool FrontServiceLoginHost::isSupportZBPLogin() { return m_service.isSupportZBPLogin(); }
std::optional<std::string> FrontServiceLoginHost::lastRoomPwd() { return m_service.lastRoomPwd; }
void FrontServiceLoginHost::getCachedLoginParam(LoginParamObj* param) { m_service.getCachedLoginParam(param); }
void FrontServiceLoginHost::saveLoginParam2Cache(LoginParamObj* param) { m_service.saveLoginParam2Cache(param); }
void FrontServiceLoginHost::saveLoginInfoCacheToConfigOnLoginAction() {
    m_service.saveLoginInfoCacheToConfigOnLoginAction();
}
void FrontServiceLoginHost::saveLoginInfoCacheToConfigOnStartupAction() {
    m_service.saveLoginInfoCacheToConfigOnStartupAction();
}
void FrontServiceLoginHost::clearMark() { m_service.clearMark(); }
void FrontServiceLoginHost::setLastUserNameDefault(const std::string& name) {
    m_service.defaults().set(MeetingFrontService::kLastUserNameKey, zmplatform::Value(name));
}
void FrontServiceLoginHost::setShowSettingUserInfoView(bool show) {
    ZMAppGlobalVariables::shareInstance().setShowSettingUserInfoView(show);
}
void FrontServiceLoginHost::setLoginUserId(int64_t userId) {
    ZMAppGlobalVariables::shareInstance().setLoginUserId(static_cast<uint64_t>(userId));
}
void FrontServiceLoginHost::setBindInfo(const BindInfoObj& info) { m_service.bindInfo = info; }
std::shared_ptr<tagUserInfoObj> FrontServiceLoginHost::userInfoObj() { return m_service.userInfoObj(); }
void FrontServiceLoginHost::setPaasAuthInfo(std::shared_ptr<tagPaasAuthInfoObj> info) {
    m_service.paasAuthInfoObj = std::move(info);
}
std::shared_ptr<tagPaasAuthInfoObj> FrontServiceLoginHost::paasAuthInfo() { return m_service.paasAuthInfoObj; }

std::string FrontServiceLoginHost::zbpAccessAddress() {
    zmplatform::Value urls = m_service.defaults().value(MeetingFrontService::kMeetingFrontURLKey);
    if (urls.type() != zmplatform::Value::Type::Dict) return std::string();
    const auto& dict = urls.asDict();
    auto it = dict.find("ZBP_ACCESS");
    return it != dict.end() && it->second.type() == zmplatform::Value::Type::Text ? it->second.asText()
                                                                                 : std::string();
}

std::string FrontServiceLoginHost::deviceId() { return analytics::QPLAgent::getQPLUDID(); }

void FrontServiceLoginHost::setMeetingType(uint64_t type) {
    ZMAppGlobalVariables::shareInstance().setMeetingType(static_cast<int32_t>(type));
}

void FrontServiceLoginHost::setCurrentRoomCompanyId(uint64_t companyId) {
    RoomInfoObj room;
    ConfDataContainerAdaptor& container = ConfDataContainerAdaptor::getInstance();
    container.getCurrentRoomInfo(&room);
    room.dwCompanyID = companyId;
    container.setCurrentRoomInfo(&room);
}

// ---- the web-API facade ----

void FrontServiceLoginHost::accessUser(const std::string& user, const std::string& password,
                                       const std::string& grantType,
                                       std::function<void(bool, std::map<std::string, std::string>, int64_t)> back,
                                       TimedOut timedOut) {
    auto answered = std::make_shared<bool>(false);
    MeetingFrontManager& facade = Facade();
    int64_t task = facade.accessUser(user, password, grantType,
                                     [back, answered](uint32_t taskId, bool success, int64_t errorCode) {
                                         *answered = true;
                                         std::map<std::string, std::string> info;
                                         if (!success) {
                                             tagRespondErrorInfoObj record;
                                             Facade().getErrorInfo(static_cast<int32_t>(taskId), &record);
                                             info = record.errInfo;
                                         }
                                         back(success, std::move(info), errorCode);
                                     });
    if (task > 0)
        facade.setTimeOutBlock(std::move(timedOut));
    else if (!*answered && timedOut)
        timedOut();  // the request could not go out: reported as the network's failure
}

void FrontServiceLoginHost::accessOpenId(const std::string& openId, const std::string& token, bool thridPartyType,
                                         std::function<void(bool)> back, TimedOut timedOut) {
    auto answered = std::make_shared<bool>(false);
    MeetingFrontManager& facade = Facade();
    int64_t task = facade.accessUser(openId, token, thridPartyType ? 1 : 0,
                                     [back, answered](uint32_t, bool success, int64_t) {
                                         *answered = true;
                                         back(success);
                                     });
    if (task > 0) {
        if (timedOut) facade.setTimeOutBlock(std::move(timedOut));
    } else if (!*answered) {
        back(false);
    }
}

void FrontServiceLoginHost::queryUserInfo(Answer<tagUserInfoObj> back, TimedOut timedOut) {
    Filed<tagUserInfoObj>([](MeetingFrontManager& f, auto done) { return f.queryUserInfo(std::move(done)); },
                          std::move(back), std::move(timedOut), false);
}

std::string FrontServiceLoginHost::accountAuthentication() { return MeetingManagerAdaptor::instance().getAccountAuthentication(); }

void FrontServiceLoginHost::checkMobileAvailable(const std::string& mobile, Answer<tagMobileAvailableObj> back,
                                                 TimedOut timedOut) {
    Filed<tagMobileAvailableObj>(
        [mobile](MeetingFrontManager& f, auto done) { return f.checkMobileAvailable(mobile, std::move(done)); },
        std::move(back), std::move(timedOut), true);
}

void FrontServiceLoginHost::queryMobileCodeWithLogin(const std::string& mobile, Answer<tagRespondInfoObj> back,
                                                     TimedOut timedOut) {
    auto answered = std::make_shared<bool>(false);
    MeetingFrontManager& facade = Facade();
    int64_t task = facade.queryMobileCodeWithLogin(
        mobile, [back, answered](uint32_t taskId, std::shared_ptr<tagRespondInfoObj> rep) {
            *answered = true;
            back(taskId == MeetingFrontManager::kNoNetwork ? nullptr : std::move(rep));
        });
    if (task > 0) {
        if (timedOut) facade.setTimeOutBlock(std::move(timedOut));
    } else if (!*answered) {
        back(nullptr);
    }
}

void FrontServiceLoginHost::queryRegisterPaasAuthInfo(Answer<tagPaasAuthInfoObj> back, TimedOut timedOut) {
    Filed<tagPaasAuthInfoObj>([](MeetingFrontManager& f, auto done) { return f.queryRegisterPaasAuthInfo(std::move(done)); },
                              std::move(back), std::move(timedOut), true);
}

void FrontServiceLoginHost::queryAnonymousPaasAuthInfo(int32_t userId, Answer<tagPaasAuthInfoObj> back,
                                                       TimedOut timedOut) {
    Filed<tagPaasAuthInfoObj>(
        [userId](MeetingFrontManager& f, auto done) {
            return f.queryAnonymousPaasAuthInfoWithUserID(userId, std::move(done));
        },
        std::move(back), std::move(timedOut), true);
}

void FrontServiceLoginHost::queryMeetingRoomSampleInfo(int32_t roomId, Answer<tagRoomSampleInfoObj> back,
                                                       TimedOut timedOut) {
    Filed<tagRoomSampleInfoObj>(
        [roomId](MeetingFrontManager& f, auto done) { return f.queryMeetingRoomSampleInfo(roomId, std::move(done)); },
        std::move(back), std::move(timedOut), true);
}

std::function<void()> FrontServiceLoginHost::startVerifyTimeOut(TimedOut timedOut) {
    auto delayMs = static_cast<uint32_t>(Facade().mgrTimeOut() * 1000);
    zmplatform::TimerToken token = DispatchQueue::main().after(delayMs, std::move(timedOut));
    return [token] { token.cancel(); };
}

// ---- the room start-up ----

void FrontServiceLoginHost::initStartupRoomAction(std::weak_ptr<StartupRoomStateDelegate> delegate) {
    if (m_service.adaptor_StartupRoom) {
        m_service.adaptor_StartupRoom->setUICallback(std::move(delegate));
        return;
    }
    auto adaptor = std::make_shared<StartUpRoomStateAdaptor>();
    adaptor->initWithUICallback(std::move(delegate));
    m_service.adaptor_StartupRoom = std::move(adaptor);
}

void FrontServiceLoginHost::startupMeetingRoom() { m_service.adaptor_StartupRoom->StartupMeetingRoom(); }
void FrontServiceLoginHost::startupMeetingRoomWhenUserSelectedRoom() {
    m_service.adaptor_StartupRoom->StartupMeetingRoomWhenUserSelectedRoom();
}
void FrontServiceLoginHost::startupMeetingRoomWhenInputRoomPassWord() {
    if (m_service.adaptor_StartupRoom) m_service.adaptor_StartupRoom->StartupMeetingRoomWhenInputRoomPassWord();
}
void FrontServiceLoginHost::startupSuccess() {
    if (m_service.adaptor_StartupRoom) m_service.adaptor_StartupRoom->StartupSuccess();
}
void FrontServiceLoginHost::cancelStartup() {
    if (m_service.adaptor_StartupRoom) m_service.adaptor_StartupRoom->CancelStartup();
}
void FrontServiceLoginHost::veriyfyUser() { m_service.adaptor_StartupRoom->VeriyfyUser(); }

int64_t FrontServiceLoginHost::localUserId() {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    return users ? static_cast<int64_t>(users->getLocalUserID()) : 0;
}

void FrontServiceLoginHost::setCurrentRoomInfoById(int64_t roomId, const std::string& nodeId) {
    ConfDataContainerAdaptor::getInstance().setCurrentRoomInfoByID(static_cast<uint64_t>(roomId), nodeId);
}

void FrontServiceLoginHost::setCurrentRoomOnlyId(int64_t roomId) {
    RoomInfoObj room;
    room.dwRoomID = static_cast<uint64_t>(roomId);
    ConfDataContainerAdaptor::getInstance().setCurrentRoomInfo(&room);
}

bool FrontServiceLoginHost::roomEnableMultiLanguage() {
    RoomInfoObj room;
    ConfDataContainerAdaptor::getInstance().getCurrentRoomInfo(&room);
    return room.bEnableMultiLanguage != 0;
}

std::optional<std::string> FrontServiceLoginHost::interpreterSourceLanguage() {
    auto id = static_cast<int32_t>(localUserId());
    TranslateEngineAdaptor& translate = TranslateEngineAdaptor::shared();
    if (!translate.isTranslateUser(id)) return std::nullopt;
    auto info = translate.getTranslateInfoWithUserID(id);
    return info && info->src_lan ? info->src_lan->lan_code : std::string();
}

void FrontServiceLoginHost::writeReceiveLanguage(const std::string& language) {
    TranslateEngineAdaptor::shared().writeSetReceiveLanguageWithUserID(static_cast<int32_t>(localUserId()), language);
}

std::vector<std::pair<int64_t, std::string>> FrontServiceLoginHost::joinHistory() {
    std::vector<std::pair<int64_t, std::string>> entries;
    for (const auto& record : ZMAppGlobalVariables::shareInstance().joinMeetingHistoryArr())
        if (record) entries.emplace_back(record->recordId, record->joinValue.value_or(std::string()));
    return entries;
}

bool FrontServiceLoginHost::isLogOut() { return AppDelegateFlags::shared()->isLogOut; }

void FrontServiceLoginHost::deleteJoinMeetingDropdownId(int64_t id) {
    if (auto remove = InstalledNeighbours().deleteJoinMeetingDropdownId) remove(id);
}

void FrontServiceLoginHost::postMeetingNotFound() {
    zmplatform::NotificationCenter::defaultCenter().post("kNotificationMeetingNotFind");
}

void FrontServiceLoginHost::showLanguageChooser(std::function<void()> onSelect, std::function<void()> onDismiss) {
    if (auto show = InstalledNeighbours().showLanguageChooser)
        show(std::move(onSelect), std::move(onDismiss));
    else
        onDismiss();  // nobody to choose: the start-up cannot go on
}

void FrontServiceLoginHost::sendCancelMeeting() { m_service.onCancelMeetingSubject().sendNext(zmplatform::rx::Unit()); }

// ---- the presence client ----

namespace {
std::shared_ptr<PaasOnlineAdaptor> Presence() {
    auto online = ConfDataContainerAdaptor::getInstance().onlineMgr();
    return online ? online->paasOnlineAdaptor() : nullptr;
}
}  // namespace

bool FrontServiceLoginHost::paasLogin(const PaasLoginParamObj& param, bool force) {
    auto presence = Presence();
    return presence && presence->login(std::make_shared<PaasLoginParamObj>(param), force);
}

std::function<void()> FrontServiceLoginHost::observePresence(std::function<void()> online,
                                                             std::function<void(uint64_t)> offline) {
    auto presence = Presence();
    if (!presence) return nullptr;
    auto live = std::make_shared<std::atomic<bool>>(true);
    auto onlineSub = presence->OnOnlineEvents.signal().subscribe([online, live](const std::tuple<>&) {
        DispatchQueue::main().async([online, live] {
            if (live->load()) online();
        });
    });
    // The refusal reads the login cache and ends the stage's signal: on the main thread too.
    auto offlineSub = presence->OnOfflineEvents.signal().subscribe(
        [offline, live](const std::tuple<uint64_t>& code) {
            uint64_t errCode = std::get<0>(code);
            DispatchQueue::main().async([offline, live, errCode] {
                if (live->load()) offline(errCode);
            });
        });
    return [live, onlineSub, offlineSub]() mutable {
        live->store(false);
        onlineSub.dispose();
        offlineSub.dispose();
    };
}

bool FrontServiceLoginHost::isOtherAccountInMeeting() {
    auto presence = Presence();
    return presence && presence->isOtherAccountInMeeting();
}

bool FrontServiceLoginHost::hasContactCallViewModel() {
    return AppDelegateFlags::shared()->contactCallViewModel != nullptr;
}

void FrontServiceLoginHost::makeContactCallViewModel() {
    if (auto make = InstalledNeighbours().makeContactCallViewModel) AppDelegateFlags::shared()->contactCallViewModel = make();
}
