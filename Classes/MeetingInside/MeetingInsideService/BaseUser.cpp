#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/reactive/SignalOperators.h"

using namespace zmplatform;

namespace {

// A missing record reads as a record of zeros.
const RoomUserInfoObj& Rec(const std::shared_ptr<RoomUserInfoObj>& info) {
    static const RoomUserInfoObj* const empty = new RoomUserInfoObj();
    return info ? *info : *empty;
}

bool ChannelCountOrOpen(const RoomUserInfoObj& u) {
    return u.vclMgr && (u.vclMgr->getChannelCount() > 0 || u.vclMgr->hasStateDone());
}

}  // namespace

bool BaseUser::isMainSpeaker() const { return Rec(userInfo()).bDataState == 2; }
bool BaseUser::isApplingSpeaker() const { return Rec(userInfo()).bDataState == 1; }
bool BaseUser::isListener() const { return Rec(userInfo()).bUserRight == 1; }
bool BaseUser::isAttender() const { return Rec(userInfo()).bUserRight == 2; }
bool BaseUser::isChair() const { return Rec(userInfo()).bUserRight == 3; }
bool BaseUser::isChatEnable() const { return Rec(userInfo()).bEnableChat == 2; }
bool BaseUser::isGroupState() const { return Rec(userInfo()).bGroupState == 2; }
bool BaseUser::isTelephoneUser() const { return Rec(userInfo()).TerminalType == 4; }
bool BaseUser::enabelMark() const { return Rec(userInfo()).bWBMarkState == 2; }

bool BaseUser::isLocalUser() const {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    if (!users) return false;
    RoomUserInfoObj local;
    users->getLocalUser(&local);
    return local.dwUserID == Rec(userInfo()).dwUserID;
}

bool BaseUser::isVideoOpen() const {
    const auto& mgr = Rec(userInfo()).vclMgr;
    return mgr && mgr->hasStateDone();
}

bool BaseUser::isVideoStateWaiting() const {
    const auto& mgr = Rec(userInfo()).vclMgr;
    return mgr && mgr->hasStateWaiting();
}

std::shared_ptr<VideoChannelObj> BaseUser::firstVideoChannel() const {
    auto map = videoChannelMap();
    if (!map) return nullptr;
    for (const auto& [id, channel] : *map)
        if (channel) return channel;
    return nullptr;
}

bool BaseUser::isApplayVideo() const { return videoState() == 1; }

uint8_t BaseUser::videoState() const {
    auto channel = firstVideoChannel();
    return channel ? channel->bState : 0;
}

std::shared_ptr<VideoChannelObjMap> BaseUser::videoChannelMap() const {
    const auto& mgr = Rec(userInfo()).vclMgr;
    return mgr ? mgr->getChannelMap() : nullptr;
}

int64_t BaseUser::meetingCallType() const { return Rec(userInfo()).bCallRight != 0 ? 2 : 1; }

rx::Signal<bool> BaseUser::isHaveCamera() const {
    RoomConfigObj config;
    ConfDataContainerAdaptor::getInstance().getRoomConfig(&config);
    const bool broadcast = config.dwVideoBrdCount != 0;
    return userInfoSignal().map([broadcast](const std::shared_ptr<RoomUserInfoObj>& info) {
        const RoomUserInfoObj& u = Rec(info);
        if (u.bUserState != 0 || u.dwUserID == 0) return false;
        if (!ChannelCountOrOpen(u)) return false;
        if (u.TerminalType == 4 || u.bUserRight == 1) return false;
        return broadcast;
    });
}

rx::Signal<bool> BaseUser::isHaveMicrophone() const {
    return userInfoSignal().map([](const std::shared_ptr<RoomUserInfoObj>& info) {
        const RoomUserInfoObj& u = Rec(info);
        return u.bUserState == 0 && u.dwUserID != 0 && u.audioChannel && u.audioChannel->bHasAudio != 0 &&
               u.bUserRight != 1;
    });
}

rx::Signal<bool> BaseUser::isApplyingPresenter() const {
    return userInfoSignal().map([](const std::shared_ptr<RoomUserInfoObj>& info) { return Rec(info).bDataState == 1; });
}

uint64_t BaseUser::userId() const { return Rec(userInfo()).dwUserID; }

void BaseUser::sendVideoState(uint8_t state) {
    auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState();
    auto channel = firstVideoChannel();
    if (adaptor) adaptor->UserVideoState(userId(), channel ? channel->bID : 0, state);
}

void BaseUser::sendAudioState(uint8_t state) {
    auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState();
    const auto& audio = Rec(userInfo()).audioChannel;
    if (adaptor) adaptor->UserAudioState(userId(), audio ? audio->bID : 0, state);
}

void BaseUser::sendDataState(uint8_t state) {
    auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState();
    if (adaptor) adaptor->UserDataState(userId(), state);
}

void BaseUser::openUserVideo() {
    sendVideoState(2);
    if (isLocalUser()) {
        auto av = AVService::sharedInstance();
        av->addLocalVideoSignal.sendNext(int64_t{0});
        av->updateVideoListSingle.sendNext(rx::Unit{});
    }
}

void BaseUser::applyUserVideo() { sendVideoState(1); }

void BaseUser::closeUserVideo() {
    sendVideoState(0);
    if (isLocalUser()) AVService::sharedInstance()->closeLocalVideoSignal.sendNext(rx::Unit{});
}

void BaseUser::openUserAudio() { sendAudioState(2); }
void BaseUser::applyUserAudio() { sendAudioState(1); }
void BaseUser::closeUserAudio() { sendAudioState(0); }
void BaseUser::awardUserMainSpeaker() { sendDataState(2); }
void BaseUser::cancelUserMainSpeaker() { sendDataState(0); }

void BaseUser::updateUserInfo() {
    auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState();
    if (adaptor && userInfo()) adaptor->UserUpdateInfo(userInfo().get());
}

void BaseUser::applyMainSpeaker() {
    const auto subject = MeetingRoomService::shareInstance()->applyMaster;
    if (isListener())
        subject.sendNext(0);
    else if (isApplingSpeaker())
        subject.sendNext(1);
    else if (Rec(userInfo()).bDataState == 0)
        subject.sendNext(2);
}

// For the local user: 0 gave up the role (the list's last state was 2) or withdrew the request,
// 1 waits, 2 obtained it. For another user only a request (1) while the local user presents.
// The list's lastDataState still holds the state before the change when this is asked.
std::optional<std::string> BaseUser::toastUserDataStateChange(uint8_t bDataState) const {
    if (isLocalUser()) {
        switch (bDataState) {
        case 0:
            return ZMCommonString::getCommonStringByKey(UsersService::shareInstance().lastDataState() == 2
                                                            ? "abandonedtobepresenter"
                                                            : "abandonedyourpresenterrequest");
        case 1: return ZMCommonString::getCommonStringByKey("waitformainspeakerright");
        case 2: return ZMCommonString::getCommonStringByKey("obtainthemainspeakerright");
        default: return std::nullopt;
        }
    }
    auto local = UsersService::shareInstance().localUser();
    if (bDataState == 1 && local && local->isMainSpeaker())
        return Rec(userInfo()).strNickName + ZMCommonString::getCommonStringByKey("Apply presenter");
    return std::nullopt;
}
