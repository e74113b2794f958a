#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"

#include <list>
#include <utility>

#include "Classes/records/AppShell.h"
#include "Classes/records/RecordConverters.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfStateController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/UserDefaults.h"

namespace {

CConfDataContainer& ContainerCore() { return CConfDataContainer::getInstance(); }

}  // namespace

ConfDataContainerAdaptor& ConfDataContainerAdaptor::getInstance() {
    static ConfDataContainerAdaptor* instance = new ConfDataContainerAdaptor();
    return *instance;
}

// ---- properties ----

std::string ConfDataContainerAdaptor::str_localDirPath() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_localDirPath;
}

void ConfDataContainerAdaptor::setStr_localDirPath(const std::string& path) {
    std::lock_guard<std::mutex> g(m_lock);
    m_localDirPath = path;
}

std::string ConfDataContainerAdaptor::str_appLanCodeString() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_appLanCode;
}

std::shared_ptr<ConfConfigAdaptor> ConfDataContainerAdaptor::config() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_config;
}

std::shared_ptr<UserMgrAdaptor> ConfDataContainerAdaptor::userMgr() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_userMgr;
}

std::shared_ptr<ConfMsgWriterAdaptor> ConfDataContainerAdaptor::msgWriter() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_msgWriter;
}

std::shared_ptr<OnlineMgrAdaptor> ConfDataContainerAdaptor::onlineMgr() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_onlineMgr;
}

void ConfDataContainerAdaptor::setBundlePath(const std::string& path) {
    std::lock_guard<std::mutex> g(m_lock);
    m_bundlePath = path;
}

// ---- start-up and shut-down ----

void ConfDataContainerAdaptor::MakeSubAdaptors(bool overCore) {
    CConfDataContainer& c = ContainerCore();
    auto config = ConfConfigAdaptor::initWithConfig(overCore ? c.GetConfConfig() : nullptr);
    const std::vector<std::string> languages = zmplatform::Locale::preferredLanguages();
    auto users = UserMgrAdaptor::initWithUserMgr(overCore ? &c.GetUserManager() : nullptr);
    auto writer = ConfMsgWriterAdaptor::initWithMsgWriter(overCore ? &c.GetMsgProcessor() : nullptr,
                                                          overCore ? &c.GetCallUserManager() : nullptr);
    // A second start over the same presence component keeps its adaptor: two would each hand a
    // sink to the one platform login, and the release could tear the component down through one
    // of them only. So does a second start that fails while the core still runs: the release
    // tears the running component down through it.
    std::shared_ptr<OnlineMgrAdaptor> online = onlineMgr();
    if (online == nullptr || online->onlineMgr() == nullptr || online->onlineMgr() != c.GetOnlineManager())
        online = OnlineMgrAdaptor::initWithOnlineMgr(overCore ? c.GetOnlineManager() : nullptr);
    // The old adaptors go after the lock is let go: their last owner may be this call.
    std::shared_ptr<ConfConfigAdaptor> oldConfig;
    std::shared_ptr<UserMgrAdaptor> oldUsers;
    std::shared_ptr<ConfMsgWriterAdaptor> oldWriter;
    std::shared_ptr<OnlineMgrAdaptor> oldOnline;
    std::lock_guard<std::mutex> g(m_lock);
    oldConfig = std::exchange(m_config, std::move(config));
    m_appLanCode = languages.empty() ? std::string() : languages.front();
    oldUsers = std::exchange(m_userMgr, std::move(users));
    oldWriter = std::exchange(m_msgWriter, std::move(writer));
    oldOnline = std::exchange(m_onlineMgr, std::move(online));
}

bool ConfDataContainerAdaptor::initDataContainer() {
    std::lock_guard<std::mutex> start(m_startLock);
    std::string bundlePath;
    std::string localDir;
    {
        std::lock_guard<std::mutex> g(m_lock);
        bundlePath = m_bundlePath;
        localDir = m_localDirPath;
    }
    const std::string configPath = bundlePath.empty()
                                       ? zmplatform::Bundle::main().pathForResource("config", "xml")
                                       : zmplatform::Bundle(bundlePath).pathForResource("config", "xml");
    if (configPath.empty()) return false;
    CConfDataContainer& c = ContainerCore();
    if (c.PreInit(configPath.c_str(), localDir.c_str()) == 0) {
        debugPrint("initDataContainer: PreInit failed, the configuration " + configPath + " did not load");
        MakeSubAdaptors(false);
        return false;
    }
    if (c.Init("", localDir.c_str()) == 0) {
        debugPrint("initDataContainer: Init failed, the component framework did not start");
        MakeSubAdaptors(false);
        return false;
    }
    MakeSubAdaptors(true);
    return true;
}

