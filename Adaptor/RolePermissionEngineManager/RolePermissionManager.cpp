#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"

#include <optional>
#include <utility>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/OthersShareGate.h"
#include "Classes/records/AppShell.h"

namespace {

void LogUnsentRequest(const OperateRightsDataObj& request) {
    debugPrint("requestOperateRights: no room service yet, not sent: operate " + std::to_string(request.operate) +
               " rights " + std::to_string(request.rights) + " user " + std::to_string(request.user) + " index " +
               std::to_string(request.rights_index));
}

}  // namespace

RolePermissionManager& RolePermissionManager::shared() {
    static RolePermissionManager* manager = new RolePermissionManager();
    return *manager;
}

RolePermissionManager::RolePermissionManager()
    : m_adaptor(std::make_shared<RolePermissionEngineAdaptor>()), m_writer(&LogUnsentRequest) {
    // The meeting room's share changes follow the share helper of the latest refresh.
    meetingcoreadaptor::SetOthersShareCheck([](meetingcoreadaptor::OthersShare kind) {
        std::shared_ptr<SharePermissionHelper> helper = shared().shareHelper();
        if (helper == nullptr) return false;
        return kind == meetingcoreadaptor::OthersShare::Screen ? helper->screenShareOther() : helper->meidaShareOther();
    });
}

std::string RolePermissionManager::NotifyNameForPermission(const std::string& code) { return "ZM" + code + "Notify"; }

bool RolePermissionManager::reset() {
    std::vector<std::shared_ptr<OperateRightsDataObj>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_canAutoLayout = false;
        ++m_generation;
        dropped.swap(m_operateRights);
    }
    if (!dropped.empty())
        debugPrint("RolePermissionManager reset: " + std::to_string(dropped.size()) +
                   " rights requests dropped unanswered");
    dropped.clear();  // the callbacks go here, without the lock
    return resetAdaptor();
}

bool RolePermissionManager::resetAdaptor() {
    auto adaptor = std::make_shared<RolePermissionEngineAdaptor>();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_adaptor = adaptor;
    }
    if (!adaptor->isRolePermissionEngineCompleted()) {
        debugPrint("RolePermissionEngine 未完成初始化");
        return false;
    }
    RoleInfoObjList roles = adaptor->getRoleInfoList();
    RolePermissionInfoObjDict map = adaptor->getRolePermissionInfoMap();
    Helpers helpers;
    helpers.audio = std::make_shared<AudioPermissionHelper>(adaptor);
    helpers.video = std::make_shared<VideoPermissionHelper>(adaptor);
    helpers.presenter = std::make_shared<PresenterPermissionHelper>(adaptor);
    helpers.share = std::make_shared<SharePermissionHelper>(adaptor);
    helpers.layout = std::make_shared<LayoutPermissionHelper>(adaptor);
    helpers.chat = std::make_shared<ChatPermissionHelper>(adaptor);
    helpers.participant = std::make_shared<ParticipantPermissionHelper>(adaptor);
    helpers.local = std::make_shared<LocalPermissionHelper>(adaptor);
    helpers.invitation = std::make_shared<InvitationPermissionHelper>(adaptor);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_roleInfoList.swap(roles);
        m_permissionInfoMap.swap(map);
        std::swap(m_helpers, helpers);
    }
    return true;  // the previous tables and helpers go here, without the lock
}

void RolePermissionManager::postNotifyWithPermission(const std::string& code) {
    resetAdaptor();
    zmplatform::NotificationCenter::defaultCenter().post(NotifyNameForPermission(code));
}

void RolePermissionManager::postPermissionChangeNotify() {
    resetAdaptor();
    zmplatform::NotificationCenter::defaultCenter().post(kNotificationPermissionChange);
}

void RolePermissionManager::requestOperateRights(int32_t operate, int32_t rights, int32_t userId,
                                                 int32_t rightsIndex, Callback callback) {
    Enqueue(std::nullopt, operate, rights, userId, rightsIndex, std::move(callback));
}

bool RolePermissionManager::Enqueue(std::optional<uint64_t> generation, int32_t operate, int32_t rights,
                                    int32_t userId, int32_t rightsIndex, Callback callback) {
    auto request = std::make_shared<OperateRightsDataObj>();
    request->operate = operate;
    request->rights = rights;
    request->user = userId;
    request->rights_index = rightsIndex;
    request->callback = std::move(callback);
    RightsWriter writer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (generation.has_value() && *generation != m_generation) return false;
        m_operateRights.push_back(request);
        writer = m_writer;
    }
    if (writer) writer(*request);
    return true;
}

void RolePermissionManager::sharedWithLayoutRights(int32_t operate, int32_t rights, int32_t userId,
                                                   int32_t rightsIndex, Callback callback) {
    // Every step is asked in the meeting the chain began in: after a reset (a new meeting screen)
    // the chain stops rather than ask the next meeting for the layout right.
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        generation = m_generation;
    }
    auto cut = [operate, rights](const char* step) {
        debugPrint(std::string("sharedWithLayoutRights: reset before ") + step + ", layout chain dropped: operate " +
                   std::to_string(operate) + " rights " + std::to_string(rights));
    };
    const bool asked = Enqueue(
        generation, operate, rights, userId, rightsIndex,
        [callback, userId, generation, cut](bool ok, const std::shared_ptr<OperateRightsDataObj>& first) {
            if (!ok) {
                if (callback) callback(false, first);
                return;
            }
            const bool queried = shared().Enqueue(
                generation, 4, 1, userId, 0,
                [callback, userId, generation, cut, first](bool answered,
                                                           const std::shared_ptr<OperateRightsDataObj>& holder) {
                    if (holder != nullptr && holder->user != 0) {
                        if (callback) callback(answered, first);
                        return;
                    }
                    const bool applied = shared().Enqueue(
                        generation, 1, 1, userId, 0,
                        [callback, first](bool granted, const std::shared_ptr<OperateRightsDataObj>&) {
                            if (callback) callback(granted, first);
                        });
                    if (!applied) cut("the layout application");
                });
            if (!queried) cut("the layout query");
        });
    if (!asked) cut("the request");
}

