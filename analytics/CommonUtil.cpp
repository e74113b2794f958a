#include "analytics/CommonUtil.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>

#include "analytics/SignedRequest.h"
#include "platform/device/DeviceFacts.h"
#include "platform/dispatch/WallClock.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/security/AdvertisingIdentifier.h"
#include "platform/security/Keychain.h"
#include "platform/video/PlatformInfo.h"

namespace analytics {

namespace {

std::mutex g_defaultsMutex;
zmplatform::UserDefaults* g_defaults = nullptr;

std::mutex g_idsMutex;
std::string g_roomId = "0";
std::string g_userName;
std::string g_companyId;

std::mutex g_udidMutex;

std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A stable identifier of this machine (/etc/machine-id as a UUID text); a random one when the
// machine has none.
std::string MachineIdentifier() {
    std::string id;
    std::ifstream in("/etc/machine-id");
    std::getline(in, id);
    bool hex = id.size() == 32;
    for (char c : id)
        hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (!hex) {
        std::random_device rd;
        id.clear();
        const char* digits = "0123456789abcdef";
        for (int i = 0; i < 32; ++i) id += digits[rd() % 16];
    }
    id = UpperCase(id);
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
           id.substr(20);
}

}  // namespace

zmplatform::UserDefaults& Defaults() {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    return g_defaults ? *g_defaults : zmplatform::UserDefaults::standard();
}

void UseDefaults(zmplatform::UserDefaults* defaults) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaults = defaults;
}

std::string RememberedIds::roomId() {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    return g_roomId;
}
std::string RememberedIds::userName() {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    return g_userName;
}
std::string RememberedIds::companyId() {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    return g_companyId;
}
void RememberedIds::setRoomId(std::optional<std::string> id) {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    if (id) g_roomId = std::move(*id);
}
void RememberedIds::setUserName(std::optional<std::string> name) {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    if (name) g_userName = std::move(*name);
}
void RememberedIds::setCompanyId(std::optional<std::string> id) {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    if (id) g_companyId = std::move(*id);
}
void RememberedIds::reset() {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    g_roomId = "0";
    g_userName.clear();
    g_companyId.clear();
}

std::string CommonUtil::getDateStr(double secondsSince1970) {
    time_t t = static_cast<time_t>(secondsSince1970);
    struct tm local;
    if (!localtime_r(&t, &local))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string CommonUtil::getCurrentTime() { return getDateStr(zmplatform::WallClock::Now()); }

bool CommonUtil::isWiFiAvailable() {
    auto interfaces = zmplatform::NetworkInterfaces::shared().list();
    if (!interfaces)
        return false;
    for (const auto& i : *interfaces)
        if (i.name == "en0" && !i.ipv4.empty() && !i.loopback)
            return true;
    return false;
}

std::string CommonUtil::machineName() { return zmplatform::HostFacts::shared().snapshot().machine; }

double CommonUtil::currentTimeForSign() { return sign::currentTimeForSign(); }
std::string CommonUtil::creatSign(const std::string& text) { return sign::creatSign(text); }
std::string CommonUtil::md5(const std::string& text) { return sign::md5(text); }

std::string CommonUtil::getQPLUDID() {
    auto& keychain = zmplatform::Keychain::shared();
    if (auto stored = keychain.copyGenericPassword(kUdidService, kUdidAccount); stored && !stored->empty())
        return *stored;
    // One first computation at a time: two callers store and return the same identifier.
    std::lock_guard<std::mutex> lock(g_udidMutex);
    if (auto stored = keychain.copyGenericPassword(kUdidService, kUdidAccount); stored && !stored->empty())
        return *stored;
    std::string id = UpperCase(zmplatform::AdvertisingIdentifier::shared().uuidString());
    if (id.empty())
        id = MachineIdentifier();
    // A failed store still answers the identifier; the next call computes it again.
    keychain.addGenericPassword(kUdidService, kUdidAccount, id);
    return id;
}

ClientData CommonUtil::getDeviceInfo(const std::string& version) {
    auto& info = zmplatform::PlatformInfo::shared();
    ClientData d;
    d.platform = "iOS";
    d.devicename = machineName();
    d.modulename = info.machineModel();
    d.os_version = info.systemVersion();
    d.time = getCurrentTime();
    zmplatform::ScreenRect pixels = info.nativeBounds();
    char resolution[64];
    std::snprintf(resolution, sizeof resolution, "%.fx%.f", pixels.width, pixels.height);
    d.resolution = resolution;
    d.deviceId = getQPLUDID();
    d.language = Defaults().array("AppleLanguages").empty() ? std::string()
                                                            : Defaults().array("AppleLanguages").front().asText();
    d.longitude = d.latitude = "unknow";
    Value::Bytes stored = Defaults().data(kLocationKey);
    if (!stored.empty()) {
        if (auto location = zmplatform::KeyedUnarchiver::unarchive(stored); location && location->type() == Value::Type::Dict) {
            d.longitude = (*location)["qpl_longitude"].asText();
            d.latitude = (*location)["qpl_latitude"].asText();
        }
    }
    d.userid = Defaults().text(kUserIdKey);
    std::string mcc, mnc;
    if (auto carrier = zmplatform::CarrierInfo::shared().subscriberCellularProvider()) {
        mcc = carrier->mobileCountryCode.value_or("");
        mnc = carrier->mobileNetworkCode.value_or("");
    }
    d.mccmnc = mcc + mnc;
    d.version = version;
    d.network = isWiFiAvailable() ? "WIFI" : "2G/3G/4G";
    return d;
}

}  // namespace analytics
