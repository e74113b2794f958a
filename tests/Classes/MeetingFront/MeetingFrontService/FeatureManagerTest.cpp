// The feature manager against the analytics agent's queries answered by FakeWebApi, loading
// into the configuration channel of a started data container; the property inquiry answering
// from the agent's device parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/MeetingFront/MeetingFrontService/FeatureManager.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "analytics/Features.h"
#include "analytics/QPLAgent.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "peers/webapi/FakeWebApi.h"
#include "platform/Console.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/AdvertisingIdentifier.h"
#include "platform/security/Keychain.h"
#include "platform/video/PlatformInfo.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/TestSupport.h"

namespace {

using analytics::LocalFeatureJSONModel;
using analytics::QPLAgent;
using zmplatform::UserDefaults;
using zmplatform::Value;

class FrontFolders : public ::testing::Environment {
public:
    void SetUp() override {
        bundle = std::make_unique<zmtest::TempDir>();
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_BUNDLE_DIR", bundle->str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
        ::setenv("ZM_DOCUMENTS_DIR", data->str().c_str(), 1);
        bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        zmplatform::Keychain::shared().usePath(data->str() + "/keychain");
        zmplatform::AdvertisingIdentifier::shared().set("6D92078A-8246-4BA4-AE5B-76104861E7DC");
        zmplatform::HostFacts::shared().set({"Linux", "", "", "", "iPhone10,3", 6, 1, ""});
        zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone);
        zmplatform::PlatformInfo::shared().setSystemVersion("13.2");
        ASSERT_TRUE(ConfDataContainerAdaptor::getInstance().initDataContainer());
    }
    void TearDown() override {
        ConfDataContainerAdaptor::getInstance().releaseDataContainer();
        zmplatform::HostFacts::shared().reset();
        zmplatform::PlatformInfo::shared().reset();
        zmplatform::AdvertisingIdentifier::shared().reset();
        bundle.reset();
        data.reset();
    }
    std::unique_ptr<zmtest::TempDir> bundle;
    std::unique_ptr<zmtest::TempDir> data;
};

::testing::Environment* const g_frontFolders = ::testing::AddGlobalTestEnvironment(new FrontFolders);

std::vector<std::string> g_lines;
void KeepLine(const char* line) { g_lines.push_back(line); }

// A feature set whose one entry (no conditions) answers value under key.
Value FeatureSet(const std::string& key, const std::string& value) {
    return Value(Value::Dict{{"features", Value::Dict{{key, Value::Array{Value::Dict{
                                                                {"conditions", Value::Dict{}}, {"value", value}}}}}}});
}

class Features : public ::testing::Test {
protected:
    void SetUp() override {
        QPLAgent::clearFeature();
        UserDefaults::standard().remove(FeatureManager::kLocalFeatureVersionKey);
        g_lines.clear();
        zmplatform::ConsoleSetSink(&KeepLine);
    }
    void TearDown() override {
        zmplatform::ConsoleSetSink(nullptr);
        QPLAgent::clearFeature();
        ConfigChannelAdapter::setDeviceParamsProvider(nullptr);
    }

    LocalFeatureJSONModel Model(const std::string& path) {
        LocalFeatureJSONModel model;
        model.url = web.BaseUrl() + path;
        model.appkey = "K";
        model.version = "V";
        return model;
    }
    size_t LinesWith(const std::string& text) const {
        size_t n = 0;
        for (const std::string& line : g_lines)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    ConfigChannelAdapter& ch = ConfigChannelAdapter::getInstance();
    zmtest::FakeWebApi web;
};

TEST_F(Features, LocalQueryStoresTheVersionAndLoadsTheRightSet) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;  // none: the server fails
        int64_t versionBefore;
        bool answer;
        int64_t versionAfter;
        const char* loaded;  // the key whose value reads back: the stored set's or the answer's
        const char* line;
    };
    const std::vector<Case> cases{
        {"latest", R"({"result":{"isLatest":true,"featureVersion":7,"features":{"n.latest":[{"conditions":{},"value":"new"}]}}})",
         3, true, 7, "s.latest", "SET已有的LocalFeature:"},
        {"new set", R"({"result":{"isLatest":false,"featureVersion":8,"features":{"n.new":[{"conditions":{},"value":"new"}]}}})",
         3, true, 8, "n.new", "SET获取新的LocalFeature:"},
        {"no answer", std::nullopt, 5, false, 5, "s.no answer", "本地特性获取失败"},
        {"null result", R"({"result":null})", 5, true, 5, "s.null result", "本地特性获取失败"},
        // Shapes the answer should not have: "isLatest" as text is not true, a text version is 0.
        {"odd shapes", R"({"result":{"isLatest":"yes","featureVersion":"9","features":{"n.odd":[{"conditions":{},"value":1}]}}})",
         4, true, 0, "n.odd", "SET获取新的LocalFeature:"},
        {"latest as number", R"({"result":{"isLatest":1,"featureVersion":2}})", 1, true, 2, "s.latest as number",
         "SET已有的LocalFeature:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_lines.clear();
        // What an earlier run stored on the device.
        const std::string storedKey = std::string("s.") + c.name;
        analytics::FeatureModel::instance().setLocalFeatureDic(FeatureSet(storedKey, "stored").asDict());
        ASSERT_TRUE(QPLAgent::saveFeatureToLocal());
        analytics::FeatureModel::instance().setLocalFeatureDic(std::nullopt);
        UserDefaults::standard().set(FeatureManager::kLocalFeatureVersionKey, c.versionBefore);
        if (c.reply)
            web.QueueReply("/local", {200, *c.reply});
        else
            web.QueueReply("/local", {200, "plain", "text/plain"});

        LocalFeatureJSONModel model = Model("/local");
        const size_t before = web.Count("/local");
        EXPECT_EQ(c.answer, FeatureManager::localConfigFeature(model));
        ASSERT_EQ(before + 1, web.Count("/local"));
        EXPECT_EQ(Value(c.versionBefore),
                  Value::fromJson(web.RequestsTo("/local").back().body).value_or(Value())["featureVersion"])
            << "the held version goes with the query";
        EXPECT_EQ(c.versionAfter, UserDefaults::standard().integer(FeatureManager::kLocalFeatureVersionKey));
        const std::string loaded = c.loaded;
        EXPECT_TRUE(ch.localGet(loaded).has_value()) << loaded;
        EXPECT_EQ(1u, LinesWith(c.line));
        if (loaded.rfind("n.", 0) == 0) {
            EXPECT_FALSE(ch.localGet(storedKey).has_value()) << "the stored set is not loaded beside a new one";
            // The new set is now what the device keeps.
            auto kept = QPLAgent::obtainLocalFeature();
            ASSERT_TRUE(kept);
            EXPECT_TRUE(Value(*kept)["features"].find(loaded) != nullptr);
            EXPECT_EQ(1u, LinesWith("framecore Get key: " + loaded + " localFeaturesVal:"));
        }
    }
}

