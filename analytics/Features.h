// Feature queries, the device description they and the device upload share, and the
// device-information upload.
//
// FeatureModel is the process's feature cache: the feature version the next local query sends,
// the network features of the last network query (code -> text) and the local feature set
// (the last local reply's "result" or the copy cached under "config_Feature" in the user
// defaults). Its creation is thread-safe and one lock (m_mutex) guards its fields; nothing is
// called out under it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace analytics {

using zmplatform::Value;

inline constexpr const char* kFeatureCacheKey = "config_Feature";
inline constexpr const char* kLocalFeatureVersionKey = "localFeatureVersion";

struct EventInfoObj {
    std::string code;
    std::string time;
};

struct MeetingInfoObj {
    std::string meetingStatus;
    std::optional<int64_t> bpartnerId;
    std::string bpartnerName;
    std::optional<int64_t> userId;
    std::string userName;
    std::optional<int64_t> roomId;
    std::string roomName;
};

struct LocalFeatureJSONModel {
    std::optional<std::string> url;
    std::optional<std::string> appkey;
    std::optional<std::string> version;
    int32_t featureVersion = 0;
    std::string sign;
    int64_t timestamp = 0;
    int32_t bpartnerId = 0;
    Value::Dict deviceParamsDic;
    Value::Dict eventInfoDic;
    Value::Dict meetingInfoDic;
    EventInfoObj eventObj;
    MeetingInfoObj meetingObj;

    // Reads the eight device parameters afresh into deviceParamsDic.
    void getDeviceParamsModel();
    const Value::Dict& getDeviceParamsDic();
    // Sets timestamp and sign (absent app key or version sign as the empty text).
    void signNow();
};

struct DeviceInfos {
    std::string deviceId;
    std::optional<int64_t> bpartnerId;
    std::string deviceName;
    std::string osVersion;
    std::string brand;
    std::string cpuModel;
    std::string deviceModel;
    std::string manufacturer;
    std::string os;
};

class ArchiveDeviceInfos {
public:
    static DeviceInfos getDeviceInfo();
    // The marketing name of a machine identifier; the identifier itself when unknown.
    static std::string deviceModel();
    static std::string DeviceNameOf(const std::string& machine);
    static std::string machineName();
    // Processor type name and subtype suffix: "X86_64_X86_64_ALL", "ARM64_ARM64_ALL"...
    static std::string cpuType();
    static std::string CpuTypeOf(const std::string& unameMachine);
    static std::string systemName();
    // A random UUID kept in the keychain under the bundle identifier, made on first use.
    static std::string getDeviceUUID();
};

class KeychainStore {
public:
    // Adds an item (service and account both the service) holding the keyed archive of the
    // text; an existing item is kept. True when added.
    static bool saveUuid(const std::string& text, const std::string& service);
    static std::optional<std::string> readUuidWithService(const std::string& service);
};

class FeatureModel {
public:
    static FeatureModel& instance();

    int32_t localFeatureVersion() const;
    void setLocalFeatureVersion(int32_t version);
    std::optional<Value::Dict> obtainNetworkFeature() const;
    std::optional<Value::Dict> obtainLocalFeature();
    bool saveFeatureToLocal();
    void clearFeature();

    std::optional<Value::Dict> localFeatureDic() const;
    void setLocalFeatureDic(std::optional<Value::Dict> dic);
    // Rebuilds the network features from a reply's "result"; the new set.
    Value::Dict replaceNetworkFeatures(const Value& result);

    // The text form of a network feature's value: texts unchanged, numbers in decimal,
    // true "1" and false "0", anything else its compact JSON text.
    static std::string TextForm(const Value& value);

private:
    FeatureModel() = default;
    mutable std::mutex m_mutex;
    int32_t m_localFeatureVersion = 0;
    Value::Dict m_networkFeatureDic;
    std::optional<Value::Dict> m_localFeatureDic;
};

// The error both queries give when no reply came: domain "failed", code 0, "errorinfo".
zmplatform::Error NoFeatureReplyError();

using FeatureCompletion = std::function<void(const std::optional<Value::Dict>&, const std::optional<zmplatform::Error>&)>;

// The queries and the upload (QPLAgent's class operations forward to these).
bool ObtainLocalFeature(LocalFeatureJSONModel& model, const FeatureCompletion& completion);
bool ObtainNetworkFeature(LocalFeatureJSONModel& model, const FeatureCompletion& completion);
void UploadDeviceInfos(LocalFeatureJSONModel& model);

}  // namespace analytics
