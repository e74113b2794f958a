#include "Classes/MeetingFront/MeetingFrontService/FeatureManager.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Classes/records/AppShell.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "analytics/QPLAgent.h"
#include "platform/foundation/UserDefaults.h"

using analytics::QPLAgent;
using zmplatform::UserDefaults;
using zmplatform::Value;

namespace {

std::string Describe(const std::optional<Value::Dict>& dic) {
    if (!dic)
        return "(null)";
    return Value(*dic).toJson().value_or("(unprintable)");
}

std::string Describe(const std::optional<std::string>& text) { return text ? *text : "(null)"; }

std::string Describe(const std::optional<zmplatform::Error>& error) {
    if (!error)
        return "(null)";
    return "Error Domain=" + error->domain() + " Code=" + std::to_string(error->code()) +
           " UserInfo=" + Value(error->userInfo()).toJson().value_or("{}");
}

// A boolean, or a number other than 0; anything else is false.
bool FlagOf(const Value& value) {
    if (value.type() == Value::Type::Bool)
        return value.asBool();
    return value.isNumber() && value.asDouble() != 0;
}

int32_t ToAgentVersion(int64_t version) {
    if (version > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (version < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(version);
}

// Whether the device holds a set.
bool LoadStoredSet() {
    std::optional<Value::Dict> stored = QPLAgent::obtainLocalFeature();
    ConfigChannelAdapter& channel = ConfigChannelAdapter::getInstance();
    if (stored)
        channel.localClear();  // the stored set replaces what an earlier load left
    channel.localFeatureSetWithDic(stored ? Value(*stored) : Value());
    debugPrint("SET已有的LocalFeature:" + Describe(stored));
    return stored.has_value();
}

}  // namespace

void FeatureManager::installDeviceParams() {
    ConfigChannelAdapter::setDeviceParamsProvider([] {
        analytics::LocalFeatureJSONModel model;
        return model.getDeviceParamsDic();
    });
}

bool FeatureManager::networkConfigureFeature(analytics::LocalFeatureJSONModel& model,
                                             const NetworkCompletion& completion) {
    installDeviceParams();
    return QPLAgent::obtainNetworkFeatureWith(
        model, [&completion](const std::optional<Value::Dict>& result, const std::optional<zmplatform::Error>& error) {
            if (completion)
                completion(result, error);
        });
}

bool FeatureManager::localConfigFeature(analytics::LocalFeatureJSONModel& model) {
    installDeviceParams();
    QPLAgent::setLocalFeatureVersion(ToAgentVersion(UserDefaults::standard().integer(kLocalFeatureVersionKey)));
    return QPLAgent::obtainLocalFeatureWith(
        model, [](const std::optional<Value::Dict>& answer, const std::optional<zmplatform::Error>& error) {
            if (!answer) {
                debugPrint("本地特性获取失败" + Describe(error));
                LoadStoredSet();
                return;
            }
            const Value reply(*answer);
            const bool isLatest = FlagOf(reply["isLatest"]);
            const Value* features = reply.find("features");
            if (!isLatest && (features == nullptr || features->type() != Value::Type::Dict)) {
                // A new set that is not there: taking its version, or storing it over the held
                // set, would leave the device without features until the server's set changes.
                debugPrint("本地特性获取失败: the answer carries no \"features\" map");
                LoadStoredSet();
                return;
            }
            UserDefaults::standard().set(kLocalFeatureVersionKey, reply["featureVersion"].asInt());
            debugPrint("本地特性获取成功");
            if (isLatest) {
                // Nothing stored (lost, or cleared): version 0 makes the next query fetch it all.
                if (!LoadStoredSet())
                    UserDefaults::standard().set(kLocalFeatureVersionKey, int64_t(0));
            } else {
                ConfigChannelAdapter& channel = ConfigChannelAdapter::getInstance();
                channel.localClear();  // the new set replaces the one loaded before
                channel.localFeatureSetWithDic(reply);
                QPLAgent::saveFeatureToLocal();
                debugPrint("SET获取新的LocalFeature:" + Describe(QPLAgent::obtainLocalFeature()));
            }
            logLocalFeature();
        });
}

void FeatureManager::printFeature() {
    std::optional<Value::Dict> network = QPLAgent::obtainNetworkFeature();
    if (!network)
        return;
    std::vector<std::string> keys;
    for (const auto& entry : *network)
        keys.push_back(entry.first);
    const Value::Dict found = ConfigChannelAdapter::getInstance().getConfigDicWithKeys(keys);
    debugPrint("networkFeatureParam:");
    for (const auto& [key, value] : found)
        debugPrint("key = " + key + " and value = " + value.asText());
}

void FeatureManager::logLocalFeature() {
    std::optional<Value::Dict> stored = QPLAgent::obtainLocalFeature();
    if (!stored)
        return;
    const Value set(std::move(*stored));
    for (const auto& entry : set["features"].asDict()) {
        std::optional<std::string> value = ConfigChannelAdapter::getInstance().localGet(entry.first);
        debugPrint("framecore Get key: " + entry.first + " localFeaturesVal:" + Describe(value));
    }
}
