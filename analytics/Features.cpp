#include "analytics/Features.h"

#include <cmath>
#include <random>

#include "analytics/CommonUtil.h"
#include "analytics/SignedRequest.h"
#include "platform/Console.h"
#include "platform/device/DeviceFacts.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/Base64Text.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/security/Keychain.h"
#include "platform/video/PlatformInfo.h"

namespace analytics {

namespace {

constexpr double kFeatureTimeoutSeconds = 3;
const Headers kJsonHeaders{{"Accept", "application/json"}, {"Content-Type", "application/json"}};

const std::map<std::string, std::string>& DeviceNames() {
    static const std::map<std::string, std::string> names = [] {
        std::map<std::string, std::string> m;
        auto add = [&m](const char* name, std::initializer_list<const char*> ids) {
            for (const char* id : ids) m[id] = name;
        };
        add("iPhone 4S", {"iPhone4,1", "iPhone4,2", "iPhone4,3"});
        add("iPhone 5", {"iPhone5,1", "iPhone5,2"});
        add("iPhone 5C", {"iPhone5,3", "iPhone5,4"});
        add("iPhone 5S", {"iPhone6,1", "iPhone6,2"});
        add("iPhone 6 Plus", {"iPhone7,1"});
        add("iPhone 6", {"iPhone7,2"});
        add("iPhone 6s", {"iPhone8,1"});
        add("iPhone 6s Plus", {"iPhone8,2"});
        add("iPhone SE", {"iPhone8,4"});
        add("iPhone 7", {"iPhone9,1", "iPhone9,3"});
        add("iPhone 7 Plus", {"iPhone9,2", "iPhone9,4"});
        add("iPhone 8", {"iPhone10,1", "iPhone10,4"});
        add("iPhone 8 Plus", {"iPhone10,2", "iPhone10,5"});
        add("iPhone X", {"iPhone10,3", "iPhone10,6"});
        add("iPhone XS", {"iPhone11,2"});
        add("iPhone XS Max", {"iPhone11,4", "iPhone11,6"});
        add("iPhone XR", {"iPhone11,8"});
        add("iPad 1", {"iPad1,1"});
        add("iPad 2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"});
        add("iPad mini", {"iPad2,5", "iPad2,6", "iPad2,7"});
        add("iPad 3", {"iPad3,1", "iPad3,2", "iPad3,3"});
        add("iPad 4", {"iPad3,4", "iPad3,5", "iPad3,6"});
        add("iPad Air", {"iPad4,1", "iPad4,2", "iPad4,3"});
        add("iPad mini 2", {"iPad4,4", "iPad4,5", "iPad4,6"});
        add("iPad mini 3", {"iPad4,7", "iPad4,8", "iPad4,9"});
        add("iPad mini 4", {"iPad5,1", "iPad5,2"});
        add("iPad Air 2", {"iPad5,3", "iPad5,4"});
        add("iPad Pro", {"iPad6,3", "iPad6,4", "iPad6,7", "iPad6,8", "iPad7,3", "iPad7,4", "iPad8,1", "iPad8,2",
                         "iPad8,3", "iPad8,4"});
        add("iPad 5", {"iPad6,11", "iPad6,12"});
        add("iPad Pro 2", {"iPad7,1", "iPad7,2"});
        add("iPad", {"iPad7,5", "iPad7,6"});
        add("iPad Pro 3", {"iPad8,5", "iPad8,6", "iPad8,7", "iPad8,8"});
        add("iPad mini 5", {"iPad11,1", "iPad11,2"});
        add("iPad Air 3", {"iPad11,3", "iPad11,4"});
        return m;
    }();
    return names;
}

std::string OsName() { return "iOS"; }

std::string RandomUuidText() {
    std::random_device rd;
    std::mt19937_64 gen((uint64_t(rd()) << 32) ^ rd());
    uint64_t hi = gen(), lo = gen();
    hi = (hi & ~0xF000ull) | 0x4000ull;                   // version 4
    lo = (lo & ~(3ull << 62)) | (2ull << 62);             // variant 10
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", unsigned(hi >> 32), unsigned((hi >> 16) & 0xFFFF),
                  unsigned(hi & 0xFFFF), unsigned(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return text;
}

Value::Dict DeviceParams() {
    DeviceInfos d = ArchiveDeviceInfos::getDeviceInfo();
    return Value::Dict{{"cpuModel", d.cpuModel}, {"manufacturer", d.manufacturer}, {"os", d.os},
                       {"deviceName", d.deviceName}, {"deviceId", d.deviceId}, {"brand", d.brand},
                       {"deviceModel", d.deviceModel}, {"osVersion", d.osVersion}};
}

Value Number(const std::optional<int64_t>& n) { return n ? Value(*n) : Value(0); }

}  // namespace

// --- device description ---

std::string ArchiveDeviceInfos::machineName() { return CommonUtil::machineName(); }

std::string ArchiveDeviceInfos::DeviceNameOf(const std::string& machine) {
    auto it = DeviceNames().find(machine);
    return it == DeviceNames().end() ? machine : it->second;
}

std::string ArchiveDeviceInfos::deviceModel() { return DeviceNameOf(machineName()); }

std::string ArchiveDeviceInfos::CpuTypeOf(const std::string& m) {
    if (m == "x86_64" || m == "amd64") return "X86_64_X86_64_ALL";
    if (m == "aarch64" || m == "arm64" || m.rfind("iPhone", 0) == 0 || m.rfind("iPad", 0) == 0) return "ARM64_ARM64_ALL";
    if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "X86_X86_ALL";
    if (m.rfind("arm", 0) == 0) return "ARM_ARM_ALL";
    if (m == "ppc64" || m == "ppc64le") return "POWERPC64_POWERPC_ALL";
    if (m == "ppc") return "POWERPC_POWERPC_ALL";
    return "";
}

std::string ArchiveDeviceInfos::cpuType() { return CpuTypeOf(zmplatform::HostFacts::shared().snapshot().machine); }

std::string ArchiveDeviceInfos::systemName() { return zmplatform::HostFacts::shared().snapshot().sysname; }

DeviceInfos ArchiveDeviceInfos::getDeviceInfo() {
    auto& info = zmplatform::PlatformInfo::shared();
    DeviceInfos d;
    d.osVersion = OsName() + " " + info.systemVersion();
    d.deviceId = CommonUtil::getQPLUDID();
    d.deviceName = deviceModel();
    switch (info.idiom()) {
        case zmplatform::DeviceIdiom::Phone: d.brand = "iPhone"; break;
        case zmplatform::DeviceIdiom::Pad: d.brand = "iPad"; break;
        default: d.brand = ""; break;
    }
    d.cpuModel = cpuType();
    d.deviceModel = machineName();
    d.manufacturer = "Apple";
    d.os = OsName();
    return d;
}

std::string ArchiveDeviceInfos::getDeviceUUID() {
    if (auto stored = KeychainStore::readUuidWithService(kBundleIdentifier); stored && !stored->empty())
        return *stored;
    std::string uuid = RandomUuidText();
    if (!KeychainStore::saveUuid(uuid, kBundleIdentifier)) {
        // Another caller stored one first: that one is the installation's.
        if (auto stored = KeychainStore::readUuidWithService(kBundleIdentifier); stored && !stored->empty())
            return *stored;
    }
    zmplatform::ConsoleWrite("boundleid = " + std::string(kBundleIdentifier) + ", uuid = " + uuid);
    return uuid;
}

bool KeychainStore::saveUuid(const std::string& text, const std::string& service) {
    std::string data = zmplatform::Base64Encode(zmplatform::KeyedArchiver::archive(Value(text)));
    bool added = zmplatform::Keychain::shared().addGenericPassword(service, service, data) ==
                 zmplatform::Keychain::Status::Success;
    if (added)
        zmplatform::ConsoleWrite("success");
    return added;
}

std::optional<std::string> KeychainStore::readUuidWithService(const std::string& service) {
    auto data = zmplatform::Keychain::shared().copyGenericPassword(service, service);
    if (!data)
        return std::nullopt;
    Value::Bytes bytes;
    if (!zmplatform::Base64Decode(*data, bytes))
        return std::nullopt;
    auto text = zmplatform::KeyedUnarchiver::unarchive(bytes);
    if (!text || text->type() != Value::Type::Text)
        return std::nullopt;
    return text->asText();
}

// --- request model ---

void LocalFeatureJSONModel::getDeviceParamsModel() { deviceParamsDic = DeviceParams(); }

const Value::Dict& LocalFeatureJSONModel::getDeviceParamsDic() {
    getDeviceParamsModel();
    return deviceParamsDic;
}

void LocalFeatureJSONModel::signNow() {
    sign::Signature s = sign::Make(appkey.value_or(""), version.value_or(""));
    timestamp = s.timestamp;
    sign = s.sign;
}

// --- feature cache ---

FeatureModel& FeatureModel::instance() {
    static FeatureModel* model = new FeatureModel();
    return *model;
}

int32_t FeatureModel::localFeatureVersion() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_localFeatureVersion;
}

