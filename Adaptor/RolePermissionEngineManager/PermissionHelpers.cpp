#include "Adaptor/RolePermissionEngineManager/PermissionHelpers.h"

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"

namespace {

RolePermissionManager& Manager() { return RolePermissionManager::shared(); }

bool AudioEnable() {
    auto audio = Manager().audioHelper();
    return audio != nullptr && audio->enable();
}

bool VideoEnable() {
    auto video = Manager().videoHelper();
    return video != nullptr && video->enable();
}

// 0 not allowed, 1 directly, 2 apply only.
int64_t OwnBroadcast(bool allowed, bool direct) {
    if (!allowed) return 0;
    return direct ? 1 : 2;
}

}  // namespace

int32_t BasePermissionHelper::localUserId() const {
    std::shared_ptr<UserMgrAdaptor> users = ConfDataContainerAdaptor::getInstance().userMgr();
    return users != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(users->getLocalUserID())) : 0;
}

// ---- audio ----

bool AudioPermissionHelper::enable() const { return isAudio(); }
int64_t AudioPermissionHelper::broadcastOwnAudio() const {
    const bool allowed = isAudio() && isCanBeBroadcast() && isApplyBroadcastOwn();
    return OwnBroadcast(allowed, allowed && isBroadcastOwn());
}
bool AudioPermissionHelper::stopBroadcastOwnAudio() const {
    return isAudio() && isCanBeBroadcast() && isApplyBroadcastOwn() && isStopBroadcastOwn();
}
bool AudioPermissionHelper::stopBroadcastOwnApply() const {
    return isAudio() && isCanBeBroadcast() && isApplyBroadcastOwn();
}
bool AudioPermissionHelper::broadcastOtherAudio() const { return isAudio() && isBroadcastOther(); }
bool AudioPermissionHelper::broadcastOtherAudioWithOtherUserId(int32_t userID) const {
    const bool other = CheckUser(1, userID) && CheckUser(2, userID);
    return other && broadcastOtherAudio();
}
bool AudioPermissionHelper::stopBroadcastOtherAudio() const { return broadcastOtherAudio(); }
bool AudioPermissionHelper::autoBroadcastWOwnAudio() const {
    return isAudio() && isBroadcastOwn() && isAutoBroadcastOwn();
}
bool AudioPermissionHelper::configOtherAudio() const { return isConfigOther(); }
std::vector<int64_t> AudioPermissionHelper::audioNotifyName() const { return {5}; }

// ---- video ----

bool VideoPermissionHelper::enable() const { return isVideo(); }
bool VideoPermissionHelper::viewOtherVideo() const { return isVideo() && isViewOther(); }
int64_t VideoPermissionHelper::broadcastOwnVideo() const {
    const bool allowed = isVideo() && isCanBeBroadcast() && isApplyBroadcastOwn();
    return OwnBroadcast(allowed, allowed && isBroadcastOwn());
}
bool VideoPermissionHelper::stopBroadcastOwnVideo() const {
    return isVideo() && isCanBeBroadcast() && isApplyBroadcastOwn() && isStopBroadcastOwn();
}
bool VideoPermissionHelper::broadcastOtherVideo() const { return isVideo() && isBroadcastOther(); }
bool VideoPermissionHelper::stopBroadcastOtherVideo() const { return broadcastOtherVideo(); }
bool VideoPermissionHelper::broadcastOtherVideoWithOtherUserId(int32_t userID) const {
    const bool other = CheckUser(11, userID) && CheckUser(12, userID);
    return other && broadcastOtherVideo();
}
bool VideoPermissionHelper::autoBroadcastWOwnVideo() const {
    return isVideo() && isBroadcastOwn() && isAutoBroadcastOwn();
}
bool VideoPermissionHelper::configOtherVideo() const { return isConfigOther(); }
bool VideoPermissionHelper::audioAndVideoEnable() const { return AudioEnable() && enable(); }
bool VideoPermissionHelper::broadcastOwnAudioAndVideo() const {
    auto audio = Manager().audioHelper();
    if (audio == nullptr || !(audio->enable() && audio->isBroadcastOwn())) return false;
    return enable() && isBroadcastOwn();
}
bool VideoPermissionHelper::audioAndVideoWithOtherUserId(int32_t userID) const {
    if (!(AudioEnable() && enable())) return false;
    return CheckUser(1, userID) && CheckUser(11, userID);
}
bool VideoPermissionHelper::broadcastOtherAudioAndVideo() const {
    auto audio = Manager().audioHelper();
    if (audio == nullptr || !(audio->enable() && audio->isBroadcastOther())) return false;
    return enable() && isBroadcastOther();
}
std::vector<int64_t> VideoPermissionHelper::videoNotifyName() const { return {16}; }

