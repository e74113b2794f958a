#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

namespace RequestApiUrl {
const std::string QUERY_TOKEN = "OAUTH_GET_TOKEN";
const std::string QUERY_MOBILE_CODE = "INTERFACE_QUERY_MOBILECODE";
const std::string CHECK_MOBILE_CODE = "INTERFACE_CHECK_MOBILECODE";
const std::string QUERY_DEMO = "INTERFACE_QUERY_DEMO";
const std::string CREATE_USER = "INTERFACE_CREATE_USER";
const std::string CREATE_USER_V2 = "INTERFACE_CREATE_USER_V2";
const std::string CHECK_MOBILE_AVAILABLE = "INTERFACE_MOBLIE_AVAILABLE";
const std::string CREATE_BIND_INFO = "INTERFACE_CREATE_BINDINFO";
const std::string REMOVE_BIND_INFO = "INTERFACE_REMOVE_BINDINFO";
const std::string QUERY_BIND_INFO = "INTERFACE_QUERY_BINDINFO";
const std::string QUERY_USER_LEVEL = "INTERFACE_QUERY_USERLEVEL";
const std::string QUERY_MEETING_FUNCTION = "INTERFACE_MEETING_FUNCTION";
const std::string QUERY_REMIND_MESSAGE = "INTERFACE_QUERY_REMINDMESSAGE";
const std::string QUERY_USER_INFO = "INTERFACE_QUERY_USERINFO";
const std::string EDIT_USER_INFO = "INTERFACE_EDIT_USERINFO";
const std::string QUERY_MEETING_SCHEDULE_PAGE = "INTERFACE_MEETING_SCHEDULE_PAGE";
const std::string QUERY_ALL_MEETING_ROOM = "INTERFACE_QUERY_ALLMEETINGROOM";
const std::string QUERY_ALL_MANAGER_MEETING_ROOM = "INTERFACE_QUERY_ALLMANAGERMEEINGROOM";
const std::string CREATE_MEETING_ROOM = "INTERFACE_CREATE_MEETINGROOM";
const std::string EDIT_MEETING_ROOM = "INTERFACE_EDIT_MEETINGROOM";
const std::string REMOVE_MEETING_ROOM = "INTERFACE_REMOVE_MEETINGROOM";
const std::string QUERY_MEETING_ROOM_INFO = "INTERFACE_QUERY_MEETINGROOMINFO";
const std::string QUERY_MEETING_ROOM_SAMPLE_INFO = "INTERFACE_QUERY_MEETINGROOMINFO_NEW";
const std::string JOIN_MEETING_RECORD = "INTERFACE_JOIN_MEETING_RECORD";
const std::string QUERY_REGISTER_PAAS_AUTH_INFO = "INTERFACE_QUERY_REGISTER_PAAS_AUTH_INFO";
const std::string QUERY_ANONYMOUS_PAAS_AUTH_INFO = "INTERFACE_QUERY_ANONYMOUS_PAAS_AUTH_INFO";
const std::string INSTANT_MEETING = "INTERFACE_INSTANT_MEETING";
const std::string ADD_INSTANT_MEETING_USER = "INTERFACE_ADD_INSTANT_MEETING_USER";
const std::string QUERY_COMPANY_USERS = "INTERFACE_QUERY_COMPANY_USERS";
const std::string QUERY_COMPANY_DEPARTMENTS = "INTERFACE_QUERY_COMPANY_DEPARTMENTS";
const std::string QUERY_DEPARTMENTS_USERS = "INTERFACE_QUERY_DEPARTMENTS_USERS";
const std::string GROUPS = "INTERFACE_GROUPS";
const std::string LIVE_ROOM = "INTERFACE_LIVE_ROOM";
const std::string QUERY_LIVE_PRODUCT = "INTERFACE_QUERY_LIVE_PRODUCT";
const std::string REPORT_PRODUCT_LOG = "INTERFACE_REPORT_PRODUCT_LOG";
const std::string REPORT_PRODUCT_LOG_OPEN = "INTERFACE_REPORT_PRODUCT_LOG_OPEN";
const std::string RECORD_TASK_LIST = "INTERFACE_RECORD_TASK_LIST";
const std::string RECORD_SHARE_TASK_LIST = "INTERFACE_RECORD_SHARE_TASK_LIST";
const std::string RECORD_SHARE = "INTERFACE_RECORD_SHARE";
}  // namespace RequestApiUrl

std::string FormEncode(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string FormText(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty()) out += '&';
        out += FormEncode(name);
        out += '=';
        out += FormEncode(value);
    }
    return out;
}

RequestParam& RequestParam::BuildForRefreshToken(const std::string& refreshToken) {
    formText = FormText({{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
    return *this;
}

RequestParam& RequestParam::BuildForAccessUser(const std::string& userName, const std::string& password,
                                               const std::string& grantType) {
    formText = FormText({{"grant_type", grantType}, {"username", userName}, {"password", password}});
    return *this;
}

}  // namespace meetingmanager