void ConfDataContainerAdaptor::releaseDataContainer() {
    std::lock_guard<std::mutex> start(m_startLock);
    // The presence adaptors made so far let go of the component's objects before the release
    // frees them; their holders get neutral answers from then on.
    // Only while the component is still the container's: one released and made again behind
    // the adaptor's back is gone already, and its adaptor must not reach it.
    CConfDataContainer& c = ContainerCore();
    if (const auto current = onlineMgr(); current != nullptr && current->onlineMgr() != nullptr &&
                                          current->onlineMgr() == c.GetOnlineManager())
        current->destroy();
    c.Release();
    // The component went with the release: the property no longer reaches it.
    auto online = OnlineMgrAdaptor::initWithOnlineMgr(nullptr);
    std::shared_ptr<OnlineMgrAdaptor> old;
    std::lock_guard<std::mutex> g(m_lock);
    if (m_onlineMgr != nullptr) old = std::exchange(m_onlineMgr, std::move(online));
}

void ConfDataContainerAdaptor::destroyComponent() { ContainerCore().DestroyComponent(); }

void ConfDataContainerAdaptor::exitRoom() { ContainerCore().ExitRoom(); }

int32_t ConfDataContainerAdaptor::getAppStep() {
    ConfStateController* states = ContainerCore().GetStateController();
    if (states == nullptr) return 0;
    switch (states->getCurState()) {
    case ConfState_Login:
        return 1;
    case ConfState_SelectRoom:
        return 2;
    case ConfState_StartupRoom:
        return 3;
    case ConfState_MainRoom:
        return 4;
    default:
        return 0;
    }
}

void ConfDataContainerAdaptor::resetErrorCode() { ContainerCore().SetErrorCode(0); }

void ConfDataContainerAdaptor::closeLoginSession() { ContainerCore().CloseLoginSession(); }

void ConfDataContainerAdaptor::closeMainSession() { ContainerCore().CloseMainSession(); }

void ConfDataContainerAdaptor::closeMainRoomSessionID() { ContainerCore().CloseMainRoomSessionID(); }

// ---- rooms and breakout rooms ----

void ConfDataContainerAdaptor::addRoomListInfo(const std::vector<std::shared_ptr<RoomInfoObj>>& rooms) {
    std::list<RoomInfo> core;
    for (const auto& room : rooms) {
        RoomInfo info;
        if (ConvertObjToRoomInfo(room.get(), info)) core.push_back(std::move(info));
    }
    ContainerCore().AddRoomListInfo(core);
}

void ConfDataContainerAdaptor::setCurrentRoomInfoByID(uint64_t roomID, const std::string& nodeID) {
    ContainerCore().SetCurrentRoomID(static_cast<uint32_t>(roomID), nodeID);
    zmplatform::UserDefaults::standard().set(kLastRoomNodeIDKey, zmplatform::Value(nodeID));
}

void ConfDataContainerAdaptor::setCurrentRoomInfo(const RoomInfoObj* room) {
    RoomInfo core;
    if (ConvertObjToRoomInfo(room, core)) ContainerCore().SetCurrentRoomInfo(core);
}

bool ConfDataContainerAdaptor::getCurrentRoomInfo(RoomInfoObj* room) {
    return ConvertRoomInfoToObj(ContainerCore().GetCurrentRoomInfo(), room);
}

bool ConfDataContainerAdaptor::getRoomConfig(RoomConfigObj* config) {
    return ConvertRoomConfigToObj(ContainerCore().GetCurrentRoomConfig(), config);
}

void ConfDataContainerAdaptor::addGroupRoom(const std::vector<std::shared_ptr<GroupRoomInfoObj>>& rooms) {
    std::list<GroupRoomInfo> core;
    for (const auto& room : rooms) {
        GroupRoomInfo info;
        if (ConvertObjToGroupRoomInfo(room.get(), info)) core.push_back(std::move(info));
    }
    ContainerCore().AddGroupRoom(core);
}

void ConfDataContainerAdaptor::delGroupRoom(const std::vector<uint64_t>& roomIDs) {
    std::list<uint32_t> core;
    for (uint64_t id : roomIDs) core.push_back(static_cast<uint32_t>(id));
    ContainerCore().DelGroupRoom(core);
}

bool ConfDataContainerAdaptor::getGroupRoomInfo(uint64_t roomID, const GroupRoomInfoObj* room) {
    GroupRoomInfo core;
    if (!ConvertObjToGroupRoomInfo(room, core)) return false;
    return ContainerCore().GetGroupRoomInfo(static_cast<uint32_t>(roomID), &core);
}

void ConfDataContainerAdaptor::updateGroupRoomInfo(const GroupRoomInfoObj* room) {
    GroupRoomInfo core;
    if (ConvertObjToGroupRoomInfo(room, core)) ContainerCore().UpdateGroupRoomInfo(core);
}

bool ConfDataContainerAdaptor::isGroupRoomMode() { return ContainerCore().IsInGroupRoom(); }

bool ConfDataContainerAdaptor::readySwitchGroupRoom(uint64_t roomID) {
    return ContainerCore().ReadySwitchGroupRoom(static_cast<uint32_t>(roomID)) != 0;
}

bool ConfDataContainerAdaptor::readySwitchMainRoom() { return ContainerCore().ReadySwitchMainRoom() != 0; }

