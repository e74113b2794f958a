// Records shared by the meeting-management web client: the reply envelope, the error record a
// caller reads after a request, the OAuth token record and the request parameter record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

// Percent-encodes a form value (RFC 3986 unreserved characters stay as they are).
std::string FormEncode(const std::string& value);
// name=value pairs joined by "&", every name and value percent-encoded, so that a value
// holding "&" or "=" stays one value.
std::string FormText(const std::vector<std::pair<std::string, std::string>>& pairs);

// Parameters of one request; which member is sent as the body is fixed per request.
struct RequestParam {
    std::string urlSuffix;
    std::string formText;
    std::string jsonText;
    uint32_t paramId = 0;

    RequestParam& BuildForRefreshToken(const std::string& refreshToken);
    RequestParam& BuildForAccessUser(const std::string& userName, const std::string& password,
                                     const std::string& grantType);
};

// API keys: the names under which the API address file lists each address.
namespace RequestApiUrl {
extern const std::string QUERY_TOKEN;
}

}  // namespace meetingmanager
