// The blocking HTTP post of the analytics agent and the requests each record becomes.
//
// network::SendData posts "content=" followed by the JSON text of a dictionary to a URL and
// answers the reply text: the response body, whatever its status, after its percent escapes
// are decoded, or as it came when its "%" signs are no escapes. Local failures answer fixed texts:
// kNetworkErrorReply when no response arrived (no URL, a URL that does not parse, a refused or
// timed-out connection, a certificate that does not verify, a body larger than kMaxReplyBytes)
// and kJsonErrorReply when the dictionary cannot be written as JSON (nothing is sent then).
//
// Form body: in the JSON text the three characters a form field cannot carry raw are written
// as escapes ("&" %26, "+" %2B, "%" %25); every other byte goes as it is.
//
// Each call blocks its thread for the exchange, bounded by the time-out (5 s unless a test sets
// another); libcurl verifies the server's certificate chain and host name. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "analytics/AnalyticsRecords.h"

namespace analytics {

inline constexpr const char* kNetworkErrorReply = "{\"flag\":-9,\"msg\":\"network connection error\"}";
inline constexpr const char* kJsonErrorReply = "{\"flag\":-10,\"msg\":\"Json serializaion error.\"}";
inline constexpr size_t kMaxReplyBytes = 1024 * 1024;

// The page-time path appended to the collector URL.
inline constexpr const char* postUsingTime = "/postActivityLog";

// Service names of the "MeetingFrontURL" table.
inline constexpr const char* kFrontUrlTable = "MeetingFrontURL";
inline constexpr const char* kEventUrlName = "ANALYSIS_POST_EVENT";
inline constexpr const char* kClientDataUrlName = "ANALYSIS_POST_CLIENTDATA";
inline constexpr const char* kCrashUrlName = "ANALYSIS_POST_CRASHINFO";

class network {
public:
    static std::optional<std::string> SendData(const std::string& url, const Value& data);

    // The whole exchange's bound in milliseconds (5000 unless set; tests shorten it).
    static void SetTimeoutMs(uint32_t ms);
    static uint32_t TimeoutMs();
    // CA bundle to verify servers with instead of the system's (tests point it at their own).
    static void SetCaBundle(std::string path);
    static std::string CaBundle();

    // "content=" + the JSON text with "&", "+" and "%" escaped.
    static std::string FormBody(const std::string& json);
    // Decodes %XX escapes (UTF-8 bytes); nullopt for a "%" not followed by two hex digits or
    // for bytes that are not UTF-8 afterwards.
    static std::optional<std::string> DecodePercentEscapes(const std::string& text);
};

// The URL under a service name of the "MeetingFrontURL" table; empty when absent.
std::string FrontUrl(const char* name);

class QPLDao {
public:
    static CommonReturn postEvent(const std::string& appKey, const Event& event, const std::string& serverUrl);
    static CommonReturn postClient(const std::string& appKey, const ClientData& deviceInfo, const std::string& serverUrl);
    static CommonReturn postUsingTime(const std::string& appKey, const std::string& startMils,
                                      const std::string& endMils, const std::string& duration,
                                      const std::string& activity, const std::string& version,
                                      const std::string& deviceID, const std::string& serverUrl);
    static CommonReturn postAllLogs(const Value& batch, const std::string& serverUrl);
    // Waits for the download link first (kLinkChecks checks kLinkCheckIntervalMs apart on the
    // tick clock); when it never comes nothing is sent and the answer is a fresh CommonReturn.
    static CommonReturn postErrorLogA(const std::string& appKey, const std::string& version, const ErrorLog& errorLog,
                                      const std::string& serverUrl);
    static CommonReturn postErrorLog(const std::string& appKey, const ErrorLog& errorLog, const std::string& serverUrl);

    static constexpr int kLinkChecks = 20;
    static constexpr uint32_t kLinkCheckIntervalMs = 3000;
    // How many link checks have been made in this process (tests follow the wait with it).
    static uint64_t LinkChecksMade();
};

}  // namespace analytics
