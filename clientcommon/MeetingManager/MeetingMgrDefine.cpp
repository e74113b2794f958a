#include "clientcommon/MeetingManager/MeetingMgrDefine.h"

namespace meetingmanager {

namespace RequestApiUrl {
const std::string QUERY_TOKEN = "OAUTH_GET_TOKEN";
}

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
