// The web service's results as the screens see them: the reply header, the error record of a
// request, the account replies, rooms, instant meetings and schedules, contacts, groups and the
// department tree, recorded files, the join history, and the few inputs of requests that go the
// other way (new instant meeting, new or changed contact group, log report). The web bridge's
// converters (Adaptor/MeetingmanagerAdaptor/WebResultConverters.h) fill them from the web
// client's result structures.
//
// Record rules: ClientConfigRecords.h. Besides them:
// - Every record derives from WebRecordObj, so a comparison can tell a record of another class.
// - Integer fields are 64-bit (signed unless declared unsigned) even where the web client keeps
//   32 bits; the converters widen the values.
// - A reply record carries the reply header as `rep`; `rep->nCode` 1 means success.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/KeyedArchive.h"

// The common base of the web records.
class WebRecordObj {
public:
    WebRecordObj() = default;
    WebRecordObj(const WebRecordObj&) = default;
    WebRecordObj& operator=(const WebRecordObj&) = default;
    virtual ~WebRecordObj() = default;
};

// ---- Reply header and account replies ----

// The header every reply begins with.
class tagRespondInfoObj : public WebRecordObj {
public:
    int64_t nCode = 0;  // 1 success; -1 when the reply could not be read
    std::string strMessage;
};

// What the web client keeps about one failed request.
class tagRespondErrorInfoObj : public WebRecordObj {
public:
    int64_t curlCode = 0;  // the transport's result code
    std::map<std::string, std::string> errInfo;  // the server's error fields by name
};

// The functions the account may use.
class tagUserFunctionObj : public WebRecordObj {
public:
    tagUserFunctionObj() = default;
    tagUserFunctionObj(const tagUserFunctionObj&) = delete;
    tagUserFunctionObj& operator=(const tagUserFunctionObj&) = delete;

    static constexpr const char* kScheduleMeeting = "schedule_meeting";
    static constexpr const char* kMeetingNow = "meeting_now";
    static constexpr const char* kOnlineCall = "online_call";

    // Whether userFunction holds the function's exact name. Worked out on the first read and
    // kept in userFunctionDict for good: later changes of userFunction do not change the answer.
    bool isScheduleMeeting() { return Flag(kScheduleMeeting); }
    bool isMeetingNow() { return Flag(kMeetingNow); }
    bool isOnlineCall() { return Flag(kOnlineCall); }

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::string> userFunction;  // in reply order
    std::map<std::string, bool> userFunctionDict;  // the flags already read, by function name

private:
    bool Flag(const char* name);
};

class tagUserLevelObj : public WebRecordObj {
public:
    tagUserLevelObj() = default;
    tagUserLevelObj(const tagUserLevelObj&) = delete;
    tagUserLevelObj& operator=(const tagUserLevelObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    uint8_t userLevel = 0;  // 255 when the reply gave none
};

class tagRemindMessageObj : public WebRecordObj {
public:
    tagRemindMessageObj() = default;
    tagRemindMessageObj(const tagRemindMessageObj&) = delete;
    tagRemindMessageObj& operator=(const tagRemindMessageObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::string resMessage;  // no reply fills it; the reply's message is rep->strMessage
    std::string remindInfo;
    std::string telephone;
};

class tagUserInfoObj : public WebRecordObj {
public:
    tagUserInfoObj() = default;
    tagUserInfoObj(const tagUserInfoObj&) = delete;
    tagUserInfoObj& operator=(const tagUserInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::string userName;
    std::string userPwd;
    std::string userLevel;
    int64_t userId = 0;
    std::string telephone;
    std::string mobile;
    std::string sex;
    std::string email;
    std::string displayName;
    int64_t companyId = 0;
    std::string address;
    std::string depName;
};

class tagMobileAvailableObj : public WebRecordObj {
public:
    tagMobileAvailableObj() = default;
    tagMobileAvailableObj(const tagMobileAvailableObj&) = delete;
    tagMobileAvailableObj& operator=(const tagMobileAvailableObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    bool hadBind = false;  // the number is bound to an account
};

// Reply of a registration.
class tagProductInfoObj : public WebRecordObj {
public:
    tagProductInfoObj() = default;
    tagProductInfoObj(const tagProductInfoObj&) = delete;
    tagProductInfoObj& operator=(const tagProductInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::string productName;
    int64_t roomId = 0;
};

// Platform authentication for the presence login.
class tagPaasAuthInfoObj : public WebRecordObj {
public:
    tagPaasAuthInfoObj() = default;
    tagPaasAuthInfoObj(const tagPaasAuthInfoObj&) = delete;
    tagPaasAuthInfoObj& operator=(const tagPaasAuthInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::string appId;
    std::string token;
    std::map<std::string, int64_t> terminalInfo;  // terminal kind -> exclusion group
};

// ---- Rooms, instant meetings and schedules ----

// One room of the web service.
class TagRoomInfoObj : public WebRecordObj {
public:
    // True only for a TagRoomInfoObj (or a class derived from it) with the same roomId,
    // roomName, curUserCount, maxUserCount, nodeID and userRight; userId is not compared.
    bool isEqual(const WebRecordObj* other) const;

