// The records the in-meeting event hub sends for room events with more than one value: plain
// value holders, filled by the hub in the order of the event's arguments and never changed
// once sent (a subscriber that needs one beyond the event keeps its own reference). Other
// in-meeting code may make one to replay a known state through the same handling. User ids are
// the 64-bit ids the room-state delegate passes; where a field is signed it holds the same bits.
// The media-share record is the records library's (MediaShareStateRecord.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/records/InMeetingRecords.h"
#include "Classes/records/MediaShareStateRecord.h"
#include "Classes/records/WndStateRecords.h"

class insideUserAudioState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bMediaID = 0;
    uint8_t bAudioState = 0;  // 0 off, 1 requested, 2 on
};

class insideOnUserDataState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bDataState = 0;  // 0 none, 1 asking to present, 2 presenter
};

class insideOnUserVideoState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bState = 0;  // the video channel's state
    uint8_t bID = 0;     // the camera (video channel) id
};

class insideOnVNCState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bVNCState = 0;
};

class insideOnVNCAudioState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bAudioShareID = 0;
};

class insideOnUserWBMarkState {
public:
    int64_t dwStateUserID = 0;
    uint8_t bWBMarkState = 0;
};

class insideOnChatMsgState {
public:
    std::shared_ptr<ChatMsgInfoObj> chatMsg = std::make_shared<ChatMsgInfoObj>();
};

// A window state received from (or replayed to) the room.
class insideOnWndState {
public:
    virtual ~insideOnWndState() = default;
    std::shared_ptr<RoomWndStateObj> state = std::make_shared<RoomWndStateObj>();
    bool bValidFullMode = true;
    bool isNewProtocol = false;
};

class insideQuickRollCall {
public:
    int64_t dwUserID = 0;
    std::string guid;
};

class insideOnStartQuickRollCall {
public:
    // Never null.
    std::shared_ptr<insideQuickRollCall> quickRollCall = std::make_shared<insideQuickRollCall>();
    int64_t dwDuration = 0;
};

class insideOnUserRight {
public:
    int64_t dwUserID = 0;
    uint8_t bUserRight = 0;  // 1 listener, 2 attendee, 3 chair
};

class insideOnUserEnableChat {
public:
    int64_t dwUserID = 0;
    bool bEnableChat = false;
};

class insideFileOnRenameRep {
public:
    std::string guidFile;
    std::string wszFileDisaplayName;
    int64_t wResult = 0;
};

class insideFileOnMoveFileRep {
public:
    std::string guidFile;
    std::string guidParent;
    int64_t wResult = 0;
};

class insideOnEnableOnlineInvitationObj {
public:
    uint64_t dwDstUserID = 0;
    bool bEnableOnlineInvitation = false;
};

class InsideReqChairRightResultObj {
public:
    uint8_t chairRight = 0;  // the right asked for
    int64_t result = 0;      // 0 success, else the room's error code
};

// The room's server-recording notice: who, status, type, start time.
struct ServerRecordNotify {
    uint64_t userId = 0;
    uint64_t recordStatus = 0;
    uint64_t recordType = 0;
    uint64_t recordStartTime = 0;
    bool operator==(const ServerRecordNotify&) const = default;
};
