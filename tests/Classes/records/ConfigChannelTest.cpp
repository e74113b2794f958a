// The configuration channel over the configuration centre of a started data container: network
// switches, local entries answered for the device the property inquiry describes, the user
// defaults' copy of the network map, and the inquiry itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/records/ConfigChannelAdapter.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/TestSupport.h"

namespace {

using zmplatform::Value;

// The bundle and data folders of the process (the main bundle and the user defaults take them
// once, on first use).
class ChannelFolders : public ::testing::Environment {
public:
    void SetUp() override {
        bundle = std::make_unique<zmtest::TempDir>();
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_BUNDLE_DIR", bundle->str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
        ::setenv("ZM_DOCUMENTS_DIR", data->str().c_str(), 1);
        bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
    }
    void TearDown() override {
        ConfDataContainerAdaptor::getInstance().releaseDataContainer();
        bundle.reset();
        data.reset();
    }
    std::unique_ptr<zmtest::TempDir> bundle;
    std::unique_ptr<zmtest::TempDir> data;
};

ChannelFolders* g_channelFolders =
    static_cast<ChannelFolders*>(::testing::AddGlobalTestEnvironment(new ChannelFolders));

constexpr const char* kDeviceModel = "Phone9,1";

Value::Dict TestDevice() {
    return Value::Dict{{"deviceModel", kDeviceModel}, {"os", "Linux"}, {"brand", "Kaldo"}};
}

// First in the file: the adapter is made here, before any container was started.
TEST(ChannelInstance, ConcurrentFirstCallsGetOneAdapter) {
    std::vector<ConfigChannelAdapter*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &ConfigChannelAdapter::getInstance(); });
    for (std::thread& t : threads)
        t.join();
    for (ConfigChannelAdapter* a : seen)
        EXPECT_EQ(seen[0], a);
}

class Channel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(container.IsInited() || ConfDataContainerAdaptor::getInstance().initDataContainer());
        ConfigChannelAdapter::setDeviceParamsProvider(&TestDevice);
        ch.clear();
    }
    void TearDown() override {
        ConfigChannelAdapter::setDeviceParamsProvider(nullptr);
        zmplatform::UserDefaults::standard().remove(ConfigChannelAdapter::kNetFeatureConfigDicKey);
    }

    CConfDataContainer& container = CConfDataContainer::getInstance();
    ConfigChannelAdapter& ch = ConfigChannelAdapter::getInstance();
};