    int64_t roomId = 0;
    std::string roomName;
    int64_t curUserCount = 0;
    int64_t maxUserCount = 0;
    std::string nodeID = "1";  // an empty node id from the service leaves "1"
    std::string userRight;  // no web reply fills it
    int64_t userId = 0;
};

class tagRoomListObj : public WebRecordObj {
public:
    tagRoomListObj() = default;
    tagRoomListObj(const tagRoomListObj&) = delete;
    tagRoomListObj& operator=(const tagRoomListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<TagRoomInfoObj>> roomList;
    int64_t totalCount = 0;
};

class tagRoomDetailInfoObj : public WebRecordObj {
public:
    tagRoomDetailInfoObj() = default;
    tagRoomDetailInfoObj(const tagRoomDetailInfoObj&) = delete;
    tagRoomDetailInfoObj& operator=(const tagRoomDetailInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::shared_ptr<TagRoomInfoObj> info = std::make_shared<TagRoomInfoObj>();  // nodeID stays "1"
    int64_t verifyMode = 0;
    int64_t ifChairPwd = 0;
    int64_t ifRoomPwd = 0;
    std::string regUserAttendURL;
    std::string nonRegUserAttendURL;
    std::string userRight;
};

class tagDemoRoomInfoObj : public WebRecordObj {
public:
    tagDemoRoomInfoObj() = default;
    tagDemoRoomInfoObj(const tagDemoRoomInfoObj&) = delete;
    tagDemoRoomInfoObj& operator=(const tagDemoRoomInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    int64_t roomId = 0;
    std::string roomPwd;
};

// The short room summary asked before joining by number.
class tagRoomSampleInfoObj : public WebRecordObj {
public:
    tagRoomSampleInfoObj() = default;
    tagRoomSampleInfoObj(const tagRoomSampleInfoObj&) = delete;
    tagRoomSampleInfoObj& operator=(const tagRoomSampleInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    int64_t roomId = 0;
    int64_t companyId = 0;
    uint64_t meetingType = 0;  // widened with its sign: -1 reads 18446744073709551615
    std::string roomName;
    std::string roomDesc;
};

// One invitee of an instant meeting.
class tagInstantUserInfoObj : public WebRecordObj {
public:
    std::string userName;
    std::string nickName;
};

class tagInstantRoomInfoObj : public WebRecordObj {
public:
    tagInstantRoomInfoObj() = default;
    tagInstantRoomInfoObj(const tagInstantRoomInfoObj&) = delete;
    tagInstantRoomInfoObj& operator=(const tagInstantRoomInfoObj&) = delete;

