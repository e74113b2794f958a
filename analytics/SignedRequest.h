// Signed JSON requests of the agent (feature queries, device upload, version query, access-
// server discovery) and their signature.
//
// PostJson posts prefix + the indented JSON text of a body with the given headers and answers
// the JSON object of the reply, whatever the status; nothing when no response came (no URL, a
// URL that does not parse, refused, timed out, a certificate that does not verify, a reply past
// kMaxReplyBytes) or when the body is not a JSON object. The time-out is an idle one: the
// exchange ends when nothing arrives for that long (and connecting is bounded by it too).
// The caller's thread is blocked for the exchange and nothing else is: two callers run
// independently. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace analytics {

using zmplatform::Value;
using Headers = std::map<std::string, std::string>;

std::optional<Value::Dict> PostJson(const std::string& url, const Value::Dict& body, const Headers& headers,
                                    const std::string& contentPrefix, double timeoutSeconds);

// The bound of a whole signed exchange, however slowly a server keeps sending (60 s).
inline constexpr uint32_t kSignedExchangeCapMs = 60000;

namespace sign {
// Milliseconds since 1970 (with fractions).
double currentTimeForSign();
// Upper-case hexadecimal MD5 of the text's bytes up to its first NUL.
std::string creatSign(const std::string& text);
std::string md5(const std::string& text);
// The timestamp and sign of a request: sign over appKey + appKey + version + timestamp digits.
struct Signature {
    int64_t timestamp = 0;
    std::string sign;
};
Signature Make(const std::string& appKey, const std::string& version);
}  // namespace sign

}  // namespace analytics
