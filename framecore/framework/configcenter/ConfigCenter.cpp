#include "framecore/framework/configcenter/ConfigCenter.h"

#include <rapidjson/document.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "framecore/base/WDirectory.h"
#include "framecore/framework/log/LogBindings.h"

namespace {

constexpr uint32_t kLocalReadBytes = 512;
constexpr uint32_t kMaxFileConditions = 20;
// Far beyond any test file of values.
constexpr size_t kMaxTestFileBytes = size_t(4) << 20;

// "-?([1-9][0-9]*|0)" over [p, end); returns the end of the match or null.
const char* MatchInteger(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    if (p >= end || !std::isdigit(static_cast<unsigned char>(*p))) return nullptr;
    if (*p == '0') return p + 1;
    while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// Copies the value when it fits with its NUL; otherwise reports the length needed.
int CopyOut(const std::string& value, char* buffer, uint32_t* length) {
    if (value.size() < *length) {
        std::memcpy(buffer, value.c_str(), value.size() + 1);
        *length = static_cast<uint32_t>(value.size());
        return 1;
    }
    *length = static_cast<uint32_t>(value.size());
    return 0;
}

}  // namespace

bool ParseConfigBool(const char* text, bool* out) {
    if (text == nullptr || out == nullptr) return false;
    const size_t n = std::strlen(text);
    if (n > 5) return false;
    char upper[6] = {0};
    for (size_t i = 0; i < n; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    if (std::strcmp(upper, "TRUE") == 0) {
        *out = true;
        return true;
    }
    if (std::strcmp(upper, "FALSE") == 0) {
        *out = false;
        return true;
    }
    return false;
}

bool ParseConfigInt64(const char* text, int64_t* out) {
    if (text == nullptr || out == nullptr) return false;
    const char* end = text + std::strlen(text);
    if (MatchInteger(text, end) != end) return false;
    int64_t v = 0;
    auto res = std::from_chars(text, end, v);
    if (res.ec != std::errc() || res.ptr != end) return false;   // beyond 64 bits
    *out = v;
    return true;
}

bool ParseConfigDouble(const char* text, double* out) {
    if (text == nullptr || out == nullptr) return false;
    const char* end = text + std::strlen(text);
    const char* p = MatchInteger(text, end);
    if (p == nullptr) return false;
    if (p < end) {
        if (*p != '.') return false;
        ++p;
        if (p >= end) return false;   // "5." has no fraction
        while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (p != end || !std::isdigit(static_cast<unsigned char>(end[-1]))) return false;
    }
    double v = 0;
    auto res = std::from_chars(text, end, v);
    if (res.ec != std::errc() || res.ptr != end || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

CConfigCenter::CConfigCenter(IUnknown* outer, IComponentFactory* factory, const char* testFile)
    : CFrameUnknown("ConfigCenter", outer, factory), m_inquiry(this) {
    if (testFile) LoadTestFile(testFile);
}

CConfigCenter::~CConfigCenter() = default;

HRESULT CConfigCenter::NonDelegatingQueryInterface(REFIID iid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (iid == IID_IConfigCenter) return GetComponentInterface(static_cast<IConfigCenter*>(this), ppv);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, ppv);
}

void CConfigCenter::LoadTestFile(const char* path) {
    // The file lies in the working folder, so anyone may have put it there: only a regular file
    // of sane size is read (a pipe would block the start), and nesting costs no stack.
    std::string file;
    if (!WBASELIB::ReadRegularFile(path, kMaxTestFileBytes, file)) return;
    std::string text;
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos) end = file.size();
        const size_t first = file.find_first_not_of(" \t", at);
        if (first < end && file[first] != '#') text.append(file, at, end - at);
        at = end + 1;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    // Anything but a JSON object is a malformed file: the centre stays empty and writable.
    if (doc.HasParseError() || !doc.IsObject()) return;

    auto net = doc.FindMember("net");
    if (net != doc.MemberEnd() && net->value.IsObject()) {
        for (auto& m : net->value.GetObject())
            if (m.value.IsString()) Set(m.name.GetString(), m.value.GetString());
    }
    auto local = doc.FindMember("local");
    if (local != doc.MemberEnd() && local->value.IsObject()) {
        for (auto& key : local->value.GetObject()) {
            if (!key.value.IsArray()) continue;
            for (auto& variant : key.value.GetArray()) {
                if (!variant.IsObject()) continue;
                auto conds = variant.FindMember("conditions");
                auto value = variant.FindMember("value");
                if (conds == variant.MemberEnd() || !conds->value.IsObject() || value == variant.MemberEnd() ||
                    !value->value.IsString())
                    continue;
                Condition list[kMaxFileConditions];
                uint32_t count = 0;
                for (auto& c : conds->value.GetObject()) {
                    if (count >= kMaxFileConditions) break;
                    if (!c.value.IsString()) continue;
                    list[count++] = Condition{c.name.GetString(), c.value.GetString()};
                }
                LocalSet(key.name.GetString(), list, count, value->value.GetString());
            }
        }
    }
    m_frozen.store(true);
}

// ---- global values

int CConfigCenter::Set(const char* key, const char* value) {
    if (m_frozen.load()) return 1;
    if (key && value) {
        WBASELIB::WAutoLock guard(&m_globalLock);
        m_global[key] = value;
    }
    return 1;
}

int CConfigCenter::Get(const char* key, char* buffer, uint32_t* length) {
    if (key == nullptr || buffer == nullptr || length == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_globalLock);
    auto it = m_global.find(key);
    if (it == m_global.end()) return 0;
    return CopyOut(it->second, buffer, length);
}

int CConfigCenter::Remove(const char* key) {
    if (m_frozen.load()) return 1;
    if (key == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_globalLock);
    return m_global.erase(key) ? 1 : 0;
}

int CConfigCenter::Clear() {
    if (!m_frozen.load()) {
        WBASELIB::WAutoLock guard(&m_globalLock);
        m_global.clear();
    }
    return 1;
}

uint32_t CConfigCenter::Size() {
    WBASELIB::WAutoLock guard(&m_globalLock);
    return static_cast<uint32_t>(m_global.size());
}

int CConfigCenter::GetBool(const char* key, bool* out) {
    if (key == nullptr || out == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_globalLock);
    auto it = m_global.find(key);
    return it != m_global.end() && ParseConfigBool(it->second.c_str(), out) ? 1 : 0;
}

int CConfigCenter::GetInt64(const char* key, int64_t* out) {
    if (key == nullptr || out == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_globalLock);
    auto it = m_global.find(key);
    return it != m_global.end() && ParseConfigInt64(it->second.c_str(), out) ? 1 : 0;
}

int CConfigCenter::GetDouble(const char* key, double* out) {
    if (key == nullptr || out == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_globalLock);
    auto it = m_global.find(key);
    return it != m_global.end() && ParseConfigDouble(it->second.c_str(), out) ? 1 : 0;
}

// ---- local values

int CConfigCenter::LocalSet(const char* key, Condition* conditions, uint32_t count, const char* value) {
    if (m_frozen.load()) return 1;
    // Values may be secrets: the log gets their size, never their text.
    FWLOG(ZbMeeting::ZBLOG_TRACE, "LocalSet key = %s,valSize = %d", key ? key : "(null)",
          value ? static_cast<int>(std::strlen(value)) : -1);
    if (key == nullptr || value == nullptr || (conditions == nullptr && count != 0)) return 0;
    std::string text(count == 0 ? "," : "");
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        const char* prop = conditions[i].property ? conditions[i].property : "";
        const char* val = conditions[i].value ? conditions[i].value : "";
        FWLOG(ZbMeeting::ZBLOG_TRACE, "LocalSet listCond[%d],Property = %s,val = %s", static_cast<int>(i), prop, val);
        text += prop;
        text += ':';
        text += val;
        text += ',';
        names.emplace_back(prop);
    }
    WBASELIB::WAutoLock guard(&m_localLock);
    m_local[key][text] = value;
    m_conditionLists[key].insert(std::move(names));
    return 1;
}

int CConfigCenter::LocalGet(const char* key, char* buffer, uint32_t* length) {
    if (key == nullptr || buffer == nullptr || length == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_localLock);
    if (m_inquiry == nullptr) return 0;
    auto values = m_local.find(key);
    auto lists = m_conditionLists.find(key);
    if (values == m_local.end() || lists == m_conditionLists.end()) return 0;
    for (const std::vector<std::string>& names : lists->second) {
        std::string text(names.empty() ? "," : "");
        bool ok = true;
        for (const std::string& name : names) {
            char prop[kLocalReadBytes] = {0};
            uint32_t propLen = kLocalReadBytes;
            if (!m_inquiry->GetPropertyValue(name.c_str(), prop, &propLen)) {
                FWLOG(ZbMeeting::ZBLOG_TRACE, "GetPropertyValue failed,key = %s", name.c_str());
                ok = false;
                break;
            }
            prop[kLocalReadBytes - 1] = '\0';
            FWLOG(ZbMeeting::ZBLOG_TRACE, "GetPropertyValue key = %s,value = %s", name.c_str(), prop);
            text += name;
            text += ':';
            text += prop;
            text += ',';
        }
        if (!ok) continue;
        auto found = values->second.find(text);
        if (found == values->second.end()) continue;
        const uint32_t given = *length;
        if (CopyOut(found->second, buffer, length)) {
            FWLOG(ZbMeeting::ZBLOG_TRACE, "LocalGet key = %s,valSize = %d", key, static_cast<int>(found->second.size()));
            return 1;
        }
        FWLOG(ZbMeeting::ZBLOG_TRACE, "LocalGet key = %s,valLen = %d is too small", key, static_cast<int>(given));
        return 0;
    }
    return 0;
}

int CConfigCenter::LocalRemove(const char* key) {
    if (m_frozen.load()) return 1;
    if (key == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_localLock);
    const bool inValues = m_local.erase(key) != 0;
    const bool inLists = m_conditionLists.erase(key) != 0;
    return inValues && inLists ? 1 : 0;
}

int CConfigCenter::LocalClear() {
    if (!m_frozen.load()) {
        WBASELIB::WAutoLock guard(&m_localLock);
        m_local.clear();
        m_conditionLists.clear();
    }
    return 1;
}

uint32_t CConfigCenter::LocalSize() {
    WBASELIB::WAutoLock guard(&m_localLock);
    return static_cast<uint32_t>(m_local.size());
}

int CConfigCenter::LocalGetBool(const char* key, bool* out) {
    char buf[kLocalReadBytes];
    uint32_t len = sizeof(buf);
    if (out == nullptr || !LocalGet(key, buf, &len)) return 0;
    return ParseConfigBool(buf, out) ? 1 : 0;
}

int CConfigCenter::LocalGetInt64(const char* key, int64_t* out) {
    char buf[kLocalReadBytes];
    uint32_t len = sizeof(buf);
    if (out == nullptr || !LocalGet(key, buf, &len)) return 0;
    return ParseConfigInt64(buf, out) ? 1 : 0;
}

int CConfigCenter::LocalGetDouble(const char* key, double* out) {
    char buf[kLocalReadBytes];
    uint32_t len = sizeof(buf);
    if (out == nullptr || !LocalGet(key, buf, &len)) return 0;
    return ParseConfigDouble(buf, out) ? 1 : 0;
}

int CConfigCenter::SetPropInquiryInterface(IGetClientProperty* inquiry) {
    FWLOG(ZbMeeting::ZBLOG_TRACE, "SetPropInquiryInterface inter = %p", static_cast<void*>(inquiry));
    WBASELIB::WAutoLock guard(&m_localLock);
    m_inquiry = inquiry;
    return 1;
}

int CConfigCenter::GetPropInquiryInterface(IGetClientProperty** inquiry) {
    if (inquiry == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_localLock);
    *inquiry = m_inquiry;
    return 1;
}

int CConfigCenter::GetPropertyValue(const char*, char*, uint32_t*) { return 0; }

// ---- counters

int64_t CConfigCenter::AddToCounter(const char* key, int64_t n, bool subtract) {
    if (key == nullptr) return 0;
    WBASELIB::WAutoLock guard(&m_counterLock);
    int64_t& counter = m_counters[key];
    int64_t result = 0;
    const bool overflow = subtract ? __builtin_sub_overflow(counter, n, &result)
                                   : __builtin_add_overflow(counter, n, &result);
    if (overflow) {
        const bool up = subtract ? n < 0 : n > 0;
        result = up ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    counter = result;
    return counter;
}

int64_t CConfigCenter::LocalUserInt64IncByCount(const char* key, int64_t n) { return AddToCounter(key, n, false); }

int64_t CConfigCenter::LocalUserInt64DecByCount(const char* key, int64_t n) { return AddToCounter(key, n, true); }
