// The room service of the meeting the user is in: the room's state adaptor, through which every
// in-meeting user command goes, and the subjects the participant and audio-video services use
// to ask the meeting screen for something. Only what those services need; the meeting room
// shell fills in the rest.
//
// Main thread only, except the subjects, which may be sent on from any thread (their
// subscribers run on the sending thread).
#pragma once

#include <cstdint>
#include <memory>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "platform/reactive/Subject.h"

class MeetingRoomService {
public:
    static MeetingRoomService& shareInstance();

    // The room's state adaptor; null outside a room (commands then go nowhere).
    std::shared_ptr<MeetingRoomStateAdaptor> adaptor_MeetingRoomState() const { return m_adaptor; }
    void setAdaptor_MeetingRoomState(std::shared_ptr<MeetingRoomStateAdaptor> adaptor) { m_adaptor = std::move(adaptor); }

    // The room's sound is switched off.
    bool isSlience() const { return m_isSlience; }
    void setIsSlience(bool on) { m_isSlience = on; }

    // About the local user's presenter request: 0 not allowed (a listener), 1 already asked,
    // 2 may ask (the meeting screen asks the user).
    const zmplatform::rx::Subject<int64_t> applyMaster;
    // The meeting screen reports that the network is not available.
    const zmplatform::rx::Subject<zmplatform::rx::Unit> networkIsNotAvailabeleSignal;
    // The meeting screen leaves the room.
    const zmplatform::rx::Subject<zmplatform::rx::Unit> exitMeetingRoomSubject;

private:
    MeetingRoomService() = default;
    std::shared_ptr<MeetingRoomStateAdaptor> m_adaptor;
    bool m_isSlience = false;
};
