// Live streaming of a meeting: records and readers. These replies carry their record in a
// top-level "data" member. The requests are methods of CMeetingFrontManager (defined in
// LiveRequests.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

struct LiveRoomInfo {
    RespondInfo rep;
    int32_t id = 0;
    std::string liveName;
    int32_t status = 0;
    int32_t verifyMode = 0;
    int32_t companyId = 0;
    std::string liveUri;
    std::string anchorName;
    std::string liveInfo;
    uint64_t startTime = 0;
    uint64_t endTime = 0;
    int32_t confRoomId = 0;
    std::string confRoomName;
    int32_t depId = 0;
    std::string depName;
    uint32_t isClientPush = 0;
};

struct LiveStatus {
    RespondInfo rep;
    int32_t liveRoomId = 0;
    int32_t confRoomId = 0;
    std::string liveNo;
    int32_t pushStatus = 0;
    uint64_t activeTime = 0;
    uint32_t liveExists = 0;
    uint32_t isClientPush = 0;
};

struct LiveLayoutConfig {
    int32_t direction = 0;
    int32_t layout = 0;
    int32_t position = 0;
};

struct LiveConfig {
    RespondInfo rep;
    int32_t videoCount = 0;
    int32_t videoQuality = 0;
    int32_t videoWidth = 0;
    int32_t videoHeight = 0;
    float videoKbps = 0;
    LiveLayoutConfig videoLayoutConfig;
    LiveLayoutConfig videoAndShareLayoutConfig;
};

struct LivePushUrl {
    RespondInfo rep;
    std::string pushUrl;
};

struct LiveProductInfo {
    RespondInfo rep;
    int32_t masterStatus = 0;
    uint64_t dataFlow = 0;
    int32_t roomCount = 0;
    int32_t clientRoomCount = 0;
    uint64_t duration = 0;
};

namespace ZBMMJsonToParam {

// Each reader but the push address marks a reply without "data" invalid (resCode -1); a
// "data" of another shape leaves the record as it is. Members of the wrong kind are passed
// over one by one.
LiveRoomInfo* Format(const std::string& reply, LiveRoomInfo* info);
LiveStatus* Format(const std::string& reply, LiveStatus* status);
LiveConfig* Format(const std::string& reply, LiveConfig* config);
// Only a reply that is no JSON object is invalid; "data" is taken when it is a text.
LivePushUrl* Format(const std::string& reply, LivePushUrl* url);
LiveProductInfo* Format(const std::string& reply, LiveProductInfo* info);

}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