    std::string meetingName;
    int64_t creatorId = 0;
    int64_t verifyMode = 0;
    int64_t maxUserCount = 0;
    int64_t meetingTemplate = 0;
    uint64_t roomId = 0;  // never filled: the meeting is joined by inviteCode
    int64_t meetingCreateTime = 0;  // seconds since 1970
    std::string inviteCode;
    std::vector<std::shared_ptr<tagInstantUserInfoObj>> userInfoList;
};

class tagInstantRoomDetailInfoObj : public WebRecordObj {
public:
    tagInstantRoomDetailInfoObj() = default;
    tagInstantRoomDetailInfoObj(const tagInstantRoomDetailInfoObj&) = delete;
    tagInstantRoomDetailInfoObj& operator=(const tagInstantRoomDetailInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::shared_ptr<tagInstantRoomInfoObj> info = std::make_shared<tagInstantRoomInfoObj>();
};

class tagInstantRoomListObj : public WebRecordObj {
public:
    tagInstantRoomListObj() = default;
    tagInstantRoomListObj(const tagInstantRoomListObj&) = delete;
    tagInstantRoomListObj& operator=(const tagInstantRoomListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagInstantRoomInfoObj>> roomList;
    int64_t totalCount = 0;
};

// Input of the instant-meeting creation.
class tagCreateInstantRoomInfoObj : public WebRecordObj {
public:
    std::string roomName;
    int32_t verifyMode = 0;
    uint64_t meetingType = 0;  // sent as 32 bits
    int32_t meetingTemplate = 0;
    std::string password;
    std::string chairPassword;
    std::vector<int64_t> userList;  // user ids to invite, each sent as 32 bits
};

// One scheduled meeting.
class tagScheduleInfoObj : public WebRecordObj {
public:
    int64_t roomId = 0;
    int64_t hopeStartTime = 0;  // seconds since 1970, the whole 64 bits
    int64_t hopeEndTime = 0;
    std::string roomName;
    std::string inviteCode;
};

class tagScheduleListObj : public WebRecordObj {
public:
    tagScheduleListObj() = default;
    tagScheduleListObj(const tagScheduleListObj&) = delete;
    tagScheduleListObj& operator=(const tagScheduleListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagScheduleInfoObj>> scheduleList;
    int64_t recentDays = 0;
    int64_t pageSize = 0;
    int64_t totalCount = 0;
};

// ---- Contacts, groups and departments ----

// One contact.
class tagOnlineUserInfoObj : public WebRecordObj {
public:
    std::string name;
    std::string nickname;
    std::string depName;  // the web client leaves it empty
    int64_t ID = 0;
    int64_t deptId = 0;  // only in a page of company users
    int64_t sortId = 0;
    int64_t typeFlag = 0;  // the list it came from: 1 favourites, 2 group, 4 external, 8 department, 16 company
    uint64_t status = 0;
};

class tagOnlineUserListObj : public WebRecordObj {
public:
    tagOnlineUserListObj() = default;
    tagOnlineUserListObj(const tagOnlineUserListObj&) = delete;
    tagOnlineUserListObj& operator=(const tagOnlineUserListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagOnlineUserInfoObj>> userList;
};

// One page of the company's users.
class tagPageUserListObj : public WebRecordObj {
public:
    tagPageUserListObj() = default;
    tagPageUserListObj(const tagPageUserListObj&) = delete;
    tagPageUserListObj& operator=(const tagPageUserListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagOnlineUserInfoObj>> userList;
    int64_t currentPage = 0;
    int64_t pageSize = 0;
    int64_t totalRowsAmount = 0;
};

// One contact group.
class tagGroupInfoObj : public WebRecordObj {
public:
    tagGroupInfoObj() = default;
    tagGroupInfoObj(const tagGroupInfoObj&) = delete;
    tagGroupInfoObj& operator=(const tagGroupInfoObj&) = delete;

    int32_t ID = 0;
    std::string name;
    uint64_t type = 0;  // 0 favourites ("Collection"), 1 group ("Group"), 2 external ("External")
    int64_t count = 0;  // users in the group
    // The members are the reply of a separate request; the group's conversion leaves it empty.
    std::vector<std::shared_ptr<tagOnlineUserInfoObj>> userList;
};

class tagGroupListObj : public WebRecordObj {
public:
    tagGroupListObj() = default;
    tagGroupListObj(const tagGroupListObj&) = delete;
    tagGroupListObj& operator=(const tagGroupListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagGroupInfoObj>> groupList;
    int64_t totalCount = 0;
};

// Input of a new contact group.
class tagCreateGroupInfoObj : public WebRecordObj {
public:
    std::string groupName;
    std::string type = "Group";  // "Group", "Collection" or "External"
    std::vector<int64_t> userList;  // first members, each sent as 32 bits
};

// Input of a changed contact group.
class tagEditGroupInfoObj : public WebRecordObj {
public:
    std::string groupName;
    int32_t groupID = 0;
    std::vector<int64_t> userList;  // members after the change, each sent as 32 bits
};

// One department.
class tagDeptInfoObj : public WebRecordObj {
public:
    int64_t ID = 0;
    std::string name;
    int64_t parent_id = 0;
};

// One node of the department tree, owning its sub-departments. A tree of any depth is taken
// apart without recursion when its last holder lets it go.
class tagDeptNodeObj : public WebRecordObj {
public:
    tagDeptNodeObj() = default;
    tagDeptNodeObj(const tagDeptNodeObj&) = delete;
    tagDeptNodeObj& operator=(const tagDeptNodeObj&) = delete;
    ~tagDeptNodeObj() override;

