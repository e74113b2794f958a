#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"

#include <algorithm>
#include <cstring>

#include "Classes/records/AppShell.h"
#include "Classes/records/RecordConverters.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/IConfMainAction.h"

namespace {

uint32_t Id(uint64_t id) { return static_cast<uint32_t>(id); }

// The permission lists of the screens as the core takes them; a missing list adds nothing.
void AppendRoles(const std::vector<std::string>* in, std::vector<std::string>& out) {
    if (in != nullptr) out.insert(out.end(), in->begin(), in->end());
}
void CopyCodes(const std::set<std::string>* in, std::set<std::string>& out) {
    if (in != nullptr) out = *in;
}

}  // namespace

MeetingRoomStateAdaptor::~MeetingRoomStateAdaptor() {
    if (m_pNotify) {
        CConfDataContainer::getInstance().GetFileNotifyDispatcher().RmvNotify(m_pNotify.get());
        // Neither the state nor a meeting still running may call the notify once it is freed.
        if (m_pArmedState != nullptr) m_pArmedState->DetachCallBack(m_pNotify.get());
    }
    m_pArmedState = nullptr;
    ReleaseNotify();
    debugPrint("MeetingRoomStateAdaptor dealloc +++++++");
}

void MeetingRoomStateAdaptor::setUICallback(std::weak_ptr<MeetingRoomStateDelegate> delegate) {
    ArmState(ConfState_MainRoom, std::move(delegate));
    if (m_pAction != nullptr) {
        m_pAction->SetCallBack(m_pNotify.get());
        m_pArmedState = m_pAction;
    }
    CConfDataContainer::getInstance().GetFileNotifyDispatcher().AddNotify(m_pNotify.get());
}

void MeetingRoomStateAdaptor::startMeetingRoom() {
    if (m_pAction != nullptr) m_pAction->StartMainMeetingRoom();
}

void MeetingRoomStateAdaptor::exitMeetingRoom() {
    if (m_pAction != nullptr) m_pAction->ExitMainMeetingRoom();
}

void MeetingRoomStateAdaptor::resetMeetingRoom() { m_pAction = nullptr; }

int64_t MeetingRoomStateAdaptor::checkNetState() {
    CConfDataContainer& c = CConfDataContainer::getInstance();
    ISessionManager2* sessions = c.GetSessionManager();
    if (sessions == nullptr) return 0;
    SESSIONINFO info;
    if (sessions->GetSessionInfo(c.GetMainSessionID(), &info) != S_OK || info.dwState != 1) return 0;
    IMultiAVMP* media = c.GetMultiAVMP();
    if (media == nullptr) return 1;
    MULTIAV_QOSSTATE qos{};
    if (media->GetQosState(&qos) != S_OK) return 1;
    const int32_t loss = std::clamp(std::max(qos.nUpMaxLostRate, qos.nDownMinLostRate), 0, 8);
    return 5 - (loss + 1) / 2;
}

IConfMainAction* MeetingRoomStateAdaptor::Action() { return m_pAction != nullptr ? m_pAction->GetAction() : nullptr; }

const tagLOGFONTA& MeetingRoomStateAdaptor::DefaultChatFont() {
    static const tagLOGFONTA font = [] {
        tagLOGFONTA f;
        f.lfHeight = 14;
        f.lfWeight = 400;
        f.lfCharSet = 1;
        f.lfQuality = 2;
        f.lfPitchAndFamily = 1;
        static const char kFace[] = "微软雅黑";
        static_assert(sizeof kFace <= sizeof f.lfFaceName);
        std::memcpy(f.lfFaceName, kFace, sizeof kFace);
        return f;
    }();
    return font;
}

void MeetingRoomStateAdaptor::CmdSilent() {
    if (IConfMainAction* a = Action()) a->CmdSilent();
}

void MeetingRoomStateAdaptor::VNCControlState(uint64_t src, uint64_t dwDstUserID, uint8_t bState) {
    if (IConfMainAction* a = Action()) a->VNCControlState(Id(src), Id(dwDstUserID), bState);
}

void MeetingRoomStateAdaptor::ControlCamera(uint64_t src, uint64_t dwDstUserID, uint8_t bCtrol, uint8_t bMediaID) {
    if (IConfMainAction* a = Action()) a->ControlCamera(Id(src), Id(dwDstUserID), bCtrol, bMediaID);
}

void MeetingRoomStateAdaptor::AudioParamReq(uint64_t src, uint64_t dwDstUserID) {
    if (IConfMainAction* a = Action()) a->AudioParamReq(Id(src), Id(dwDstUserID));
}

void MeetingRoomStateAdaptor::VideoParamReq(uint64_t src, uint64_t dwDstUserID) {
    if (IConfMainAction* a = Action()) a->VideoParamReq(Id(src), Id(dwDstUserID));
}

void MeetingRoomStateAdaptor::SetVVDev(uint64_t src, uint64_t dwDstUserID, int64_t nVDevIndex) {
    if (IConfMainAction* a = Action()) a->SetVVDev(Id(src), Id(dwDstUserID), static_cast<int32_t>(nVDevIndex));
}

