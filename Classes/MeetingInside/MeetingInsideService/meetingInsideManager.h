// The in-meeting event hub: the room's events on subjects, sent on the main thread (their
// subscribers run there, synchronously; anyone may send on them too). Only the subjects and
// payload records the in-meeting services subscribe to; the meeting room shell fills in the
// rest. A payload may be missing (a null record, no id): subscribers ignore such an event.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/RoomRecords.h"
#include "platform/reactive/Subject.h"

// A user's video channel changed.
class insideOnUserVideoState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bID = 0;
    uint8_t bState = 0;
};

// A user's audio changed.
class insideUserAudioState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bMediaID = 0;
    uint8_t bAudioState = 0;
};

// A user's presenter state changed (2: presenter).
class insideOnUserDataState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bDataState = 0;
};

// A user may (or may no longer) invite others online.
class insideOnEnableOnlineInvitation {
public:
    uint64_t dwDstUserID = 0;
    uint8_t bEnableOnlineInvitation = 0;
};

class meetingInsideManager {
public:
    static meetingInsideManager& instance();

    template <class T>
    using Subject = zmplatform::rx::Subject<T>;

    // The entering user's record, after the participant list added the user.
    const Subject<std::shared_ptr<RoomUserInfoObj>> signalUserEnter;
    // The leaving user's id, before the participant list drops the user.
    const Subject<std::optional<uint64_t>> signalUserLeave;
    const Subject<std::shared_ptr<RoomUserInfoObj>> signalUserUpdateInfo;
    const Subject<std::shared_ptr<insideOnUserVideoState>> signalUserVideoState;
    const Subject<std::shared_ptr<insideUserAudioState>> signalUserAudioState;
    const Subject<std::shared_ptr<insideOnUserDataState>> signalUserDataState;
    const Subject<std::shared_ptr<VideoPollingStateObj>> signalVideoPollStateNotify;
    const Subject<std::shared_ptr<insideOnEnableOnlineInvitation>> signalEnableOnlineInvitation;

private:
    meetingInsideManager() = default;
};