// Answers that carry no usable set must not cost the device the set it holds: a "new" set
// without a "features" map would otherwise replace the stored one and its version would make
// the server answer "latest" from then on; a "latest" answer when nothing is stored would do
// the same with no set at all.
TEST_F(Features, AnswersWithoutAUsableSetKeepWhatTheDeviceHolds) {
    struct Case {
        const char* name;
        bool stored;  // the device holds a set from an earlier run
        const char* reply;
        int64_t versionAfter;
    };
    const std::vector<Case> cases{
        {"new without features", true, R"({"result":{"isLatest":false,"featureVersion":9}})", 4},
        {"features not a map", true, R"({"result":{"isLatest":false,"featureVersion":9,"features":[1,2]}})", 4},
        {"features as text", true, R"({"result":{"featureVersion":9,"features":"all"}})", 4},
        {"latest with nothing stored", false, R"({"result":{"isLatest":true,"featureVersion":9}})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPLAgent::clearFeature();
        const std::string storedKey = std::string("s.") + c.name;
        if (c.stored) {
            analytics::FeatureModel::instance().setLocalFeatureDic(FeatureSet(storedKey, "stored").asDict());
            ASSERT_TRUE(QPLAgent::saveFeatureToLocal());
            analytics::FeatureModel::instance().setLocalFeatureDic(std::nullopt);
        }
        UserDefaults::standard().set(FeatureManager::kLocalFeatureVersionKey, int64_t(4));
        web.QueueReply("/local", {200, c.reply});
        LocalFeatureJSONModel model = Model("/local");
        FeatureManager::localConfigFeature(model);

        EXPECT_EQ(c.versionAfter, UserDefaults::standard().integer(FeatureManager::kLocalFeatureVersionKey))
            << "the next query must fetch a set the device lacks";
        if (c.stored) {
            EXPECT_EQ(std::optional<std::string>("stored"), ch.localGet(storedKey));
            auto kept = QPLAgent::obtainLocalFeature();
            ASSERT_TRUE(kept);
            EXPECT_TRUE(Value(*kept)["features"].find(storedKey) != nullptr) << "the stored set is kept";
        }
    }
}

// A set loaded after another in the same run (a later fetch, another server) replaces it: a
// feature the new set drops answers nothing, and a variant of the old set does not answer in
// place of the new set's.
TEST_F(Features, ASetLoadedLaterReplacesTheOneBefore) {
    FeatureManager::installDeviceParams();
    LocalFeatureJSONModel device;
    const std::string model = device.getDeviceParamsDic().at("deviceModel").asText();
    struct Case {
        const char* name;
        const char* first;    // the set loaded first, as the server sends it
        const char* second;   // the set of the next query
        const char* key;
        std::optional<std::string> value;  // what key answers after the second
    };
    const std::string onModel = R"([{"conditions":{"deviceModel":")" + model + R"("},"value":"new"}])";
    const std::string first = R"({"result":{"isLatest":false,"featureVersion":1,"features":{"r.dropped":[{"conditions":{},"value":"old"}],"r.moved":[{"conditions":{},"value":"old"}]}}})";
    const std::string second = R"({"result":{"isLatest":false,"featureVersion":2,"features":{"r.moved":)" + onModel + "}}}";
    const std::vector<Case> cases{
        {"dropped", first.c_str(), second.c_str(), "r.dropped", std::nullopt},
        {"moved to a condition", first.c_str(), second.c_str(), "r.moved", "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPLAgent::clearFeature();
        for (const char* reply : {c.first, c.second}) {
            web.QueueReply("/local", {200, reply});
            LocalFeatureJSONModel query = Model("/local");
            ASSERT_TRUE(FeatureManager::localConfigFeature(query));
        }
        EXPECT_EQ(c.value, ch.localGet(c.key));
    }
}

TEST_F(Features, AHeldVersionBeyondTheAgentsRangeIsSentAsItsLargest) {
    for (auto [held, sent] : {std::pair<int64_t, int64_t>{int64_t(1) << 40, 2147483647},
                              std::pair<int64_t, int64_t>{-(int64_t(1) << 40), -2147483647 - 1}}) {
        UserDefaults::standard().set(FeatureManager::kLocalFeatureVersionKey, held);
        web.QueueReply("/local", {200, "plain", "text/plain"});
        LocalFeatureJSONModel model = Model("/local");
        EXPECT_FALSE(FeatureManager::localConfigFeature(model));
        EXPECT_EQ(Value(sent), Value::fromJson(web.RequestsTo("/local").back().body).value_or(Value())["featureVersion"]);
        EXPECT_EQ(held, UserDefaults::standard().integer(FeatureManager::kLocalFeatureVersionKey));
    }
}

TEST_F(Features, NetworkQueryIsPassedOnAndPrintedFromTheChannel) {
    // Nothing held: nothing printed.
    FeatureManager::printFeature();
    EXPECT_TRUE(g_lines.empty());

    web.QueueReply("/net", {200, R"({"result":[{"code":"cascade.enable","value":"1"},{"code":"zbp.ss.enable","value":0}]})"});
    LocalFeatureJSONModel model = Model("/net");
    std::optional<Value::Dict> got;
    std::optional<zmplatform::Error> error;
    int calls = 0;
    EXPECT_TRUE(FeatureManager::networkConfigureFeature(
        model, [&](const std::optional<Value::Dict>& d, const std::optional<zmplatform::Error>& e) {
            ++calls;
            got = d;
            error = e;
        }));
    EXPECT_EQ(1, calls);
    EXPECT_EQ((Value::Dict{{"cascade.enable", "1"}, {"zbp.ss.enable", "0"}}), got.value_or(Value::Dict{}));
    EXPECT_FALSE(error);

    ch.clear();
    ASSERT_TRUE(ch.setConfigDic(Value(*got)));
    g_lines.clear();
    FeatureManager::printFeature();
    EXPECT_EQ(1u, LinesWith("Print: networkFeatureParam:"));
    EXPECT_EQ(1u, LinesWith("Print: key = cascade.enable and value = True"));
    EXPECT_EQ(1u, LinesWith("Print: key = zbp.ss.enable and value = False"));

    // A failed query hands the agent's error on.
    web.QueueReply("/net", {200, "not json", "text/plain"});
    EXPECT_FALSE(FeatureManager::networkConfigureFeature(
        model, [&](const std::optional<Value::Dict>& d, const std::optional<zmplatform::Error>& e) {
            got = d;
            error = e;
        }));
    ASSERT_TRUE(error);
    EXPECT_EQ(analytics::NoFeatureReplyError(), *error);
}

TEST_F(Features, TheInquiryAnswersTheAgentsDeviceParameters) {
    FeatureManager::installDeviceParams();
    LocalFeatureJSONModel model;
    const Value::Dict params = model.getDeviceParamsDic();
    IGetClientPropertyAdaptor inquiry;
    for (const char* name : {"cpuModel", "manufacturer", "os", "deviceName", "deviceId", "brand", "deviceModel",
                             "osVersion", "colour"}) {
        char buffer[512] = {};
        uint32_t length = sizeof buffer;
        EXPECT_EQ(1, inquiry.GetPropertyValue(name, buffer, &length)) << name;
        auto it = params.find(std::string(name));
        const std::string expected = it == params.end() ? "" : it->second.asText();
        EXPECT_EQ(expected, std::string(buffer)) << name;
        EXPECT_EQ(expected.size(), length) << name;
        if (std::string(name) == "colour") {
            EXPECT_EQ(0u, length);
        } else {
            EXPECT_FALSE(expected.empty()) << name << " is described";
        }
    }

    // And the channel answers local entries for that device.
    const std::string model3 = params.at("deviceModel").asText();
    ASSERT_FALSE(ch.localFeatureSetWithDic(Value(Value::Dict{{"features", Value::Dict{{"by.model", Value::Array{
        Value::Dict{{"conditions", Value::Dict{{"deviceModel", model3 + "x"}}}, {"value", false}},
        Value::Dict{{"conditions", Value::Dict{{"deviceModel", model3}}}, {"value", true}}}}}}})));
    EXPECT_EQ(std::optional<std::string>("True"), ch.localGet("by.model"));
}

}  // namespace