void MeetingRoomStateAdaptor::CameraParamReq(uint64_t src, uint64_t dwDstUserID) {
    if (IConfMainAction* a = Action()) a->CameraParamReq(Id(src), Id(dwDstUserID));
}

void MeetingRoomStateAdaptor::OnWndState(const RoomWndStateObj* state, bool isValidFullMode, bool) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    MeetingWndState core;
    if (!ConvertObjToWndState(state, core)) return;
    a->WndState(core, isValidFullMode, true);
}

void MeetingRoomStateAdaptor::ChatMsg(uint64_t src, uint64_t dwDstUserID, const zmplatform::UIColor* dwColor,
                                      const std::string& szText, const tagLOGFONTA*) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    ChatMsgInfo msg;
    msg.src_user_id = static_cast<int32_t>(Id(src));
    msg.dst_user_id = static_cast<int32_t>(Id(dwDstUserID));
    msg.color = dwColor != nullptr ? ConvertUIColorToColorRef(*dwColor) : 0;
    msg.msg = szText;
    msg.font = DefaultChatFont();
    a->ChatMsg(msg);
}

void MeetingRoomStateAdaptor::RoomLock(uint8_t bLock) {
    if (IConfMainAction* a = Action()) a->RoomLock(bLock);
}

void MeetingRoomStateAdaptor::RoomMode(uint8_t bMode) {
    if (IConfMainAction* a = Action()) a->RoomMode(bMode);
}

void MeetingRoomStateAdaptor::RoomRecord(uint8_t bRecord) {
    if (IConfMainAction* a = Action()) a->RoomRecord(bRecord);
}

void MeetingRoomStateAdaptor::UserDataState(uint64_t userId, uint8_t bDataState) {
    if (IConfMainAction* a = Action()) a->UserDataState(Id(userId), bDataState);
}

void MeetingRoomStateAdaptor::SharerStateWithUserId(uint64_t userId, uint8_t state) {
    if (IConfMainAction* a = Action()) a->SharerState(Id(userId), state);
}

void MeetingRoomStateAdaptor::ManagerStateWithUserId(uint64_t userId, uint8_t state) {
    if (IConfMainAction* a = Action()) a->ManagerState(Id(userId), state);
}

void MeetingRoomStateAdaptor::UserVNCState(uint64_t userId, uint8_t bVNCState) {
    if (IConfMainAction* a = Action()) a->UserVNCState(Id(userId), bVNCState);
}

void MeetingRoomStateAdaptor::UserMediaShare(uint64_t userId, uint8_t bAudioShareID, uint8_t bVideoShareID,
                                             uint8_t bMediaShareState) {
    if (IConfMainAction* a = Action()) a->UserMediaShare(Id(userId), bAudioShareID, bVideoShareID, bMediaShareState);
}

void MeetingRoomStateAdaptor::UserAudioOutMute(uint64_t userId, uint8_t bAudioOutMute) {
    if (IConfMainAction* a = Action()) a->UserAudioOutMute(Id(userId), bAudioOutMute);
}

void MeetingRoomStateAdaptor::UserPrivateTalkState(uint64_t userId, uint64_t dwDstUserID, uint8_t bState) {
    if (IConfMainAction* a = Action()) a->UserPrivateTalkState(Id(userId), Id(dwDstUserID), bState);
}

void MeetingRoomStateAdaptor::UserVideoState(uint64_t userId, uint8_t bID, uint8_t bState) {
    if (IConfMainAction* a = Action()) a->UserVideoState(Id(userId), bID, bState);
}

void MeetingRoomStateAdaptor::UserAudioState(uint64_t userId, uint8_t bID, uint8_t bState) {
    if (IConfMainAction* a = Action()) a->UserAudioState(Id(userId), bID, bState);
}

void MeetingRoomStateAdaptor::UserAvInfo(uint64_t userId, const AudioChannelObj* audioChannel, int64_t nDefVideoDevID,
                                         const VideoChannelObjMap* mapVideoChannel) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    AudioChannel audio;
    CVideoChannelManager::ChannelMap videos;
    if (!ConvertObjToAudioChannel(audioChannel, audio) || !ConvertDictionaryToVideoChannelMap(mapVideoChannel, videos))
        return;
    a->UserAvInfo(Id(userId), audio, static_cast<int32_t>(nDefVideoDevID), videos);
}

void MeetingRoomStateAdaptor::UserUpdateInfo(const RoomUserInfoObj* user) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    RoomUserInfo core;
    if (!ConvertObjToRoomUserInfo(user, core)) return;
    a->UserUpdateInfo(core);
}

void MeetingRoomStateAdaptor::UserWBMarkState(uint64_t userId, uint8_t bMarkState) {
    if (IConfMainAction* a = Action()) a->UserWBMarkState(Id(userId), bMarkState);
}

void MeetingRoomStateAdaptor::CloseRoom(int64_t reason, const std::string& szDesc) {
    if (IConfMainAction* a = Action()) a->CloseRoom(static_cast<int>(reason), szDesc.c_str());
}