// ---- chat ----

bool ChatPermissionHelper::enable() const { return isChat(); }
bool ChatPermissionHelper::publicChat() const { return isChat() && isOperatePublicChat(); }
bool ChatPermissionHelper::privateChat() const { return isChat() && isOperatePrivateChat(); }
std::vector<int64_t> ChatPermissionHelper::chatNotifyName() const { return {45, 46}; }

// ---- participants ----

bool ParticipantPermissionHelper::enable() const { return isViewParticipant(); }
bool ParticipantPermissionHelper::more() const {
    auto presenter = Manager().presenterHelper();
    auto video = Manager().videoHelper();
    auto chat = Manager().chatHelper();
    const bool viewInfo = isViewUserInfo();
    const bool configPresenter = presenter != nullptr && presenter->isConfigOtherPresenter();
    const bool broadcastOther = video != nullptr && video->broadcastOtherAudioAndVideo();
    const bool chatPrivately = chat != nullptr && chat->privateChat();
    const bool configAudioVideo = configOtherAudioAndVideo();
    const bool kick = kickUser();
    return viewInfo || configPresenter || broadcastOther || chatPrivately || configAudioVideo || kick;
}
bool ParticipantPermissionHelper::viewUserInfo() const { return isViewUserInfo() || isModifyUserInfo(); }
bool ParticipantPermissionHelper::viewOtherUserInfo() const { return isViewUserInfo(); }
bool ParticipantPermissionHelper::modifyUserInfo() const { return isViewUserInfo() && isModifyUserInfo(); }
bool ParticipantPermissionHelper::modifyOtherUserInfo() const { return modifyUserInfo(); }
bool ParticipantPermissionHelper::privateChat() const {
    auto chat = Manager().chatHelper();
    return chat != nullptr && chat->privateChat();
}
bool ParticipantPermissionHelper::kickUser() const { return isKickUser(); }
bool ParticipantPermissionHelper::configOtherAudioAndVideo() const {
    auto audio = Manager().audioHelper();
    auto video = Manager().videoHelper();
    if (audio == nullptr || video == nullptr || !(audio->enable() && video->enable())) return false;
    return audio->configOtherAudio() && video->configOtherVideo();
}
std::vector<int64_t> ParticipantPermissionHelper::participantEnableNotifyName() const { return {74}; }

// ---- sharing ----

