// One participant of the meeting as the screens see it: the room's record of the user
// (RoomUserInfoObj), observable, with the role and state tests the screens ask and the commands
// that change the user's audio, video and presenter state in the room.
//
// Every test is computed from the record at the moment of the call; the record is never written
// here. A missing channel (no channel manager, an empty map, no audio channel) reads as state 0
// and channel id 0, and the commands then go with channel id 0. Commands go to the room
// service's state adaptor (nothing without one) and wait for no answer: their effect comes back
// as room events.
//
// Main thread only (the record is changed where the room's events arrive); the signals
// themselves may be subscribed from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/records/RoomRecords.h"
#include "platform/foundation/Object.h"
#include "platform/reactive/Subject.h"

class BaseUser : public zmplatform::Object {
public:
    explicit BaseUser(std::shared_ptr<RoomUserInfoObj> userInfo = nullptr) : m_userInfo(std::move(userInfo)) {}
    static std::shared_ptr<BaseUser> baseUserWithUserInfo(std::shared_ptr<RoomUserInfoObj> userInfo) {
        return std::make_shared<BaseUser>(std::move(userInfo));
    }

    std::shared_ptr<RoomUserInfoObj> userInfo() const { return m_userInfo.get(); }
    // Replaces the record and tells the observers.
    void setUserInfo(std::shared_ptr<RoomUserInfoObj> userInfo) { m_userInfo.set(std::move(userInfo)); }
    // Tells the observers that fields of the record changed in place (a new nickname).
    void userInfoChanged() { m_userInfo.set(m_userInfo.get()); }

    // The record now, then again at every setUserInfo and userInfoChanged.
    zmplatform::rx::Signal<std::shared_ptr<RoomUserInfoObj>> userInfoSignal() const { return m_userInfo.signal(); }

    // ---- role and state tests ----
    bool isMainSpeaker() const;         // bDataState 2
    bool isApplingSpeaker() const;      // bDataState 1
    bool isListener() const;            // bUserRight 1
    bool isAttender() const;            // bUserRight 2
    bool isChair() const;               // bUserRight 3
    bool isChatEnable() const;          // bEnableChat 2
    bool isGroupState() const;          // bGroupState 2
    bool isTelephoneUser() const;       // TerminalType 4
    bool enabelMark() const;            // bWBMarkState 2
    // The core's local user now has this record's id (asked at every call, never cached).
    bool isLocalUser() const;
    bool isVideoOpen() const;           // a channel is open
    bool isVideoStateWaiting() const;   // a channel waits for approval
    bool isApplayVideo() const;         // the first channel's state is 1

    // The first channel's state (0 without one).
    uint8_t videoState() const;
    // The channels by id; null without a channel manager.
    std::shared_ptr<VideoChannelObjMap> videoChannelMap() const;
    // 2 when the user may place telephone calls, else 1.
    int64_t meetingCallType() const;

    // ---- indicators: the value for the record now, then for every record set ----
    // The room's video broadcast count is read once, here.
    zmplatform::rx::Signal<bool> isHaveCamera() const;
    zmplatform::rx::Signal<bool> isHaveMicrophone() const;
    zmplatform::rx::Signal<bool> isApplyingPresenter() const;

    // ---- commands to the room ----
    // For the local user the video wall then adds the local video (addLocalVideoSignal 0) and
    // re-arranges (updateVideoListSingle).
    void openUserVideo();
    void applyUserVideo();
    // For the local user the video wall then closes the local video.
    void closeUserVideo();
    void openUserAudio();
    void applyUserAudio();
    void closeUserAudio();
    void awardUserMainSpeaker();
    void cancelUserMainSpeaker();
    // Sends the record (after its nickname was changed).
    void updateUserInfo();
    // Tells the meeting screen on the room service's applyMaster: 0 for a listener, 1 while
    // the request is pending, 2 when the user may ask; nothing for the presenter.
    void applyMainSpeaker();

    // The tip for a new presenter state of this user, or none (see the class's .cpp).
    std::optional<std::string> toastUserDataStateChange(uint8_t bDataState) const;

private:
    std::shared_ptr<VideoChannelObj> firstVideoChannel() const;
    uint64_t userId() const;
    void sendVideoState(uint8_t state);
    void sendAudioState(uint8_t state);
    void sendDataState(uint8_t state);

    zmplatform::rx::Property<std::shared_ptr<RoomUserInfoObj>> m_userInfo;
};