void MeetingRoomStateAdaptor::KickUser(uint64_t src, uint64_t dwKickedUserID) {
    if (IConfMainAction* a = Action()) a->KickUser(Id(src), Id(dwKickedUserID));
}

void MeetingRoomStateAdaptor::WriteServerRecordStatus(uint64_t status) {
    if (IConfMainAction* a = Action()) a->WriteServerRecordStatus(Id(status));
}

void MeetingRoomStateAdaptor::InitComplete() {
    if (IConfMainAction* a = Action()) a->InitComplete();
}

void MeetingRoomStateAdaptor::ReqOfflines() {
    if (IConfMainAction* a = Action()) a->ReqOfflines();
}

void MeetingRoomStateAdaptor::LogoutReq(uint64_t userId, uint64_t dwRoomID, const std::string& szRoomSrvNodeID) {
    if (IConfMainAction* a = Action()) a->LogoutReq(Id(userId), Id(dwRoomID), szRoomSrvNodeID.c_str());
}

void MeetingRoomStateAdaptor::SetRolePermissionWithRoles(const std::vector<std::string>* roles,
                                                         const std::set<std::string>* add,
                                                         const std::set<std::string>* remove) {
    IConfMainAction* a = Action();
    if (a == nullptr || roles == nullptr) return;
    std::vector<std::string> coreRoles;
    std::set<std::string> granted, revoked;
    AppendRoles(roles, coreRoles);
    CopyCodes(add, granted);
    CopyCodes(remove, revoked);
    a->SetRolePermission(coreRoles, granted, revoked);
}

void MeetingRoomStateAdaptor::SetUserPermissionWithUser(uint64_t userId, const std::set<std::string>* add,
                                                        const std::set<std::string>* remove) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    std::set<std::string> granted, revoked;
    CopyCodes(add, granted);
    CopyCodes(remove, revoked);
    a->SetUserPermission(Id(userId), granted, revoked);
}

void MeetingRoomStateAdaptor::WriteRequestOperRightWithRequest(bool request, int64_t rightType) {
    if (IConfMainAction* a = Action()) a->RequestOperRight(request, static_cast<uint8_t>(rightType));
}

void MeetingRoomStateAdaptor::WriteQueryOperateRights(const OperateRightsDataObj* data) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    OperateRightsData core;
    if (!ConvertObjToOperateRightsData(data, core)) return;
    a->QueryOperateRights(core);
}

void MeetingRoomStateAdaptor::AVMixParamReq() {
    if (IConfMainAction* a = Action()) a->AVMixParamReq();
}

void MeetingRoomStateAdaptor::AckQuickRollCall(uint64_t src, uint64_t dwDstUserID, const std::string& guidRollCall) {
    IConfMainAction* a = Action();
    if (a == nullptr) return;
    _GUID guid = GUID_NULL;
    ConvertNSStringToGuid(&guidRollCall, guid);
    a->AckQuickRollCall(Id(src), Id(dwDstUserID), guid);
}

void MeetingRoomStateAdaptor::ReqChairRight(uint8_t chairRight, const std::string& szChairPwd) {
    if (IConfMainAction* a = Action()) a->ReqChairRight(chairRight, szChairPwd.c_str());
}

void MeetingRoomStateAdaptor::RoomEnableChat(uint8_t enable) {
    if (IConfMainAction* a = Action()) a->RoomEnableChat(enable);
}

void MeetingRoomStateAdaptor::RoomEnableP2PChat(uint8_t enable) {
    if (IConfMainAction* a = Action()) a->RoomEnableP2PChat(enable);
}

void MeetingRoomStateAdaptor::RoomEnablePubChat(uint8_t enable) {
    if (IConfMainAction* a = Action()) a->RoomEnablePubChat(enable);
}

void MeetingRoomStateAdaptor::RoomEnableSendFile(uint8_t enable) {
    if (IConfMainAction* a = Action()) a->RoomEnableSendFile(enable);
}

void MeetingRoomStateAdaptor::RoomEnableSaveWB(uint8_t enable) {
    if (IConfMainAction* a = Action()) a->RoomEnableSaveWB(enable);
}

void MeetingRoomStateAdaptor::RoomReservePresenterVideo(uint8_t enable) {
    if (IConfMainAction* a = Action()) a->RoomReservePresenterVideo(enable);
}

void MeetingRoomStateAdaptor::UserEnableChat(uint64_t userId, uint8_t bEnableChat) {
    if (IConfMainAction* a = Action()) a->UserEnableChat(Id(userId), bEnableChat);
}

void MeetingRoomStateAdaptor::VideoPollPreNotify(uint64_t src, uint64_t dwVideoUserID, uint8_t bID,
                                                 uint64_t dwRemainTime) {
    if (IConfMainAction* a = Action()) a->VideoPollPreNotify(Id(src), Id(dwVideoUserID), bID, Id(dwRemainTime));
}

void MeetingRoomStateAdaptor::SendInvitationCodeCmd() {
    if (IConfMainAction* a = Action()) a->SendInvitationCodeCmd();
}
