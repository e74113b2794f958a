// What the analytics agent knows of the device and the app: the client-data record, the
// device identifier, the time texts, the Wi-Fi test; and the user defaults it keeps its
// entries in, the remembered ids it stamps records with.
#pragma once

#include <optional>
#include <string>

#include "analytics/AnalyticsRecords.h"
#include "platform/foundation/UserDefaults.h"

namespace analytics {

// User-defaults entries of the agent.
inline constexpr const char* kEventArrayKey = "eventArray";
inline constexpr const char* kActivityLogKey = "activityLog";
inline constexpr const char* kErrorLogKey = "errorLog";
inline constexpr const char* kClientDataArrayKey = "clientDataArray";
inline constexpr const char* kLastCrashKey = "ZBQPL_LastCrash";
inline constexpr const char* kLastCrashExceptionKey = "ZBQPL_LastCrashException";
inline constexpr const char* kCrashLinkKey = "qpllastCrashDownloadURL";
inline constexpr const char* kLocationKey = "qpl_location";
inline constexpr const char* kUserIdKey = "userid";

// The app's bundle identifier (records' "activity", the installation UUID's keychain service).
inline constexpr const char* kBundleIdentifier = "com.zmeeting.app";

// Keychain item of the device identifier.
inline constexpr const char* kUdidService = "QPLAgent";
inline constexpr const char* kUdidAccount = "QPLAgentUDID";

// The user defaults the agent reads and writes: the process's store unless a test gives
// another (which must outlive every use; nullptr goes back to the process's store).
zmplatform::UserDefaults& Defaults();
void UseDefaults(zmplatform::UserDefaults* defaults);

// Room, user and company the records are stamped with: "0", "" and "" at first; a set with
// no value keeps the old one. Thread-safe.
struct RememberedIds {
    static std::string roomId();
    static std::string userName();
    static std::string companyId();
    static void setRoomId(std::optional<std::string> id);
    static void setUserName(std::optional<std::string> name);
    static void setCompanyId(std::optional<std::string> id);
    static void reset();
};

class CommonUtil {
public:
    static ClientData getDeviceInfo(const std::string& version);
    // The device identifier, from the keychain item ("QPLAgent" / "QPLAgentUDID"); the first
    // call makes it from the advertising identifier, or when that is empty from the machine's
    // own identifier. Thread-safe: concurrent first calls store one identifier and all
    // return it.
    static std::string getQPLUDID();
    // "yyyy-MM-dd HH:mm:ss" in the local time zone, now and for a time (seconds since 1970).
    static std::string getCurrentTime();
    static std::string getDateStr(double secondsSince1970);
    // "en0" is up with an IPv4 address and is not a loopback interface.
    static bool isWiFiAvailable();
    // The hardware model identifier (uname's machine field).
    static std::string machineName();
    // Request signatures (SignedRequest.h).
    static double currentTimeForSign();
    static std::string creatSign(const std::string& text);
    static std::string md5(const std::string& text);
};

}  // namespace analytics
