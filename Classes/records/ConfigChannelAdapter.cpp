#include "Classes/records/ConfigChannelAdapter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "Classes/records/AppShell.h"
#include "Classes/records/RecordConverters.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/core/ConfigChannel.h"
#include "platform/foundation/UserDefaults.h"

using zmplatform::Value;

namespace {

// Never destroyed: the centre may still ask the inquiry from another thread at exit.
std::mutex& g_providerMutex = *new std::mutex;
ConfigChannelAdapter::DeviceParamsProvider& g_provider =
    *new ConfigChannelAdapter::DeviceParamsProvider;  // guarded by g_providerMutex

// Whether the core sees the whole text (it reads up to the first zero byte).
bool WholeText(const std::string& text) { return text.find('\0') == std::string::npos; }

// Texts as they are, numbers as their decimal text; none for other kinds and for texts the core
// would see cut at a zero byte.
std::optional<std::string> ChannelText(const Value& value) {
    switch (value.type()) {
    case Value::Type::Text:
        if (!WholeText(value.asText()))
            return std::nullopt;
        return value.asText();
    case Value::Type::Int:
        return std::to_string(value.asInt());
    case Value::Type::UInt:
        return std::to_string(value.asUInt());
    case Value::Type::Double: {
        const double d = value.asDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        char text[64];
        auto [end, ec] = std::to_chars(text, text + sizeof text, d);
        if (ec != std::errc())
            return std::nullopt;
        return std::string(text, end);
    }
    default:
        return std::nullopt;
    }
}

// The longest prefix of text of at most limit bytes that ends on a character boundary.
size_t FitUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// A key as a log line shows it: quoted, with control characters escaped.
std::string Quoted(const std::string& key) { return Value(key).toJson().value_or("(a key that is not UTF-8)"); }

}  // namespace

// ---- the inquiry ----

int IGetClientPropertyAdaptor::GetPropertyValue(const char* name, char* buffer, uint32_t* length) {
    if (length == nullptr)
        return 1;
    if (buffer == nullptr || *length == 0) {
        *length = 0;
        return 1;
    }
    std::string answer;
    if (name != nullptr) {
        const Value::Dict params = ConfigChannelAdapter::deviceParams();
        auto it = params.find(std::string_view(name));
        if (it != params.end())
            answer = ChannelText(it->second).value_or("");
    }
    const size_t n = FitUtf8(answer, *length - 1);
    std::memcpy(buffer, answer.data(), n);
    buffer[n] = 0;
    *length = static_cast<uint32_t>(n);
    return 1;
}

void ConfigChannelAdapter::setDeviceParamsProvider(DeviceParamsProvider provider) {
    std::lock_guard<std::mutex> lock(g_providerMutex);
    g_provider = std::move(provider);
}

Value::Dict ConfigChannelAdapter::deviceParams() {
    DeviceParamsProvider provider;
    {
        std::lock_guard<std::mutex> lock(g_providerMutex);
        provider = g_provider;
    }
    return provider ? provider() : Value::Dict();
}

// ---- the adapter ----

ConfigChannelAdapter& ConfigChannelAdapter::getInstance() {
    static ConfigChannelAdapter* instance = [] {
        auto* made = new ConfigChannelAdapter();
        made->SetPropInquiryInterface();
        return made;
    }();
    return *instance;
}

ConfigChannelAdapter::ConfigChannelAdapter() {
    CConfDataContainer& container = CConfDataContainer::getInstance();
    m_config = &container.GetConfigChannel();
    m_config->Init(&container);
}

bool ConfigChannelAdapter::set(const std::string& key, const std::string& value) {
    if (!WholeText(key))
        return false;
    return m_config->Set(key.c_str(), value == "1" ? "True" : "False") != 0;
}

bool ConfigChannelAdapter::setConfigDic(const Value& dic) {
    for (const auto& [key, value] : dic.asDict()) {
        std::optional<std::string> text = ChannelText(value);
        if (!text || !WholeText(key)) {
            debugPrint("network feature " + Quoted(key) + " skipped: its key or value is not a whole text");
            continue;
        }
        if (!set(key, *text))
            return false;
    }
    return true;
}

std::optional<std::string> ConfigChannelAdapter::Read(const std::string& key, bool local) {
    char buffer[kReadBufferSize] = {};
    uint32_t length = kReadBufferSize;
    if (!WholeText(key))
        return std::nullopt;
    const int ok = local ? m_config->LocalGet(key.c_str(), buffer, &length)
                         : m_config->Get(key.c_str(), buffer, &length);
    if (ok == 0)
        return std::nullopt;
    buffer[kReadBufferSize - 1] = 0;
    return std::string(buffer);
}

std::optional<std::string> ConfigChannelAdapter::get(const std::string& key) { return Read(key, false); }

Value::Dict ConfigChannelAdapter::getConfigDicWithKeys(const std::vector<std::string>& keys) {
    Value::Dict found;
    for (const std::string& key : keys)
        if (std::optional<std::string> value = get(key))
            found[key] = *value;
    return found;
}