bool SharePermissionHelper::enable() const { return isCreateWhiteBoardShare() || isCreateDaveduzo(); }
bool SharePermissionHelper::whiteBoard() const { return isWhiteBoard(); }
bool SharePermissionHelper::document() const { return isWhiteBoard(); }
bool SharePermissionHelper::screen() const { return isDaveduzo(); }
bool SharePermissionHelper::screenShareOther() const { return isDaveduzo(); }
bool SharePermissionHelper::whiteBoardShare() const { return isWhiteBoard() && isCreateWhiteBoardShare(); }
bool SharePermissionHelper::screenShare() const { return isDaveduzo() && isCreateDaveduzo(); }
bool SharePermissionHelper::whiteBoardMark() const { return isWhiteBoard() && isMarkWhiteBoard(); }
bool SharePermissionHelper::whiteBoardSave() const { return isWhiteBoard() && isSaveWhiteBoard(); }
bool SharePermissionHelper::documentPage() const { return isWhiteBoard() && isWhiteBoardTurnPage(); }
bool SharePermissionHelper::meidaShareOther() const { return isMediaShare(); }
bool SharePermissionHelper::closeOtherWhiteBoard() const { return isCloseOtherWhiteBoard(); }
bool SharePermissionHelper::closeOtherScreen() const { return isCloseOtherDaveduzo(); }
bool SharePermissionHelper::closeOtherMediashare() const { return isCloseOtherMediashare(); }
bool SharePermissionHelper::voteShare() const { return isVoteShare(); }
std::vector<int64_t> SharePermissionHelper::shareToolBarNotifyName() const { return {29, 38, 30}; }
std::vector<int64_t> SharePermissionHelper::mainVCShareNotifyName() const { return {30, 38, 29, 37, 51}; }
std::vector<int64_t> SharePermissionHelper::shareCloseOtherNotifyName() const { return {78, 79, 80}; }
std::vector<int64_t> SharePermissionHelper::shareToolNotifyName() const { return {31, 29, 30, 38}; }
std::vector<int64_t> SharePermissionHelper::shareSaveWhiteBoardNotifyName() const { return {33}; }
std::vector<int64_t> SharePermissionHelper::shareMarkWhiteBoardNotifyName() const { return {31}; }
std::vector<int64_t> SharePermissionHelper::shareDocumentPageNotifyName() const { return {83}; }
std::vector<int64_t> SharePermissionHelper::updateWBAccessModeNotifyName() const { return {31, 29, 30, 33}; }

// ---- presenter ----

int64_t PresenterPermissionHelper::applyPresenter() const {
    if (!isApplyPresenter()) return 0;
    return isConfigOtherPresenter() ? 1 : 2;
}
bool PresenterPermissionHelper::applyPresenter(int64_t userID) const {
    // A 32-bit id, given as is or sign-extended; anything wider names no user of the room
    // (cut short it would name another one, or as 0 the local user).
    if (userID < INT32_MIN || userID > static_cast<int64_t>(UINT32_MAX)) return false;
    return CheckUser(65, static_cast<int32_t>(static_cast<uint32_t>(userID)));
}
bool PresenterPermissionHelper::quitPresenter() const { return isApplyPresenter(); }
bool PresenterPermissionHelper::configOtherPresenter() const { return isConfigOtherPresenter(); }
bool PresenterPermissionHelper::applyAdmin() const { return isApplyAdmin(); }
bool PresenterPermissionHelper::configOtherAdmin() const { return isConfigOtherAdmin(); }

// ---- local ----

bool LocalPermissionHelper::meetingServerRecord() const { return isServerRecord(); }
bool LocalPermissionHelper::meetingRecord() const { return isOperateMeetingRecord(); }
bool LocalPermissionHelper::audioAndVideoSetting() const { return AudioEnable() && VideoEnable(); }
bool LocalPermissionHelper::audioSetting() const { return AudioEnable(); }
bool LocalPermissionHelper::videoSetting() const { return VideoEnable(); }
std::vector<int64_t> LocalPermissionHelper::meetingServerRecordNotifyName() const { return {26}; }
std::vector<int64_t> LocalPermissionHelper::meetingRecordNotifyName() const { return {25}; }
std::vector<int64_t> LocalPermissionHelper::audioAndVideoSettingNotifyName() const { return {11, 1}; }

// ---- layout ----

bool LayoutPermissionHelper::broadcastLayout() const { return isBroadcastOwnLayout(); }
bool LayoutPermissionHelper::regainBroadcastLayout() const { return isRegainBroadcastLayout(); }

// ---- invitation ----

std::vector<int64_t> InvitationPermissionHelper::invitationNotifyName() const { return {53, 55}; }
