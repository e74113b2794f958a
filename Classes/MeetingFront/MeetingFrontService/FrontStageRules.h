// The rules of the front service's pre-login stages that do not depend on the service's state:
// how an entrance answer reads, which address and port a retry takes, which configuration-centre
// and sub-server addresses are taken, how the sub-server results rewrite the local address
// tables ("MeetingFrontURL" and "meetingMgrCfg.xml"), the platform-login check of a network
// feature answer and the update dictionaries. No state and no lock: callers own what they pass.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analytics/ServerDiscovery.h"
#include "platform/foundation/Value.h"

namespace frontstage {

using zmplatform::Value;

// ---- Entrance configuration -------------------------------------------------------------

// 2 unless the server says "public"; for "public" 1 on a user-set server (bSetAddress), else 0.
uint64_t ServerTypeOfEntrance(const std::string& platformType, bool bSetAddress);
// The configuration-centre text split at ";": an empty text gives one empty entry.
std::vector<std::string> SplitCentres(const std::string& text);

// The address and port a URL login tries at index: the port given at that index, else the last
// port given, else "1089". Empty address when the index is past the addresses.
struct Endpoint {
    std::string address;
    std::string port;
};
Endpoint RetryEndpoint(const std::vector<std::string>& addresses, const std::vector<std::string>& ports, size_t index);

// ---- Server addresses -------------------------------------------------------------------

// An absolute http or https URL with a host: what a centre address or a fetched address must be
// before it becomes a request URL or file content.
bool IsUsableUrl(const std::string& url);

// Prefixes the first address of every result whose type begins with "INTERFACE" or
// "OAUTH_GET_TOKEN" with the first configuration centre's address, when it is a path ("/…");
// other texts are left as they are (no web address then).
void PrivateServerAddressSplice(std::vector<analytics::ServerResult>& results, const std::string& firstCentre);

// What applying the results changes. The front-URL table is the old one with the results'
// addresses written in; zbpAccess and h5 are set only when a result of their type was taken;
// errHomepage holds the addresses of an "ERR_HOMEPAGE" result taken.
struct AppliedAddresses {
    Value::Dict frontUrls;
    std::optional<std::string> zbpAccess;
    std::optional<Value::Dict> h5;
    std::optional<std::vector<analytics::ServerAddresses>> errHomepage;
    std::vector<std::string> skipped;  // addresses refused, for the log
    size_t taken = 0;                   // results taken into the table or the page list
};
// results as the discovery gave them (a private server's are spliced first, here). Only http(s)
// addresses with a host are taken, but for a private server's "PRIVATE_CONFIG_…" paths, kept
// as paths when they lead to firstCentre.
AppliedAddresses ApplyServerResults(std::vector<analytics::ServerResult> results, Value::Dict frontUrls,
                                    bool privateServer, const std::string& firstCentre);

// The values written into the address file besides the URLs.
struct MgrCfgKeys {
    std::string appKey;
    std::string oauthKey;
    std::string oauthSecret;
};
enum class MgrCfgResult { Written, Unreadable, NoRoot, WriteFailed };
// Rewrites "meetingMgrCfg.xml" at path from the front-URL table: keys, each "Url" of
// "InterfaceUrl" and "OauthUrl" by its "key" attribute when the table has a non-empty entry, the
// three home elements from "ANALYSIS_HOMEPAGE" when present. Replaced atomically, owner-only.
MgrCfgResult RewriteMgrCfg(const std::string& path, const Value::Dict& frontUrls, const MgrCfgKeys& keys);

// ---- Features ---------------------------------------------------------------------------

// Whether the platform-login keys of a network feature answer are consistent, normalising them
// ("0" for anything but "0" and "1") when a platform access address is known.
bool CheckZBPConfig(Value::Dict& features, const std::optional<std::string>& zbpAccess);

// ---- Update check -----------------------------------------------------------------------

Value::Dict NoUpdateDictionary();
// What the login server's "update exists" answer becomes.
Value::Dict NeedUpdateDictionary(bool force, const std::string& version);

// ---- Deployment data --------------------------------------------------------------------

// Keys of the bundle's deployment file these stages read.
inline constexpr const char* kPrivateAppKeyKey = "PrivateServerAppKey";
inline constexpr const char* kPrivateOauthSecretKey = "PrivateServerOauthSecret";
inline constexpr const char* kPublicOauthSecretKey = "PublicServerOauthSecret";
inline constexpr const char* kOauthKeyKey = "OauthKey";
inline constexpr const char* kDefaultOauthKey = "gbmhj-cvq-jonzqc";

// ---- Log upload -------------------------------------------------------------------------

// Where the "ERR_HOMEPAGE" addresses go: the log-upload tool installs itself here (until then
// they go nowhere). May be replaced at any time; called on the fetching thread.
using LogUploadAddressSink = std::function<void(const std::vector<analytics::ServerAddresses>&)>;
void SetLogUploadAddressSink(LogUploadAddressSink sink);
void GiveLogUploadAddresses(const std::vector<analytics::ServerAddresses>& addresses);

}  // namespace frontstage
