// The version-information query and the access-server discovery of the agent, both blocking
// signed-request posts (SignedRequest.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Value.h"

namespace analytics {

using zmplatform::Value;

struct AddressesAttrs {
    std::string userName;
    std::string pwd;
    static AddressesAttrs initWithDic(const Value::Dict& dic);
};

struct ServerAddresses {
    std::string url;
    std::optional<Value::Dict> attrs;  // absent when the reply holds null
    static ServerAddresses initWithDic(const Value::Dict& dic);
    bool operator==(const ServerAddresses&) const = default;
};

// A result of the discovery; "ZBP_ACCESS" results of two or more addresses are merged into
// one whose url joins every url followed by ";" and whose attrs are the first address's.
// Address elements that are not objects are skipped, and so are addresses without a url in
// the merged text.
struct ServerResult {
    std::string type;
    std::vector<ServerAddresses> addresses;
    static ServerResult initWithDic(const Value::Dict& dic);
};

inline constexpr const char* kAccessServerType = "ZBP_ACCESS";

// With the empty type every result in reply order; with another type (or none) the addresses
// of the reply's last result.
using ServerAddressList = std::variant<std::vector<ServerResult>, std::vector<ServerAddresses>>;

// Nothing when no reply came, or when its "result" is null or of a type other than an array;
// result elements that are not objects are skipped.
std::optional<ServerAddressList> ObtainServerAddress(const std::string& url, const std::optional<std::string>& appKey,
                                                     const std::optional<std::string>& version,
                                                     const std::optional<std::string>& productId,
                                                     const std::optional<std::string>& type);

// The update check's query: plain JSON (pureJson) or "content=" + JSON; the reply whole.
std::optional<Value::Dict> UpdateInformation(const std::string& url, const std::optional<std::string>& appKey,
                                             const std::optional<std::string>& curVersion, uint64_t bpartnerId,
                                             const std::optional<std::string>& language,
                                             const std::optional<std::string>& productId, bool pureJson);

}  // namespace analytics
