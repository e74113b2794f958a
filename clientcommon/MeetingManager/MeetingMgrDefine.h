// Records shared by the meeting-management web client: the reply envelope, the error record a
// caller reads after a request, the OAuth token record and the request parameter record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/fwd.h>

namespace meetingmanager {

// The envelope every reply of the web service begins with. resCode 1 is success; -1 means the
// reply had no readable envelope (or no reply arrived).
struct RespondInfo {
    int32_t resCode = -1;
    std::string resMessage;
};

// What went wrong with one request, read through GetErrorInfo.
struct RespondErrorInfo {
    bool timedOut = false;   // the transfer ran out of time
    uint32_t curlCode = 0;   // completion code of the HTTP component: 0 reply, 9999 no reply, 9998 not sent
    uint32_t httpStatus = 0; // HTTP status of the reply, 0 without one
    bool authFailed = false; // no valid token could be obtained for the request
    std::map<std::string, std::string> errInfo;  // error texts of the reply, by name
};

// The OAuth token. A record with an empty refreshToken counts as no token.
struct RespondTokenInfo {
    std::string accessToken;
    std::string tokenType;
    int64_t expiresIn = 0;
    std::string refreshToken;
};

struct RequestTokenParam {
    std::string oauthKey;
    std::string oauthSecret;
};

// Kinds taken by the contact, department and recording builders and readers.
// Which groups a group query asks for.
enum QueryContactGroupType : int32_t {
    QueryContactGroupCollection = 1,
    QueryContactGroupGroup = 2,
    QueryContactGroupExternal = 3,
};
// The list a contact user came from (OnlineUserInfo::typeFlag).
enum ContactUserType : uint32_t {
    ContactUserCollection = 1,
    ContactUserGroup = 2,
    ContactUserExternal = 4,
    ContactUserDepartment = 8,
    ContactUserCompany = 16,
};
struct ProductLogParam;  // requests/RecordRequests.h

// Percent-encodes a form value (RFC 3986 unreserved characters stay as they are).
std::string FormEncode(const std::string& value);
// name=value pairs joined by "&", every name and value percent-encoded, so that a value
// holding "&" or "=" stays one value.
std::string FormText(const std::vector<std::pair<std::string, std::string>>& pairs);

// Kinds of instant meeting; the values are the web service's, the client passes them on.
enum InstantMeetingType : int32_t {};

// Parameters of one request; which member is sent as the body is fixed per request.
// Builders write form values percent-encoded and never cut a text short; each returns the
// record itself. Their definitions live with their request families under requests/.
struct RequestParam {
    std::string urlSuffix;
    std::string formText;
    std::string jsonText;
    uint32_t paramId = 0;

    // Contact groups and lists, department and company users, recordings and product logs
    // (requests/ContactRequests.cpp, DepartmentRequests.cpp, RecordRequests.cpp). Numbers go
    // out in unsigned decimal.
    RequestParam& BuildForQueryGroupInfo(QueryContactGroupType kind);
    RequestParam& BuildForQueryGroupUser(uint32_t groupId);
    RequestParam& BuildForCreateUserGroup(const std::string& name, const std::vector<uint32_t>& userIds,
                                          const std::string& type);
    RequestParam& BuildForModifyUserGroup(uint32_t groupId, const std::string& name,
                                          const std::vector<uint32_t>& userIds);
    RequestParam& BuildForAddGroupUser(uint32_t groupId, const std::vector<uint32_t>& userIds);
    RequestParam& BuildForRemoveGroupUser(uint32_t groupId, const std::vector<uint32_t>& userIds);
    RequestParam& BuildForQueryCompanyUser(uint32_t currentPage, uint32_t pageSize);
    RequestParam& BuildForQueryRecordFile(uint32_t page, int32_t recordState);
    RequestParam& BuildForShareRecordFile(uint32_t fromUserId, const std::vector<uint32_t>& rescIds,
                                          const std::vector<uint32_t>& toUserIds);
    RequestParam& BuildForReportProductLog(const ProductLogParam& log);

    RequestParam& BuildForRefreshToken(const std::string& refreshToken);
    RequestParam& BuildForAccessUser(const std::string& userName, const std::string& password,
                                     const std::string& grantType);

    // Account, registration and user requests (requests/AccountRequests.cpp).
    RequestParam& BuildForQueryMobileCodeWithRegister(const std::string& mobile, int templateType);
    RequestParam& BuildForQueryMobileCodeWithLogin(const std::string& mobile);
    RequestParam& BuildForCheckMobileCode(const std::string& suffix, const std::string& code);
    RequestParam& BuildForRegUser(const std::string& userName, const std::string& password,
                                  const std::string& displayName, const std::string& mobile,
                                  const std::string& companyName);
    RequestParam& BuildForRegUserV2(const std::string& mobile, const std::string& verifyCode,
                                    const std::string& displayName, const std::string& companyName);
    RequestParam& BuildForCheckMobileAVailable(const std::string& mobile, bool forRegister);
    RequestParam& BuildForThirdLogin(uint32_t providerType, const std::string& userName, const std::string& password);
    RequestParam& BuildForBindUserInfo(uint32_t userId, const std::string& bindingValue, int bindingType,
                                       const std::string& thirdPartyToken);
    RequestParam& BuildForEditUserInfo(const std::string& suffix, int sex, const std::string& nickName,
                                       const std::string& telephone, const std::string& mobile,
                                       const std::string& email, const std::string& address);

