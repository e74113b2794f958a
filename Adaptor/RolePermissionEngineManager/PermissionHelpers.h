// The questions the meeting screens ask before they show or enable a control, one helper per
// area (audio, video, presenter, share, layout, chat, participants, local recording and
// settings, invitations). Each is<Permission>() getter asks the adaptor's user check afresh for
// the local user (the user-manager adaptor's local user id; 0, which the engine reads as the
// local user, while there is none); the composed checks combine them, reading left to right and
// stopping at the first NO of an and-chain, except participants' more(), which reads all, and
// the checks of another user's id, which come first. A check that needs another area's helper
// takes the shared manager's helper of the latest refresh (NO while there is none). The
// ...NotifyName() lists name the permissions whose notifications a screen of the area observes
// (zm_addObserverWithPermissions).
//
// Helpers keep no answers and never fail: before the engine has its tables every check answers
// NO (0 for the three-valued ones) but viewOwnVideo(), which is always YES.
//
// Threads: the core's main thread, like the adaptor. No lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionEngineAdaptor.h"

class BasePermissionHelper {
public:
    explicit BasePermissionHelper(std::shared_ptr<RolePermissionEngineAdaptor> adaptor)
        : m_adaptor(std::move(adaptor)) {}
    virtual ~BasePermissionHelper() = default;

    const std::shared_ptr<RolePermissionEngineAdaptor>& adaptor() const { return m_adaptor; }
    // The local user's id, read afresh.
    int32_t localUserId() const;

protected:
    // The local user's permission.
    bool Check(int64_t permission) const { return CheckUser(permission, localUserId()); }
    bool CheckUser(int64_t permission, int32_t userID) const {
        return m_adaptor != nullptr && m_adaptor->checkUserPermissionWithType(permission, userID);
    }

private:
    std::shared_ptr<RolePermissionEngineAdaptor> m_adaptor;
};

#define ZM_PERMISSION_GETTER(Name, number) \
    bool is##Name() const { return Check(number); }

class AudioPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(Audio, 1)
    ZM_PERMISSION_GETTER(CanBeBroadcast, 2)
    ZM_PERMISSION_GETTER(BroadcastOther, 3)
    ZM_PERMISSION_GETTER(ApplyBroadcastOwn, 4)
    ZM_PERMISSION_GETTER(BroadcastOwn, 5)
    ZM_PERMISSION_GETTER(StopBroadcastOwn, 6)
    ZM_PERMISSION_GETTER(AutoBroadcastOwn, 7)
    ZM_PERMISSION_GETTER(VoicePrivateChat, 8)
    ZM_PERMISSION_GETTER(ConfigOther, 9)
    ZM_PERMISSION_GETTER(ConfigOtherMute, 10)

    bool enable() const;
    // 0 not allowed, 1 may open the microphone, 2 may only apply to speak.
    int64_t broadcastOwnAudio() const;
    bool stopBroadcastOwnAudio() const;
    bool stopBroadcastOwnApply() const;
    bool broadcastOtherAudio() const;
    bool broadcastOtherAudioWithOtherUserId(int32_t userID) const;
    bool stopBroadcastOtherAudio() const;
    bool autoBroadcastWOwnAudio() const;
    bool configOtherAudio() const;
    std::vector<int64_t> audioNotifyName() const;
};

class VideoPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(Video, 11)
    ZM_PERMISSION_GETTER(CanBeBroadcast, 12)
    ZM_PERMISSION_GETTER(ViewOther, 13)
    ZM_PERMISSION_GETTER(ApplyBroadcastOwn, 14)
    ZM_PERMISSION_GETTER(BroadcastOther, 15)
    ZM_PERMISSION_GETTER(BroadcastOwn, 16)
    ZM_PERMISSION_GETTER(StopBroadcastOwn, 17)
    ZM_PERMISSION_GETTER(AutoBroadcastOwn, 18)
    ZM_PERMISSION_GETTER(ConfigOther, 19)
    ZM_PERMISSION_GETTER(ConfigVideoSubtitles, 20)
    ZM_PERMISSION_GETTER(ConfigOtherPtzCamera, 21)

    bool enable() const;
    bool viewOwnVideo() const { return true; }
    bool viewOtherVideo() const;
    // 0 not allowed, 1 may open the camera, 2 may only apply.
    int64_t broadcastOwnVideo() const;
    bool stopBroadcastOwnVideo() const;
    bool broadcastOtherVideo() const;
    bool stopBroadcastOtherVideo() const;
    bool broadcastOtherVideoWithOtherUserId(int32_t userID) const;
    bool autoBroadcastWOwnVideo() const;
    bool configOtherVideo() const;
    bool audioAndVideoEnable() const;
    bool broadcastOwnAudioAndVideo() const;
    bool audioAndVideoWithOtherUserId(int32_t userID) const;
    bool broadcastOtherAudioAndVideo() const;
    std::vector<int64_t> videoNotifyName() const;
};

class ChatPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(Chat, 44)
    ZM_PERMISSION_GETTER(OperatePublicChat, 45)
    ZM_PERMISSION_GETTER(OperatePrivateChat, 46)
    ZM_PERMISSION_GETTER(ConfigOtherPublicChat, 47)
    ZM_PERMISSION_GETTER(ConfigOtherPrivateChat, 48)
    ZM_PERMISSION_GETTER(ConfigChatCheck, 49)
    ZM_PERMISSION_GETTER(CheckChat, 50)
    ZM_PERMISSION_GETTER(TipChatMessage, 86)

    bool enable() const;
    bool publicChat() const;
    bool privateChat() const;
    std::vector<int64_t> chatNotifyName() const;
};

class ParticipantPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(KickUser, 67)
    ZM_PERMISSION_GETTER(ViewUserInfo, 70)
    ZM_PERMISSION_GETTER(ModifyUserInfo, 71)
    ZM_PERMISSION_GETTER(ViewParticipant, 74)

    bool enable() const;
    // Whether the participant list's "more" menu has anything to offer.
    bool more() const;
    bool viewUserInfo() const;
    bool viewOtherUserInfo() const;
    bool modifyUserInfo() const;
    bool modifyOtherUserInfo() const;
    bool privateChat() const;
    bool kickUser() const;
    bool configOtherAudioAndVideo() const;
    std::vector<int64_t> participantEnableNotifyName() const;
};

class SharePermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(CreateVideoSourceShare, 22)
    ZM_PERMISSION_GETTER(WhiteBoard, 29)
    ZM_PERMISSION_GETTER(CreateWhiteBoardShare, 30)
    ZM_PERMISSION_GETTER(MarkWhiteBoard, 31)
    ZM_PERMISSION_GETTER(ConfigOtherWhiteBoardMark, 32)
    ZM_PERMISSION_GETTER(SaveWhiteBoard, 33)
    ZM_PERMISSION_GETTER(ConfigOwnWhiteBoardPage, 34)
    ZM_PERMISSION_GETTER(MediaShare, 35)
    ZM_PERMISSION_GETTER(CreateMediaShare, 36)
    ZM_PERMISSION_GETTER(Daveduzo, 37)
    ZM_PERMISSION_GETTER(CreateDaveduzo, 38)
    ZM_PERMISSION_GETTER(ApplyDaveduzoControl, 39)
    ZM_PERMISSION_GETTER(VoteShare, 51)
    ZM_PERMISSION_GETTER(ConfigCreateWhiteBoardShare, 75)
    ZM_PERMISSION_GETTER(ConfigCreateMediaShare, 76)
    ZM_PERMISSION_GETTER(ConfigCreateDaveduzo, 77)
    ZM_PERMISSION_GETTER(CloseOtherWhiteBoard, 78)
    ZM_PERMISSION_GETTER(CloseOtherMediashare, 79)
    ZM_PERMISSION_GETTER(CloseOtherDaveduzo, 80)
    ZM_PERMISSION_GETTER(WhiteBoardTurnPage, 83)
    ZM_PERMISSION_GETTER(ConfigMultiDataShare, 88)

    bool enable() const;
    bool whiteBoard() const;
    bool document() const;
    bool screen() const;
    bool screenShareOther() const;
    bool whiteBoardShare() const;
    bool screenShare() const;
    bool whiteBoardMark() const;
    bool whiteBoardSave() const;
    bool documentPage() const;
    bool meidaShareOther() const;
    bool closeOtherWhiteBoard() const;
    bool closeOtherScreen() const;
    bool closeOtherMediashare() const;
    bool voteShare() const;
    std::vector<int64_t> shareToolBarNotifyName() const;
    std::vector<int64_t> mainVCShareNotifyName() const;
    std::vector<int64_t> shareCloseOtherNotifyName() const;
    std::vector<int64_t> shareToolNotifyName() const;
    std::vector<int64_t> shareSaveWhiteBoardNotifyName() const;
    std::vector<int64_t> shareMarkWhiteBoardNotifyName() const;
    std::vector<int64_t> shareDocumentPageNotifyName() const;
    std::vector<int64_t> updateWBAccessModeNotifyName() const;
};

class PresenterPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(ApplyAdmin, 63)
    ZM_PERMISSION_GETTER(ConfigOtherAdmin, 64)
    ZM_PERMISSION_GETTER(ApplyPresenter, 65)
    ZM_PERMISSION_GETTER(ConfigOtherPresenter, 66)

    // 0 not allowed, 1 may take the presenter role, 2 may only apply.
    int64_t applyPresenter() const;
    // Whether that user may apply to present; NO for an id wider than 32 bits.
    bool applyPresenter(int64_t userID) const;
    bool quitPresenter() const;
    bool configOtherPresenter() const;
    bool applyAdmin() const;
    bool configOtherAdmin() const;
};

class LocalPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(OperateMeetingRecord, 25)
    ZM_PERMISSION_GETTER(ServerRecord, 26)

    bool meetingServerRecord() const;
    bool meetingRecord() const;
    bool audioAndVideoSetting() const;
    bool audioSetting() const;
    bool videoSetting() const;
    std::vector<int64_t> meetingServerRecordNotifyName() const;
    std::vector<int64_t> meetingRecordNotifyName() const;
    std::vector<int64_t> audioAndVideoSettingNotifyName() const;
};

class LayoutPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(ConfigFollowLayout, 61)
    ZM_PERMISSION_GETTER(BroadcastOwnLayout, 62)
    ZM_PERMISSION_GETTER(ConfigBroadcastLayout, 81)
    ZM_PERMISSION_GETTER(RegainBroadcastLayout, 82)
    ZM_PERMISSION_GETTER(ManualBroadcastOwnLayout, 85)

    bool broadcastLayout() const;
    bool regainBroadcastLayout() const;
};

class InvitationPermissionHelper : public BasePermissionHelper {
public:
    using BasePermissionHelper::BasePermissionHelper;
    ZM_PERMISSION_GETTER(PhoneInvitation, 53)
    ZM_PERMISSION_GETTER(OnlineInvitation, 55)

    std::vector<int64_t> invitationNotifyName() const;
};

#undef ZM_PERMISSION_GETTER