void FeatureModel::setLocalFeatureVersion(int32_t version) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localFeatureVersion = version;
}

std::optional<Value::Dict> FeatureModel::obtainNetworkFeature() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_networkFeatureDic.empty())
        return std::nullopt;
    return m_networkFeatureDic;
}

std::optional<Value::Dict> FeatureModel::obtainLocalFeature() {
    Value cached = Defaults().value(kFeatureCacheKey);
    if (cached.type() != Value::Type::Dict)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localFeatureDic = cached.asDict();
    return m_localFeatureDic;
}

bool FeatureModel::saveFeatureToLocal() {
    std::optional<Value::Dict> local = localFeatureDic();
    if (!local || local->empty())
        return false;
    Defaults().remove(kFeatureCacheKey);
    Defaults().set(kFeatureCacheKey, Value(*local));
    Defaults().synchronize();
    return true;
}

void FeatureModel::clearFeature() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_localFeatureDic)
            m_localFeatureDic->clear();
    }
    Defaults().remove(kFeatureCacheKey);
    Defaults().synchronize();
}

std::optional<Value::Dict> FeatureModel::localFeatureDic() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_localFeatureDic;
}

void FeatureModel::setLocalFeatureDic(std::optional<Value::Dict> dic) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localFeatureDic = std::move(dic);
}

