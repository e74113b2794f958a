// Cloud recordings of meetings and product-log reports: records and readers. The requests are
// methods of CMeetingFrontManager (defined in RecordRequests.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

// The description of an uploaded log. A userId of 0 reports it without a signed-in user.
struct ProductLogParam {
    std::string userName;
    std::string productName;
    std::string productVersion;
    std::string devId;
    uint32_t userId = 0;
    std::string displayName;
    uint32_t roomId = 0;
    std::string downloadUrl;
    std::string logName;
    uint32_t logType = 0;
    std::string createTime;
};

// One recording file; the times stay texts as the service sends them.
struct RecordFileInfo {
    int32_t rescId = 0;
    int32_t roomId = 0;
    std::wstring roomName;
    std::wstring rescTitle;
    std::wstring rescPath;
    std::wstring nickname;
    std::wstring deptName;
    std::wstring startTime;
    std::wstring endTime;
    std::wstring recordDuration;
    int32_t videoType = 0;
    int32_t taskState = 0;
    int32_t videoDuration = 0;  // reply key "vedioDuration"
    int32_t recordUserType = 0;
    int32_t shareId = 0;
    int32_t owner = 0;  // reply key "fromUserId"
};

struct PageRecordFileList {
    RespondInfo rep;
    int32_t currentPage = 0;
    int32_t pageSize = 0;
    int32_t totalRowsAmount = 0;
    std::vector<RecordFileInfo> recordFileInfoList;
};

namespace ZBMMJsonToParam {

// A page of recordings under "result" ("page", "pageSize", "rowCount", "rescList"). Entries
// without an integer "rescId" are dropped one by one.
PageRecordFileList* Format(const std::string& reply, PageRecordFileList* page);

}  // namespace ZBMMJsonToParam

}  // namespace meetingmanager
