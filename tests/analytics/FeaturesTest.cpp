// Feature queries, the device description and the device upload.
#include "AnalyticsFixture.h"

namespace analyticstest {
namespace {

using analytics::FeatureModel;
using analytics::LocalFeatureJSONModel;

class FeaturesTest : public AnalyticsTest {
protected:
    void TearDown() override {
        FeatureModel::instance().setLocalFeatureVersion(0);
        FeatureModel::instance().setLocalFeatureDic(std::nullopt);
        FeatureModel::instance().replaceNetworkFeatures(Value());
        AnalyticsTest::TearDown();
    }

    LocalFeatureJSONModel Model(const std::string& path) {
        LocalFeatureJSONModel model;
        model.url = collector.BaseUrl() + path;
        model.appkey = "K";
        model.version = "V";
        return model;
    }

    struct Outcome {
        bool answer = false;
        int calls = 0;
        std::optional<Value::Dict> dic;
        std::optional<zmplatform::Error> error;
    };
    static analytics::FeatureCompletion Into(Outcome& out) {
        return [&out](const std::optional<Value::Dict>& dic, const std::optional<zmplatform::Error>& error) {
            ++out.calls;
            out.dic = dic;
            out.error = error;
        };
    }
};

TEST_F(FeaturesTest, NetworkFeatureMergeTable) {
    struct Case {
        const char* name;
        std::string reply;
        Value::Dict features;
        bool answer;
    } cases[] = {
        {"later number wins", "{\"result\":[{\"code\":\"a\",\"value\":true},{\"code\":\"a\",\"value\":5}]}", {{"a", "5"}}, true},
        {"later boolean wins", "{\"result\":[{\"code\":\"a\",\"value\":5},{\"code\":\"a\",\"value\":true}]}", {{"a", "1"}}, true},
        {"texts, false and a fraction",
         "{\"result\":[{\"code\":\"t\",\"value\":\"on\"},{\"code\":\"f\",\"value\":false},{\"code\":\"d\",\"value\":2.5}]}",
         {{"t", "on"}, {"f", "0"}, {"d", "2.5"}}, true},
        {"bad elements are skipped",
         "{\"result\":[7,{\"value\":1},{\"code\":3,\"value\":1},{\"code\":\"ok\",\"value\":2}]}", {{"ok", "2"}}, true},
        {"empty result", "{\"result\":[]}", {}, false},
        {"result of another type", "{\"result\":{\"a\":1}}", {}, false},
        {"no result", "{\"code\":0}", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collector.QueueReply("/net", {200, c.reply});
        LocalFeatureJSONModel model = Model("/net");
        model.bpartnerId = 42;
        Outcome out;
        out.answer = QPLAgent::obtainNetworkFeatureWith(model, Into(out));
        EXPECT_EQ(out.answer, c.answer);
        EXPECT_EQ(out.calls, 1);
        EXPECT_EQ(out.dic.value_or(Value::Dict{{"x", "absent"}}), c.features);
        EXPECT_FALSE(out.error);
        EXPECT_EQ(QPLAgent::obtainNetworkFeature().has_value(), c.answer);
    }
    Value body = Value::fromJson(collector.RequestsTo("/net").back().body).value_or(Value());
    EXPECT_EQ(body["bpartnerId"], Value(42));
    EXPECT_EQ(body["sign"].asText(), analytics::CommonUtil::creatSign("KKV" + std::to_string(body["timestamp"].asInt())));
    EXPECT_EQ(body["timestamp"].asInt(), int64_t(kPinnedNow) * 1000);

    // No reply: the former features are gone and the error says so.
    collector.QueueReply("/net", {200, "{\"result\":[{\"code\":\"a\",\"value\":1}]}"});
    Outcome first;
    LocalFeatureJSONModel model = Model("/net");
    QPLAgent::obtainNetworkFeatureWith(model, Into(first));
    collector.QueueReply("/net", {200, "not json", "text/plain"});
    Outcome out;
    EXPECT_FALSE(QPLAgent::obtainNetworkFeatureWith(model, Into(out)));
    EXPECT_EQ(out.dic.value_or(Value::Dict{{"x", "absent"}}), Value::Dict{});
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, analytics::NoFeatureReplyError());
    EXPECT_EQ(out.error->domain(), "failed");
    EXPECT_FALSE(QPLAgent::obtainNetworkFeature());
}

TEST_F(FeaturesTest, LocalFeatureQueryAndItsCache) {
    zmplatform::HostFacts::shared().set({"Linux", "", "", "", "iPhone10,3", 6, 1, ""});
    zmplatform::PlatformInfo::shared().setIdiom(zmplatform::DeviceIdiom::Phone);
    zmplatform::PlatformInfo::shared().setSystemVersion("13.2");
    EXPECT_FALSE(QPLAgent::obtainLocalFeature());

    collector.QueueReply("/local", {200, "{\"result\":{\"isLatest\":false,\"featureVersion\":9,\"features\":[1]}}"});
    LocalFeatureJSONModel model = Model("/local");
    model.appkey.reset();  // absent: sent and signed as the empty text
    Outcome out;
    EXPECT_TRUE(QPLAgent::obtainLocalFeatureWith(model, Into(out)));
    ASSERT_TRUE(out.dic);
    EXPECT_EQ((*out.dic)["featureVersion"], Value(9));
    Value body = Value::fromJson(collector.RequestsTo("/local")[0].body).value_or(Value());
    EXPECT_EQ(body["appkey"], Value(""));
    EXPECT_EQ(body["featureVersion"], Value(0));
    EXPECT_EQ(body["sign"].asText(), analytics::CommonUtil::creatSign("V" + std::to_string(body["timestamp"].asInt())));
    Value params = body["deviceParams"];
    EXPECT_EQ(params["deviceName"].asText(), "iPhone X");
    EXPECT_EQ(params["deviceModel"].asText(), "iPhone10,3");
    EXPECT_EQ(params["cpuModel"].asText(), "ARM64_ARM64_ALL");
    EXPECT_EQ(params["manufacturer"].asText(), "Apple");
    EXPECT_EQ(params["brand"].asText(), "iPhone");
    EXPECT_EQ(params["osVersion"].asText(), "iOS 13.2");
    EXPECT_EQ(params["deviceId"].asText(), kAdId);
    EXPECT_EQ(collector.RequestsTo("/local")[0].Header("Content-Type"), "application/json");

    EXPECT_TRUE(QPLAgent::saveFeatureToLocal());
    FeatureModel::instance().setLocalFeatureDic(std::nullopt);
    auto cached = QPLAgent::obtainLocalFeature();
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["featureVersion"], Value(9));