TEST_F(Channel, NetworkSwitchesAreStoredAsTrueOnlyForOne) {
    struct Case {
        const char* value;
        const char* stored;
    };
    for (const Case& c : {Case{"1", "True"}, Case{"0", "False"}, Case{"true", "False"}, Case{"", "False"},
                          Case{"True", "False"}, Case{"11", "False"}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(ch.set("cascade.enable", c.value));
        EXPECT_EQ(std::optional<std::string>(c.stored), ch.get("cascade.enable"));
    }
    bool flag = false;
    ch.set("zbp.ss.enable", "1");
    EXPECT_NE(0, container.GetConfigChannel().GetBool("zbp.ss.enable", &flag));
    EXPECT_TRUE(flag) << "the core reads the stored text as a boolean";
}

TEST_F(Channel, MapsStopAtTheFirstFailureAndReadBackWhatHasAValue) {
    EXPECT_TRUE(ch.setConfigDic(Value(Value::Dict{})));
    EXPECT_TRUE(ch.setConfigDic(Value()));
    EXPECT_TRUE(ch.getConfigDicWithKeys({"a", "b"}).empty());

    // Keys go in order; the empty key comes first and stops the map.
    EXPECT_FALSE(ch.setConfigDic(Value(Value::Dict{{"", "1"}, {"a", "1"}})));
    EXPECT_EQ(std::nullopt, ch.get("a"));

    // Numbers are their decimal text; kinds that have no text are skipped, the rest stored.
    // Keys and texts the core would read cut short at a zero byte are skipped too.
    EXPECT_TRUE(ch.setConfigDic(Value(Value::Dict{{"n.one", 1},
                                                  {"n.two", 2.0},
                                                  {"t.one", "1"},
                                                  {std::string("t.one\0", 6), "0"},
                                                  {"t.two", std::string("1\0", 2)},
                                                  {"z.list", Value::Array{1}},
                                                  {"z.bool", true}})));
    EXPECT_EQ((Value::Dict{{"n.one", "True"}, {"n.two", "False"}, {"t.one", "True"}}),
              ch.getConfigDicWithKeys({"n.one", "n.two", "t.one", "t.two", "z.list", "z.bool", "missing"}));
    EXPECT_FALSE(ch.set(std::string("t.one\0", 6), "1"));
    EXPECT_EQ(std::nullopt, ch.get(std::string("t.one\0", 6)));

    // An empty key and a missing one read as none.
    EXPECT_FALSE(ch.set("", "1"));
    EXPECT_EQ(std::nullopt, ch.get(""));
    EXPECT_EQ(std::nullopt, ch.get("missing"));
    EXPECT_FALSE(ch.remove("t.one"));
    EXPECT_EQ(std::optional<std::string>("True"), ch.get("t.one"));
}

TEST_F(Channel, StoredTextsReadBackWholeEmptyOrNotAtAll) {
    // Written past the adapter, which only writes "True" and "False".
    ConfigChannel& raw = container.GetConfigChannel();
    ASSERT_NE(0, raw.Set("empty", ""));
    ASSERT_NE(0, raw.Set("fits", std::string(1023, 'x').c_str()));
    ASSERT_NE(0, raw.Set("too.long", std::string(1024, 'x').c_str()));
    EXPECT_EQ(std::optional<std::string>(""), ch.get("empty"));
    EXPECT_EQ(std::optional<std::string>(std::string(1023, 'x')), ch.get("fits"));
    EXPECT_EQ(std::nullopt, ch.get("too.long"));
}

TEST_F(Channel, LocalEntriesAnswerForThisDeviceAndOutliveClear) {
    const Value features(Value::Dict{{"features", Value::Dict{
        {"num", Value::Array{Value::Dict{{"conditions", Value::Dict{{"deviceModel", kDeviceModel}}}, {"value", 1}}}},
        {std::string("num\0", 4),
         Value::Array{Value::Dict{{"conditions", Value::Dict{{"deviceModel", kDeviceModel}}}, {"value", "evil"}}}},
        {"zero", Value::Array{Value::Dict{{"conditions", Value::Dict{{std::string("deviceModel\0x", 13), kDeviceModel}}},
                                          {"value", "evil"}},
                              Value::Dict{{"conditions", Value::Dict{}}, {"value", std::string("a\0b", 3)}}}},
        {"flag", Value::Array{
            Value::Dict{{"conditions", Value::Dict{{"deviceModel", "Other"}}}, {"value", false}},
            Value::Dict{{"conditions", Value::Dict{{"deviceModel", kDeviceModel}}}, {"value", true}}}},
        {"any", Value::Array{Value::Dict{{"conditions", Value::Dict{}}, {"value", "on"}}}},
        {"two", Value::Array{Value::Dict{
            {"conditions", Value::Dict{{"deviceModel", kDeviceModel}, {"os", "Linux"}}}, {"value", 2.5}}}},
        {"other", Value::Array{Value::Dict{{"conditions", Value::Dict{{"deviceModel", "Other"}}}, {"value", "x"}}}},
        {"empty", Value::Array{}},
        // Wrong shapes: skipped, the rest still loaded.
        {"bad.list", "not a list"},
        {"bad.entry", Value::Array{Value::Dict{{"value", "x"}}, 5,
                                   Value::Dict{{"conditions", Value::Dict{{"os", Value::Array{}}}}, {"value", "x"}},
                                   Value::Dict{{"conditions", Value::Dict{}}, {"value", Value::Dict{}}}}}}}});

    EXPECT_FALSE(ch.localFeatureSetWithDic(features)) << "always false";
    struct Case {
        const char* key;
        std::optional<std::string> value;
    };
    const std::vector<Case> expected{{"num", "1"},          {"flag", "True"},        {"any", "on"},
                                     {"two", "2.5"},        {"other", std::nullopt}, {"empty", std::nullopt},
                                     {"bad.list", std::nullopt}, {"bad.entry", std::nullopt}, {"zero", std::nullopt}};
    for (const Case& c : expected)
        EXPECT_EQ(c.value, ch.localGet(c.key)) << c.key;

    ASSERT_TRUE(ch.clear());
    EXPECT_EQ(std::optional<std::string>("1"), ch.localGet("num")) << "local entries outlive a clear";

    // Another device answers its own entries.
    ConfigChannelAdapter::setDeviceParamsProvider([] { return Value::Dict{{"deviceModel", "Other"}}; });
    EXPECT_EQ(std::optional<std::string>("False"), ch.localGet("flag"));
    EXPECT_EQ(std::optional<std::string>("x"), ch.localGet("other"));

    // Maps without "features" load nothing; the count argument is not trusted.
    EXPECT_FALSE(ch.localFeatureSetWithDic(Value(Value::Dict{{"feature", Value::Dict{}}})));
    EXPECT_FALSE(ch.localFeatureSetWithDic(Value("text")));
    EXPECT_TRUE(ch.localSet("counted", {}, 5, "v"));
    EXPECT_EQ(std::optional<std::string>("v"), ch.localGet("counted"));
    EXPECT_FALSE(ch.localSet("", {}, 0, "v"));
}

TEST_F(Channel, LocalClearEmptiesTheLocalEntriesOnly) {
    ASSERT_TRUE(ch.localSet("l.any", {}, 0, "on"));
    ASSERT_TRUE(ch.set("n.switch", "1"));
    EXPECT_TRUE(ch.localClear());
    EXPECT_EQ(std::nullopt, ch.localGet("l.any"));
    EXPECT_EQ(std::optional<std::string>("True"), ch.get("n.switch"));
    ASSERT_TRUE(ch.localSet("l.any", {}, 0, "again"));
    EXPECT_EQ(std::optional<std::string>("again"), ch.localGet("l.any"));
}

TEST_F(Channel, NetworkMapIsSavedAndRestoredThroughTheDefaults) {
    ch.restoreNetFeature();  // nothing stored: nothing set
    EXPECT_EQ(std::nullopt, ch.get("cascade.enable"));

    ch.saveNetFeatureWithDic(Value::Dict{{"cascade.enable", "1"}, {"zbp.login.enable", "0"}});
    EXPECT_EQ((Value::Dict{{"cascade.enable", "1"}, {"zbp.login.enable", "0"}}),
              zmplatform::UserDefaults::standard().dictionary("kNetFeatureConfigDic"));
    ch.restoreNetFeature();
    EXPECT_EQ(std::optional<std::string>("True"), ch.get("cascade.enable"));
    EXPECT_EQ(std::optional<std::string>("False"), ch.get("zbp.login.enable"));

    // A stored value that is not a map sets nothing.
    ch.clear();
    zmplatform::UserDefaults::standard().set("kNetFeatureConfigDic", "cascade.enable");
    ch.restoreNetFeature();
    EXPECT_EQ(std::nullopt, ch.get("cascade.enable"));
}

// A login's map holding entries the defaults file cannot hold (texts that are not UTF-8, numbers
// that are not finite) must not leave the map of the login before it in place, to be applied
// after a meeting joined without an account.
TEST_F(Channel, AMapWithEntriesTheDefaultsCannotHoldReplacesTheLastLoginsMap) {
    ch.saveNetFeatureWithDic(Value::Dict{{"cascade.enable", "1"}, {"zbp.login.enable", "1"}});
    struct Case {
        const char* name;
        Value::Dict map;
    };
    const std::vector<Case> cases{
        {"value not UTF-8", Value::Dict{{"cascade.enable", "0"}, {"zbp.login.enable", "\xff\xfe"}}},
        {"key not UTF-8", Value::Dict{{"cascade.enable", "0"}, {"\xc3(", "1"}}},
        {"not a finite number", Value::Dict{{"cascade.enable", "0"}, {"zbp.ss.enable", std::nan("")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ch.saveNetFeatureWithDic(Value::Dict{{"cascade.enable", "1"}, {"zbp.login.enable", "1"}});
        ch.saveNetFeatureWithDic(c.map);
        EXPECT_EQ((Value::Dict{{"cascade.enable", "0"}}),
                  zmplatform::UserDefaults::standard().dictionary(ConfigChannelAdapter::kNetFeatureConfigDicKey));
        ch.clear();
        ch.restoreNetFeature();
        EXPECT_EQ(std::optional<std::string>("False"), ch.get("cascade.enable"));
        EXPECT_EQ(std::nullopt, ch.get("zbp.login.enable"));
    }
}

TEST_F(Channel, WithoutACentreEverythingAnswersFalseOrNoneAndARestartAnswersAgain) {
    ConfDataContainerAdaptor::getInstance().releaseDataContainer();
    EXPECT_FALSE(ch.set("a", "1"));
    EXPECT_FALSE(ch.setConfigDic(Value(Value::Dict{{"a", "1"}})));
    EXPECT_EQ(std::nullopt, ch.get("a"));
    EXPECT_FALSE(ch.localSet("l", {}, 0, "v"));
    EXPECT_EQ(std::nullopt, ch.localGet("l"));
    EXPECT_FALSE(ch.clear());
    EXPECT_FALSE(ch.SetPropInquiryInterface());
    EXPECT_FALSE(ch.localClear());

    // The centre of the next start asks this adapter's inquiry too.
    ASSERT_TRUE(ConfDataContainerAdaptor::getInstance().initDataContainer());
    FeatureConfigCondition model;
    model.property = "deviceModel";
    model.value = kDeviceModel;
    ASSERT_TRUE(ch.localSet("after.restart", {model}, 1, "yes"));
    EXPECT_EQ(std::optional<std::string>("yes"), ch.localGet("after.restart"));
}

TEST_F(Channel, ReadsOnSeveralThreadsMeetLoadsAndANewDevice) {
    const Value features(Value::Dict{{"features", Value::Dict{{"shared", Value::Array{
        Value::Dict{{"conditions", Value::Dict{{"deviceModel", kDeviceModel}}}, {"value", "mine"}},
        Value::Dict{{"conditions", Value::Dict{{"deviceModel", "Other"}}}, {"value", "other"}}}}}}});
    ch.localFeatureSetWithDic(features);
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::optional<std::string> v = ch.localGet("shared");
                if (v != std::optional<std::string>("mine") && v != std::optional<std::string>("other")) ++odd;
                std::optional<std::string> n = ch.get("cascade.enable");
                if (n && *n != "True" && *n != "False") ++odd;
            }
        });
    std::thread device([&] {
        for (int i = 0; i < 200; ++i)
            ConfigChannelAdapter::setDeviceParamsProvider(
                i % 2 ? ConfigChannelAdapter::DeviceParamsProvider(&TestDevice)
                      : [] { return Value::Dict{{"deviceModel", "Other"}}; });
        ConfigChannelAdapter::setDeviceParamsProvider(&TestDevice);
    });
    for (int i = 0; i < 200; ++i) {
        ch.setConfigDic(Value(Value::Dict{{"cascade.enable", i % 2 ? "1" : "0"}}));
        ch.localFeatureSetWithDic(features);
    }
    device.join();
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, odd.load());
    EXPECT_EQ(std::optional<std::string>("mine"), ch.localGet("shared"));
    EXPECT_EQ(std::optional<std::string>("True"), ch.get("cascade.enable"));
}