    std::shared_ptr<tagDeptInfoObj> data = std::make_shared<tagDeptInfoObj>();
    std::vector<std::shared_ptr<tagDeptNodeObj>> children;  // in reply order
};

class tagDeptListObj : public WebRecordObj {
public:
    tagDeptListObj() = default;
    tagDeptListObj(const tagDeptListObj&) = delete;
    tagDeptListObj& operator=(const tagDeptListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    int64_t totalCount = 0;  // the web client does not fill the counts
    int64_t totalUserCount = 0;
    std::shared_ptr<tagDeptNodeObj> root = std::make_shared<tagDeptNodeObj>();
};

// ---- Recorded files, join history, log reports ----

// One recorded file in the cloud; times and durations stay the service's texts.
class tagRecordFileInfoObj : public WebRecordObj {
public:
    int64_t rescId = 0;
    int64_t roomId = 0;
    std::string roomName;
    std::string rescTitle;
    std::string rescPath;
    std::string nickname;
    std::string deptName;
    std::string startTime;
    std::string endTime;
    std::string recordDuration;
    int64_t videoType = 0;
    int64_t taskState = 0;
    int64_t videoDuration = 0;
    int64_t recordUserType = 0;
    int64_t shareId = 0;
    int64_t owner = 0;  // user id the file came from
};

class tagPageRecordFileListObj : public WebRecordObj {
public:
    tagPageRecordFileListObj() = default;
    tagPageRecordFileListObj(const tagPageRecordFileListObj&) = delete;
    tagPageRecordFileListObj& operator=(const tagPageRecordFileListObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagRecordFileInfoObj>> recordFileInfoList;
    int64_t currentPage = 0;
    int64_t pageSize = 0;
    int64_t totalRowsAmount = 0;
};

// One entry of the join history. Kept on the device as a keyed archive while no account is
// logged in: "recordId" (integer), "joinValue", "roomName" and "joinTime" (texts). A text
// missing from an archive reads back as none, not as an empty text.
class tagJoinMeetingRecordObj : public WebRecordObj {
public:
    int64_t recordId = 0;  // 0 for an entry made on the device
    std::optional<std::string> joinValue = std::string();  // the room number as decimal text
    std::optional<std::string> roomName = std::string();
    std::optional<std::string> joinTime = std::string();  // the service's text; empty on the device

    void encodeWithCoder(zmplatform::KeyedArchiver& coder) const;
    // The record an unarchiver holds; none when a key holds a value of another type or a text
    // that is not UTF-8.
    static std::shared_ptr<tagJoinMeetingRecordObj> initWithCoder(zmplatform::KeyedUnarchiver& coder);

    zmplatform::Value::Bytes archivedData() const;
    // The record archived in data; none for bytes that are not such an archive.
    static std::shared_ptr<tagJoinMeetingRecordObj> unarchive(const zmplatform::Value::Bytes& data);
};

class tagJoinMeetingInfoObj : public WebRecordObj {
public:
    tagJoinMeetingInfoObj() = default;
    tagJoinMeetingInfoObj(const tagJoinMeetingInfoObj&) = delete;
    tagJoinMeetingInfoObj& operator=(const tagJoinMeetingInfoObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();
    std::vector<std::shared_ptr<tagJoinMeetingRecordObj>> joinMeetingRecordList;
};

// Input of the log report: where an uploaded log can be fetched. A text set to none leaves the
// web client's field as it was.
class tagProductLogParamObj : public WebRecordObj {
public:
    tagProductLogParamObj() = default;
    tagProductLogParamObj(const tagProductLogParamObj&) = delete;
    tagProductLogParamObj& operator=(const tagProductLogParamObj&) = delete;

    std::shared_ptr<tagRespondInfoObj> rep = std::make_shared<tagRespondInfoObj>();  // not read
    std::optional<std::string> userName = std::string();
    std::optional<std::string> productName = std::string();
    std::optional<std::string> productVersion = std::string();
    std::optional<std::string> devId = std::string();
    int64_t userId = 0;  // sent as 32 bits
    std::optional<std::string> displayName = std::string();
    int64_t roomId = 0;  // sent as 32 bits
    std::optional<std::string> downloadUrl = std::string();
    std::optional<std::string> logName = std::string();
    int64_t logType = 0;  // sent as 32 bits
    std::optional<std::string> createTime = std::string();  // "yyyy/MM/dd HH:mm:ss"
};