    // The next query sends the version set for it; an empty result is not saved.
    QPLAgent::setLocalFeatureVersion(9);
    collector.QueueReply("/local", {200, "{\"result\":{}}"});
    EXPECT_TRUE(QPLAgent::obtainLocalFeatureWith(model, Into(out)));
    EXPECT_EQ(Value::fromJson(collector.RequestsTo("/local")[1].body).value_or(Value())["featureVersion"], Value(9));
    EXPECT_FALSE(QPLAgent::saveFeatureToLocal());
    EXPECT_TRUE(defaults.contains(analytics::kFeatureCacheKey));

    // No reply, or a result of another type: nothing, the error, and the former set stays.
    for (const char* reply : {"plain", "{\"result\":[1,2]}"}) {
        FeatureModel::instance().setLocalFeatureDic(Value::Dict{{"kept", 1}});
        collector.QueueReply("/local", {200, reply});
        Outcome failed;
        EXPECT_FALSE(QPLAgent::obtainLocalFeatureWith(model, Into(failed))) << reply;
        EXPECT_FALSE(failed.dic);
        EXPECT_TRUE(failed.error);
        EXPECT_EQ(FeatureModel::instance().localFeatureDic().value_or(Value::Dict{}), (Value::Dict{{"kept", 1}}));
    }
    QPLAgent::clearFeature();
    EXPECT_FALSE(defaults.contains(analytics::kFeatureCacheKey));
    EXPECT_FALSE(QPLAgent::obtainLocalFeature());
}

TEST_F(FeaturesTest, DeviceUploadBody) {
    zmplatform::HostFacts::shared().set({"Linux", "", "", "", "iPhone12,1", 6, 1, ""});
    // 2024-12-30 12:00:00 UTC: a week-numbering year would say 2025.
    zmplatform::WallClock::Pin(1735560000.0);
    LocalFeatureJSONModel model = Model("/devices");
    model.meetingObj.meetingStatus = "in";
    model.meetingObj.bpartnerId = 7;
    model.meetingObj.userId = 8;
    model.meetingObj.userName = "ann";
    model.meetingObj.roomId = 9;
    QPLAgent::uploadDeviceInfosWithModel(model);
    ASSERT_EQ(collector.Count("/devices"), 1u);
    Value body = Value::fromJson(collector.RequestsTo("/devices")[0].body).value_or(Value());
    EXPECT_EQ(body["device"]["deviceName"].asText(), "iPhone12,1");
    EXPECT_EQ(body["event"]["code"].asText(), "POST_CLIENT_DATA");
    EXPECT_EQ(body["event"]["time"].asText(), "2024-12-30 12:00:00");
    EXPECT_EQ(body["meeting"]["roomName"], Value(""));
    EXPECT_EQ(body["meeting"]["username"].asText(), "ann");
    EXPECT_EQ(body["meeting"]["roomId"], Value(9));
    EXPECT_EQ(body["meeting"].find("bpartnerName"), nullptr);
    EXPECT_EQ(body["timestamp"].asInt(), 1735560000000);
    EXPECT_EQ(body["sign"].asText(), analytics::CommonUtil::creatSign("KKV1735560000000"));
    zmplatform::HostFacts::shared().reset();
}

TEST_F(FeaturesTest, CpuNamesAndInstallationUuid) {
    struct Case {
        const char* machine;
        const char* cpu;
    } cases[] = {{"x86_64", "X86_64_X86_64_ALL"}, {"aarch64", "ARM64_ARM64_ALL"}, {"i686", "X86_X86_ALL"},
                 {"armv7l", "ARM_ARM_ALL"},       {"ppc64le", "POWERPC64_POWERPC_ALL"}, {"riscv64", ""}};
    for (const Case& c : cases) EXPECT_EQ(analytics::ArchiveDeviceInfos::CpuTypeOf(c.machine), c.cpu) << c.machine;

    std::string uuid = analytics::ArchiveDeviceInfos::getDeviceUUID();
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(analytics::ArchiveDeviceInfos::getDeviceUUID(), uuid);
    EXPECT_EQ(analytics::KeychainStore::readUuidWithService(analytics::kBundleIdentifier).value_or(""), uuid);
    EXPECT_FALSE(analytics::KeychainStore::saveUuid("other", analytics::kBundleIdentifier));
}

}  // namespace
}  // namespace analyticstest
