// The device identifier and the client-data record.
#include "AnalyticsFixture.h"

#include <sys/stat.h>

#include "platform/foundation/KeyedArchive.h"

#include <thread>

namespace analyticstest {
namespace {

using analytics::CommonUtil;
using zmplatform::Keychain;

TEST_F(AnalyticsTest, IdentifierMadeFromTheAdvertisingIdOutlivesItsChange) {
    EXPECT_EQ(CommonUtil::getQPLUDID(), kAdId);
    EXPECT_EQ(Keychain::shared().copyGenericPassword("QPLAgent", "QPLAgentUDID").value_or(""), kAdId);
    zmplatform::AdvertisingIdentifier::shared().set("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(QPLAgent::getQPLUDID(), kAdId);
    // Lower-case digits are written upper-case, and the zero identifier is taken as it is.
    Keychain::shared().usePath(dir.str() + "/second");
    zmplatform::AdvertisingIdentifier::shared().set("abcdef00-0000-0000-0000-000000000000");
    EXPECT_EQ(CommonUtil::getQPLUDID(), "ABCDEF00-0000-0000-0000-000000000000");
    Keychain::shared().usePath(dir.str() + "/third");
    zmplatform::AdvertisingIdentifier::shared().reset();
    EXPECT_EQ(CommonUtil::getQPLUDID(), "00000000-0000-0000-0000-000000000000");
}

TEST_F(AnalyticsTest, EmptyAdvertisingIdFallsBackToAStableMachineIdentifier) {
    zmplatform::AdvertisingIdentifier::shared().set("");
    std::string id = CommonUtil::getQPLUDID();
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(CommonUtil::getQPLUDID(), id);
    EXPECT_EQ(Keychain::shared().copyGenericPassword("QPLAgent", "QPLAgentUDID").value_or(""), id);
}

TEST_F(AnalyticsTest, KeychainFileOthersMayReadIsRefusedAndTheIdentifierRecomputed) {
    std::string path = dir.str() + "/keychain";
    ASSERT_EQ(Keychain::shared().addGenericPassword("QPLAgent", "QPLAgentUDID", "PLANTED"), Keychain::Status::Success);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    Keychain::shared().usePath(path);  // read afresh
    EXPECT_EQ(CommonUtil::getQPLUDID(), kAdId);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AnalyticsTest, ConcurrentFirstCallsAgreeOnOneIdentifier) {
    zmplatform::AdvertisingIdentifier::shared().set("");
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&ids, i] { ids[i] = CommonUtil::getQPLUDID(); });
    for (auto& t : threads) t.join();
    for (const std::string& id : ids) EXPECT_EQ(id, ids[0]);
}

TEST_F(AnalyticsTest, ClientDataDescribesTheDevice) {
    auto& info = zmplatform::PlatformInfo::shared();
    info.setNativeBounds({0, 0, 1125, 2436});
    info.setSystemVersion("16.1");
    info.setMachineModel("iPhone10,3");
    defaults.set("AppleLanguages", Value(Value::Array{Value("zh-Hans-CN"), Value("en")}));
    analytics::ClientData d = CommonUtil::getDeviceInfo("6.2.0");
    EXPECT_EQ(d.platform, "iOS");
    EXPECT_EQ(d.resolution, "1125x2436");
    EXPECT_EQ(d.os_version, "16.1");
    EXPECT_EQ(d.modulename, "iPhone10,3");
    EXPECT_EQ(d.devicename, zmplatform::HostFacts::shared().snapshot().machine);
    EXPECT_EQ(d.language, "zh-Hans-CN");
    EXPECT_EQ(d.longitude, "unknow");
    EXPECT_EQ(d.latitude, "unknow");
    EXPECT_EQ(d.userid.value_or("?"), "");
    EXPECT_EQ(d.mccmnc.value_or("?"), "");
    EXPECT_EQ(d.version, "6.2.0");
    EXPECT_EQ(d.time, "2026-03-14 12:00:00");
    EXPECT_EQ(d.deviceId, kAdId);

    QPLAgent::bindUserIdentifier("u-9");
    EXPECT_EQ(CommonUtil::getDeviceInfo("v").userid.value_or(""), "u-9");
    // A stored position.
    defaults.set(analytics::kLocationKey,
                 zmplatform::KeyedArchiver::archive(Value(Value::Dict{{"qpl_latitude", "31.2"}, {"qpl_longitude", "121.5"}})));
    d = CommonUtil::getDeviceInfo("v");
    EXPECT_EQ(d.latitude, "31.2");
    EXPECT_EQ(d.longitude, "121.5");
}

TEST_F(AnalyticsTest, NetworkAndCarrierTexts) {
    using zmplatform::DeviceNetworkInterface;
    struct NetCase {
        const char* name;
        std::optional<std::vector<DeviceNetworkInterface>> interfaces;
        const char* network;
    } nets[] = {
        {"Wi-Fi with an address", std::vector<DeviceNetworkInterface>{{"lo", "127.0.0.1", true, true}, {"en0", "192.168.1.4", false, true}}, "WIFI"},
        {"cellular only", std::vector<DeviceNetworkInterface>{{"pdp_ip0", "10.1.2.3", false, true}}, "2G/3G/4G"},
        {"en0 without IPv4", std::vector<DeviceNetworkInterface>{{"en0", "", false, true}}, "2G/3G/4G"},
        {"en0 as loopback", std::vector<DeviceNetworkInterface>{{"en0", "127.0.0.1", true, true}}, "2G/3G/4G"},
        {"list unreadable", std::nullopt, "2G/3G/4G"},
    };
    for (const NetCase& c : nets) {
        SCOPED_TRACE(c.name);
        zmplatform::NetworkInterfaces::shared().set(c.interfaces);
        EXPECT_EQ(CommonUtil::getDeviceInfo("v").network, c.network);
    }
    struct SimCase {
        std::optional<zmplatform::Carrier> carrier;
        const char* mccmnc;
    } sims[] = {
        {std::nullopt, ""},
        {zmplatform::Carrier{"460", "01", "Unicom"}, "46001"},
        {zmplatform::Carrier{"460", std::nullopt, ""}, "460"},
        {zmplatform::Carrier{std::nullopt, std::nullopt, ""}, ""},
    };
    for (const SimCase& c : sims) {
        zmplatform::CarrierInfo::shared().setSim(c.carrier);
        EXPECT_EQ(CommonUtil::getDeviceInfo("v").mccmnc.value_or("?"), c.mccmnc);
    }
}

TEST_F(AnalyticsTest, ClientDataCycleStoresWhatCannotBeSent) {
    Start(0);
    collector.QueueReply("/client", Flag(-1));
    agent().becomeActive();
    ASSERT_TRUE(Drain());
    ASSERT_EQ(collector.Count("/client"), 1u);
    Value body = ContentOf(collector.RequestsTo("/client")[0]);
    EXPECT_EQ(body["appkey"].asText(), "key-1");
    EXPECT_EQ(body["longitude"].asText(), "unknow");
    // Stored, then carried by the batch of the same cycle (answered 0 here: kept).
    EXPECT_EQ(collector.Count("/"), 1u);
    EXPECT_EQ(StoredLists::read(analytics::kClientDataArrayKey).size(), 1u);
}

}  // namespace
}  // namespace analyticstest