    // Room, schedule and join-record requests (requests/RoomRequests.cpp).
    RequestParam& BuildForSearchSchedule(const std::string& roomName, int recentDays, int currentPage, int pageSize);
    RequestParam& BuildForSearchMeetingRoom(const std::string& roomName, int currentPage, int pageSize);
    RequestParam& BuildForQueryCreateMeetingRoom(const std::string& roomName, int verifyMode, int maxUserCount,
                                                 int ifRoomPwd, const std::string& password, int ifChairPwd,
                                                 const std::string& chairPassword);
    RequestParam& BuildForQueryEditMeetingRoom(uint32_t roomId, const std::string& roomName, int verifyMode,
                                               int maxUserCount, int ifRoomPwd, const std::string& password,
                                               int ifChairPwd, const std::string& chairPassword);
    RequestParam& BuildForQueryRemoveMeetingRoom(uint32_t roomId);
    RequestParam& BuildForQueryQueryMeetingRoomInfo(uint32_t roomId);
    RequestParam& BuildForReportJoinMeeting(const std::string& joinValue);
    RequestParam& BuildForQueryJoinMeeting(int count);
    RequestParam& BuildForRemoveJoinMeeting(int recordId);
    RequestParam& BuildForClearJoinMeeting();

    // Platform authorisation requests (requests/PaasRequests.cpp).
    RequestParam& BuildForQueryAnonymousPaasAuthInfo(uint32_t userId);

    // Instant meeting requests (requests/InstantMeetingRequests.cpp).
    RequestParam& BuildForCreateInstantMeetingRoom(const std::string& roomName, int32_t verifyMode,
                                                   const std::vector<uint32_t>& userList, int32_t meetingType,
                                                   int32_t meetingTemplate, const std::string& password,
                                                   const std::string& chairPassword);
    RequestParam& BuildForQueryAllInstantMeeting(InstantMeetingType meetingType);
    RequestParam& BuildForAddInstantMeetingUser(const std::vector<uint32_t>& userList);

    // A document as compact JSON text; empty when the writer yields nothing.
    std::string JsonToString(const rapidjson::Document& doc) const;
};

// API keys: the names under which the API address file lists each address.
namespace RequestApiUrl {
extern const std::string QUERY_TOKEN;
extern const std::string QUERY_MOBILE_CODE;
extern const std::string CHECK_MOBILE_CODE;
extern const std::string QUERY_DEMO;
extern const std::string CREATE_USER;
extern const std::string CREATE_USER_V2;
extern const std::string CHECK_MOBILE_AVAILABLE;
extern const std::string CREATE_BIND_INFO;
extern const std::string REMOVE_BIND_INFO;
extern const std::string QUERY_BIND_INFO;
extern const std::string QUERY_USER_LEVEL;
extern const std::string QUERY_MEETING_FUNCTION;
extern const std::string QUERY_REMIND_MESSAGE;
extern const std::string QUERY_USER_INFO;
extern const std::string EDIT_USER_INFO;
extern const std::string QUERY_MEETING_SCHEDULE_PAGE;
extern const std::string QUERY_ALL_MEETING_ROOM;
extern const std::string QUERY_ALL_MANAGER_MEETING_ROOM;
extern const std::string CREATE_MEETING_ROOM;
extern const std::string EDIT_MEETING_ROOM;
extern const std::string REMOVE_MEETING_ROOM;
extern const std::string QUERY_MEETING_ROOM_INFO;
extern const std::string QUERY_MEETING_ROOM_SAMPLE_INFO;
extern const std::string JOIN_MEETING_RECORD;
extern const std::string QUERY_REGISTER_PAAS_AUTH_INFO;
extern const std::string QUERY_ANONYMOUS_PAAS_AUTH_INFO;
extern const std::string INSTANT_MEETING;
extern const std::string ADD_INSTANT_MEETING_USER;
extern const std::string QUERY_COMPANY_USERS;
extern const std::string QUERY_COMPANY_DEPARTMENTS;
extern const std::string QUERY_DEPARTMENTS_USERS;
extern const std::string GROUPS;
extern const std::string LIVE_ROOM;
extern const std::string QUERY_LIVE_PRODUCT;
extern const std::string REPORT_PRODUCT_LOG;
extern const std::string REPORT_PRODUCT_LOG_OPEN;
extern const std::string RECORD_TASK_LIST;
extern const std::string RECORD_SHARE_TASK_LIST;
extern const std::string RECORD_SHARE;
}  // namespace RequestApiUrl

}  // namespace meetingmanager