// ---- the property inquiry ----

TEST(PropertyInquiry, AnswersTheDeviceParametersAndEmptyForOtherNames) {
    ConfigChannelAdapter::setDeviceParamsProvider([] {
        return Value::Dict{{"deviceModel", "Phone9,1"}, {"osVersion", 17}, {"brand", Value::Array{}}};
    });
    IGetClientPropertyAdaptor inquiry;
    struct Case {
        const char* name;
        std::string answer;
    };
    for (const Case& c : {Case{"deviceModel", "Phone9,1"}, Case{"osVersion", "17"}, Case{"brand", ""},
                          Case{"colour", ""}, Case{"", ""}}) {
        char buffer[512];
        std::memset(buffer, 'z', sizeof buffer);
        uint32_t length = sizeof buffer;
        EXPECT_EQ(1, inquiry.GetPropertyValue(c.name, buffer, &length)) << c.name;
        EXPECT_EQ(c.answer.size(), length) << c.name;
        EXPECT_EQ(c.answer, std::string(buffer)) << c.name;
    }
    uint32_t length = 5;
    EXPECT_EQ(1, inquiry.GetPropertyValue(nullptr, nullptr, &length));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(1, inquiry.GetPropertyValue("deviceModel", nullptr, nullptr));
    ConfigChannelAdapter::setDeviceParamsProvider(nullptr);
}

TEST(PropertyInquiry, LongAnswersAreCutAtACharacterBoundaryWithinTheGivenLength) {
    // "aé€😀": 1, 2, 3 and 4 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    ConfigChannelAdapter::setDeviceParamsProvider([text] { return Value::Dict{{"deviceName", text}}; });
    IGetClientPropertyAdaptor inquiry;
    struct Case {
        uint32_t capacity;
        size_t kept;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 1}, Case{4, 3}, Case{6, 3}, Case{7, 6},
                          Case{10, 6}, Case{11, 10}, Case{64, 10}}) {
        std::vector<char> buffer(c.capacity + 8, 'z');
        uint32_t length = c.capacity;
        EXPECT_EQ(1, inquiry.GetPropertyValue("deviceName", buffer.data(), &length));
        EXPECT_EQ(c.kept, length) << c.capacity;
        if (c.capacity > 0) {
            EXPECT_EQ(text.substr(0, c.kept), std::string(buffer.data())) << c.capacity;
        }
        for (size_t i = c.capacity; i < buffer.size(); ++i)
            ASSERT_EQ('z', buffer[i]) << "written beyond the capacity " << c.capacity;
    }
    ConfigChannelAdapter::setDeviceParamsProvider(nullptr);
}

}  // namespace