bool ConfigChannelAdapter::clear() { return m_config->Clear() != 0; }

bool ConfigChannelAdapter::remove(const std::string&) { return false; }

bool ConfigChannelAdapter::localFeatureSetWithDic(const Value& dic) {
    const Value* features = dic.find("features");
    if (features == nullptr || features->type() != Value::Type::Dict) {
        debugPrint("local features skipped: no \"features\" map");
        return false;
    }
    for (const auto& [key, entries] : features->asDict()) {
        if (entries.type() != Value::Type::Array || !WholeText(key)) {
            debugPrint("local feature " + Quoted(key) + " skipped: its key is not a whole text or its entries are not a list");
            continue;
        }
        for (const Value& entry : entries.asArray()) {
            const Value* conditionMap = entry.find("conditions");
            const Value* value = entry.find("value");
            if (conditionMap == nullptr || value == nullptr ||
                (conditionMap->type() != Value::Type::Dict && !conditionMap->isNull())) {
                debugPrint("local feature " + Quoted(key) + ": an entry without conditions or value skipped");
                continue;
            }
            std::vector<FeatureConfigCondition> conditions;
            bool usable = true;
            for (const auto& [property, required] : conditionMap->asDict()) {
                std::optional<std::string> text = ChannelText(required);
                if (!text || !WholeText(property)) {
                    usable = false;
                    break;
                }
                FeatureConfigCondition condition;
                condition.property = property;
                condition.value = std::move(*text);
                conditions.push_back(std::move(condition));
            }
            std::optional<std::string> valueText = value->type() == Value::Type::Bool
                                                       ? std::optional<std::string>(value->asBool() ? "True" : "False")
                                                       : ChannelText(*value);
            if (!usable || !valueText) {
                debugPrint("local feature " + Quoted(key) + ": an entry whose condition or value is not a whole text skipped");
                continue;
            }
            localSet(key, conditions, static_cast<uint32_t>(conditions.size()), *valueText);
        }
    }
    return false;
}

bool ConfigChannelAdapter::localSet(const std::string& key, const std::vector<FeatureConfigCondition>& conditions,
                                    uint32_t, const std::string& value) {
    if (!WholeText(key) || !WholeText(value))
        return false;
    for (const FeatureConfigCondition& c : conditions)
        if (!WholeText(c.property.value_or("")) || !WholeText(c.value.value_or("")))
            return false;
    std::vector<Condition> converted(conditions.size(), Condition{nullptr, nullptr});
    for (size_t i = 0; i < conditions.size(); ++i)
        ConvertObjToCondition(&conditions[i], converted[i]);
    const int ok = m_config->LocalSet(key.c_str(), converted.empty() ? nullptr : converted.data(),
                                      static_cast<uint32_t>(converted.size()), value.c_str());
    for (Condition& c : converted) {
        delete[] c.property;
        delete[] c.value;
    }
    return ok != 0;
}

bool ConfigChannelAdapter::localClear() {
    // The channel has no way to this; the centre is asked for through the container's factory,
    // which keeps it alive (the count taken here is given back at once).
    if (!m_config->IsInited())
        return false;
    IComponentFactory* factory = CConfDataContainer::getInstance().GetComponentFactory();
    if (factory == nullptr)
        return false;
    IConfigCenter* center = nullptr;
    const HRESULT hr = factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&center));
    if (FAILED(hr) || center == nullptr)
        return false;
    const int ok = center->LocalClear();
    center->Release();
    return ok != 0;
}

std::optional<std::string> ConfigChannelAdapter::localGet(const std::string& key) {
    // A centre made by a later start of the container has not heard of the inquiry yet.
    SetPropInquiryInterface();
    return Read(key, true);
}

bool ConfigChannelAdapter::SetPropInquiryInterface() {
    return m_config->SetPropInquiryInterface(&m_getClientProperty) != 0;
}

void ConfigChannelAdapter::saveNetFeatureWithDic(const Value::Dict& dic) {
    zmplatform::UserDefaults& defaults = zmplatform::UserDefaults::standard();
    if (defaults.set(kNetFeatureConfigDicKey, Value(dic)))
        return;
    // The defaults refuse the whole map for one entry they cannot hold, which would leave the
    // map of the login before in place: the entries they can hold are kept, the rest dropped.
    Value::Dict storable;
    for (const auto& [key, value] : dic) {
        if (zmplatform::UserDefaults::encode(Value::Dict{{key, value}}))
            storable.emplace(key, value);
        else
            debugPrint("network feature " + Quoted(key) + " not kept: the defaults cannot hold it");
    }
    if (!defaults.set(kNetFeatureConfigDicKey, Value(std::move(storable))))
        defaults.remove(kNetFeatureConfigDicKey);
}

void ConfigChannelAdapter::restoreNetFeature() {
    const Value stored = zmplatform::UserDefaults::standard().value(kNetFeatureConfigDicKey);
    if (stored.type() != Value::Type::Dict)
        return;
    setConfigDic(stored);
}