std::string FeatureModel::TextForm(const Value& v) {
    switch (v.type()) {
        case Value::Type::Text: return v.asText();
        case Value::Type::Bool: return v.asBool() ? "1" : "0";
        case Value::Type::Int: return std::to_string(v.asInt());
        case Value::Type::UInt: return std::to_string(v.asUInt());
        case Value::Type::Double: {
            double d = v.asDouble();
            if (std::trunc(d) == d && std::fabs(d) < 1e15)
                return std::to_string(static_cast<int64_t>(d));
            return v.toJson().value_or("");
        }
        default: return v.toJson().value_or("");
    }
}

Value::Dict FeatureModel::replaceNetworkFeatures(const Value& result) {
    Value::Dict features;
    if (result.type() == Value::Type::Array) {
        for (const Value& element : result.asArray()) {
            const Value* code = element.find("code");
            if (!code || code->type() != Value::Type::Text)
                continue;  // not an object, or no code: skipped
            features[code->asText()] = TextForm(element["value"]);
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_networkFeatureDic = features;
    return features;
}

zmplatform::Error NoFeatureReplyError() { return zmplatform::Error("failed", 0, Value::Dict{{"errorinfo", "get nothing"}}); }

// --- queries and upload ---

bool ObtainLocalFeature(LocalFeatureJSONModel& model, const FeatureCompletion& completion) {
    model.signNow();
    model.getDeviceParamsModel();
    model.featureVersion = FeatureModel::instance().localFeatureVersion();
    zmplatform::ConsoleWrite("deviceParams:" + Value(model.deviceParamsDic).toJson().value_or(""));
    Value::Dict body{{"appkey", model.appkey.value_or("")},    {"version", model.version.value_or("")},
                     {"featureVersion", model.featureVersion}, {"deviceParams", model.deviceParamsDic},
                     {"sign", model.sign},                     {"timestamp", model.timestamp}};
    std::optional<Value::Dict> reply = PostJson(model.url.value_or(""), body, kJsonHeaders, "", kFeatureTimeoutSeconds);
    if (reply) {
        auto it = reply->find("result");
        if (it == reply->end() || it->second.isNull()) {
            FeatureModel::instance().setLocalFeatureDic(std::nullopt);
            completion(std::nullopt, std::nullopt);
            return true;
        }
        if (it->second.type() == Value::Type::Dict) {
            FeatureModel::instance().setLocalFeatureDic(it->second.asDict());
            completion(it->second.asDict(), std::nullopt);
            return true;
        }
        // A "result" of another type is no reply.
    }
    completion(std::nullopt, NoFeatureReplyError());
    return false;
}

bool ObtainNetworkFeature(LocalFeatureJSONModel& model, const FeatureCompletion& completion) {
    model.signNow();
    Value::Dict body{{"appkey", model.appkey.value_or("")}, {"version", model.version.value_or("")},
                     {"sign", model.sign},                  {"bpartnerId", model.bpartnerId},
                     {"timestamp", model.timestamp}};
    std::optional<Value::Dict> reply = PostJson(model.url.value_or(""), body, kJsonHeaders, "", kFeatureTimeoutSeconds);
    std::optional<zmplatform::Error> error;
    if (!reply)
        error = NoFeatureReplyError();
    Value result = reply ? Value(*reply)["result"] : Value();
    Value::Dict features = FeatureModel::instance().replaceNetworkFeatures(result);
    completion(features, error);
    return !features.empty();
}

void UploadDeviceInfos(LocalFeatureJSONModel& model) {
    model.signNow();
    std::string time = CommonUtil::getCurrentTime();
    model.getDeviceParamsModel();
    model.eventInfoDic = Value::Dict{{"code", "POST_CLIENT_DATA"}, {"time", time}};
    const MeetingInfoObj& m = model.meetingObj;
    model.meetingInfoDic = Value::Dict{{"meetingStatus", m.meetingStatus}, {"bpartnerId", Number(m.bpartnerId)},
                                       {"userId", Number(m.userId)},      {"username", m.userName},
                                       {"roomId", Number(m.roomId)},      {"roomName", m.roomName}};
    Value::Dict body{{"appkey", model.appkey.value_or("")}, {"version", model.version.value_or("")},
                     {"sign", model.sign},                  {"timestamp", model.timestamp},
                     {"device", model.deviceParamsDic},     {"event", model.eventInfoDic},
                     {"meeting", model.meetingInfoDic}};
    zmplatform::ConsoleWrite("设备信息上传：" + Value(body).toJson().value_or(""));
    std::optional<Value::Dict> reply = PostJson(model.url.value_or(""), body, kJsonHeaders, "", kFeatureTimeoutSeconds);
    zmplatform::ConsoleWrite(reply ? "设备信息上传分析成功" : "设备信息上传分析失败");
}

}  // namespace analytics