void ConfDataContainerAdaptor::getRooFilemList(std::vector<std::shared_ptr<FileListItemObj>>* files) {
    if (files == nullptr) return;
    for (const WFILELISTITEM& item : ContainerCore().GetRoomFileList()) {
        auto record = std::make_shared<FileListItemObj>();
        ConvertFileListItemToObj(item, record.get());
        files->push_back(std::move(record));
    }
}

// ---- audio, video and network ----

bool ConfDataContainerAdaptor::applyNetParam(const NetworkParamObj* param) {
    NetworkParam core;
    if (!ConvertObjToNetworkParam(param, core)) return false;
    return ContainerCore().ApplyNetParam(core) != 0;
}

bool ConfDataContainerAdaptor::startRecvVideo(uint64_t userID, uint64_t renderID, uint64_t mediaID) {
    return ContainerCore().StartRecvVideo(static_cast<uint32_t>(userID), static_cast<uint32_t>(renderID),
                                 static_cast<uint8_t>(mediaID));
}

void ConfDataContainerAdaptor::stopRecvVideo(uint64_t userID, uint64_t mediaID) {
    ContainerCore().StopRecvVideo(static_cast<uint32_t>(userID), static_cast<uint8_t>(mediaID));
}

void ConfDataContainerAdaptor::startRecvUserAudio(uint64_t userID) {
    ContainerCore().StartRecvUserAudio(static_cast<uint32_t>(userID));
}

void ConfDataContainerAdaptor::stopRecvUserAudio(uint64_t userID) {
    ContainerCore().StopRecvUserAudio(static_cast<uint32_t>(userID));
}

bool ConfDataContainerAdaptor::setVideoDeviceParam(uint8_t index) { return ContainerCore().SetVideoDeviceParam(index); }

bool ConfDataContainerAdaptor::applyVideoParam(VideoParamObj* param) {
    if (param == nullptr) return false;
    param->bAutoAdjust = false;
    if (param->nWidth == 0 || param->nHeigth == 0) return false;
    VideoParam core;
    ConvertObjToVideoParam(param, core);
    return ContainerCore().ApplyVideoParam(&core, 0);
}

void ConfDataContainerAdaptor::enableVideoDevices(bool enable) { ContainerCore().EnableVideoDevices(enable); }

bool ConfDataContainerAdaptor::startAudioDevices() {
    CConfDataContainer& c = ContainerCore();
    if (c.UpdateAudioDeviceParam() == 0) return false;
    c.StartAudioCapture();
    c.StartAudioPlayer();
    return true;
}

bool ConfDataContainerAdaptor::applyAudioParam(const AudioParamObj* param) {
    AudioParam core;
    if (!ConvertObjToAudioParam(param, core)) return false;
    return ContainerCore().ApplyAudioParam(&core, 0);
}

bool ConfDataContainerAdaptor::applyCameraParem(const CameraParamObj* param, uint8_t mediaID) {
    CameraParam core;
    if (!ConvertObjToCameraParam(param, core)) return false;
    return ContainerCore().ApplyCameraParem(core, mediaID) != 0;
}

// ---- the log-in cache ----

void ConfDataContainerAdaptor::getLoginParamFromCache(LoginParamObj* param) {
    if (param == nullptr) return;
    LoginParam core;
    ContainerCore().GetLoginInfoFromCache(&core);
    ConvertLoginParamToObj(core, param);
}

void ConfDataContainerAdaptor::getNetworkParamFromCache(NetworkParamObj* param) {
    if (param == nullptr) return;
    NetworkParam core;
    ContainerCore().GetLoginNetworkParamFromCache(&core);
    ConvertNetworkParamToObj(core, param);
}

void ConfDataContainerAdaptor::setLoginParamToCache(const LoginParamObj* param) {
    LoginParam core;
    if (ConvertObjToLoginParam(param, core)) ContainerCore().SetLoginInfoToCache(core);
}

void ConfDataContainerAdaptor::setLoginNetworkParamToCache(const NetworkParamObj* param) {
    // The cached record first: a record without proxy keeps the cached proxy user and password,
    // which the log-in saves into the configuration.
    if (param == nullptr) return;
    CConfDataContainer& c = ContainerCore();
    NetworkParam core;
    c.GetLoginNetworkParamFromCache(&core);
    if (ConvertObjToNetworkParam(param, core)) c.SetLoginNetworkParamToCache(core);
}

void ConfDataContainerAdaptor::saveLoginInfoCacheToConfig(bool onLogin) {
    CConfDataContainer& c = ContainerCore();
    LoginParam login;
    c.GetLoginInfoFromCache(&login);
    if ((login.bLoginWithUnRegister != 0) == onLogin) return;
    NetworkParam network;
    c.GetLoginNetworkParamFromCache(&network);
    CConfConfig* config = c.GetConfConfig();
    if (config == nullptr) return;
    config->WriteLoginParam(login);
    config->WriteNetParam(network);
}