void RolePermissionManager::OnOperateRightsWithResult(int32_t result,
                                                      const std::shared_ptr<OperateRightsDataObj>& answer) {
    if (answer == nullptr) {
        debugPrint("OnOperateRightsWithResult: an answer without its record, result " + std::to_string(result));
        return;
    }
    if (result == 0) isCanBoardcastVideo(answer.get());
    std::vector<std::shared_ptr<OperateRightsDataObj>> answered;  // newest first
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_host && answer->operate == 0 && answer->rights == 1) m_giveHost = true;
        for (auto it = m_operateRights.rbegin(); it != m_operateRights.rend(); ++it) {
            const auto& request = *it;
            if (request != nullptr && request->rights == answer->rights && request->operate == answer->operate)
                answered.push_back(request);
        }
        std::erase_if(m_operateRights, [&answer](const std::shared_ptr<OperateRightsDataObj>& request) {
            return request == nullptr || (request->rights == answer->rights && request->operate == answer->operate);
        });
    }
    for (const auto& request : answered)
        if (request->callback) request->callback(result == 0, answer);
}

void RolePermissionManager::isCanBoardcastVideo(const OperateRightsDataObj* answer) {
    if (answer == nullptr || answer->rights != 1) return;
    std::shared_ptr<UserMgrAdaptor> users = ConfDataContainerAdaptor::getInstance().userMgr();
    const uint64_t local = users != nullptr ? users->getLocalUserID() : 0;
    const bool holds = local != 0 && static_cast<uint32_t>(answer->user) == static_cast<uint32_t>(local);
    std::lock_guard<std::mutex> lock(m_lock);
    m_canAutoLayout = holds;
}

void RolePermissionManager::setRightsWriter(RightsWriter writer) {
    if (!writer) writer = &LogUnsentRequest;
    std::lock_guard<std::mutex> lock(m_lock);
    m_writer.swap(writer);
}

std::shared_ptr<RolePermissionEngineAdaptor> RolePermissionManager::adaptor() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_adaptor;
}
RoleInfoObjList RolePermissionManager::roleInfoList() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_roleInfoList;
}
RolePermissionInfoObjDict RolePermissionManager::permissionInfoMap() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_permissionInfoMap;
}

#define ZM_HELPER_ACCESSOR(Type, name, field)                  \
    std::shared_ptr<Type> RolePermissionManager::name() const { \
        std::lock_guard<std::mutex> lock(m_lock);               \
        return m_helpers.field;                                 \
    }
ZM_HELPER_ACCESSOR(AudioPermissionHelper, audioHelper, audio)
ZM_HELPER_ACCESSOR(VideoPermissionHelper, videoHelper, video)
ZM_HELPER_ACCESSOR(PresenterPermissionHelper, presenterHelper, presenter)
ZM_HELPER_ACCESSOR(SharePermissionHelper, shareHelper, share)
ZM_HELPER_ACCESSOR(LayoutPermissionHelper, layoutHelper, layout)
ZM_HELPER_ACCESSOR(ChatPermissionHelper, chatHelper, chat)
ZM_HELPER_ACCESSOR(ParticipantPermissionHelper, participantHelper, participant)
ZM_HELPER_ACCESSOR(LocalPermissionHelper, localHelper, local)
ZM_HELPER_ACCESSOR(InvitationPermissionHelper, invitationHelper, invitation)
#undef ZM_HELPER_ACCESSOR

std::vector<std::shared_ptr<OperateRightsDataObj>> RolePermissionManager::operateRights() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_operateRights;
}
bool RolePermissionManager::isCanAutoLayout() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_canAutoLayout;
}
void RolePermissionManager::setIsCanAutoLayout(bool value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_canAutoLayout = value;
}
bool RolePermissionManager::isHost() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_host;
}
void RolePermissionManager::setIsHost(bool value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_host = value;
}
bool RolePermissionManager::isGiveHost() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_giveHost;
}
void RolePermissionManager::setIsGiveHost(bool value) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_giveHost = value;
}

void zm_addObserverWithPermissions(const std::shared_ptr<zmplatform::Object>& owner,
                                   const std::vector<int64_t>& permissions,
                                   std::function<void(const zmplatform::Notification&)> handler) {
    if (owner == nullptr) return;
    auto shared = std::make_shared<std::function<void(const zmplatform::Notification&)>>(std::move(handler));
    auto observe = [&owner, &shared](const std::string& name) {
        zmplatform::NotificationCenter::defaultCenter().observe<zmplatform::Object>(
            owner, name, zmplatform::DispatchQueue::main(),
            [shared](zmplatform::Object&, const zmplatform::Notification& note) {
                if (*shared) (*shared)(note);
            });
    };
    std::shared_ptr<RolePermissionEngineAdaptor> adaptor = RolePermissionManager::shared().adaptor();
    for (int64_t permission : permissions) {
        std::optional<std::string> name =
            adaptor != nullptr ? adaptor->getRolePermissionStringWithType(permission) : std::nullopt;
        if (name.has_value()) observe(RolePermissionManager::NotifyNameForPermission(*name));
    }
    observe(RolePermissionManager::kNotificationPermissionChange);
}
