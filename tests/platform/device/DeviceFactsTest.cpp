#include <gtest/gtest.h>

#include "platform/device/DeviceFacts.h"

using namespace zmplatform;

TEST(HostFacts, ReadsTheSystemAndParsesProcTexts) {
    HostSnapshot facts = HostFacts::shared().snapshot();
    EXPECT_EQ(facts.sysname, "Linux");
    EXPECT_FALSE(facts.machine.empty());
    EXPECT_GT(facts.cpuCount, 0);
    EXPECT_GT(facts.memoryBytes, 0u);

    struct Case {
        const char* text;
        uint64_t bytes;
    } cases[] = {
        {"MemTotal:       16318412 kB\nMemFree: 1 kB\n", 16318412ull * 1024},
        {"MemFree: 1 kB\n", 0},
        {"MemTotal: lots kB\n", 0},
        {"MemTotal: 12 MB\n", 0},
        {"MemTotal: 99999999999999999999 kB\n", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostFacts::MemTotalFromMeminfo(c.text), c.bytes) << c.text;
    EXPECT_EQ(HostFacts::ModelNameFromCpuinfo("processor\t: 0\nmodel name\t: Some CPU @ 2GHz \n"), "Some CPU @ 2GHz");
    EXPECT_EQ(HostFacts::ModelNameFromCpuinfo("processor\t: 0\n"), "");
}

TEST(NetworkInterfaces, ListsLoopbackAndTakesASetList) {
    auto list = NetworkInterfaces::shared().list();
    ASSERT_TRUE(list);
    bool sawLoopback = false;
    for (const auto& i : *list)
        if (i.loopback && i.ipv4 == "127.0.0.1") sawLoopback = true;
    EXPECT_TRUE(sawLoopback);
    NetworkInterfaces::shared().set(std::nullopt);
    EXPECT_FALSE(NetworkInterfaces::shared().list());
    NetworkInterfaces::shared().reset();
    EXPECT_TRUE(NetworkInterfaces::shared().list());
}

TEST(DeviceStandIns, NoSimAndNoLocationUnlessSet) {
    EXPECT_FALSE(CarrierInfo::shared().subscriberCellularProvider());
    auto& location = LocationSource::shared();
    EXPECT_EQ(location.authorization(), LocationSource::Authorization::NotDetermined);
    location.setPosition(Position{1, 2});
    EXPECT_FALSE(location.position());  // a position is not given before the user allows it
    location.setAuthorization(LocationSource::Authorization::Authorized);
    ASSERT_TRUE(location.position());
    EXPECT_EQ(location.position()->longitude, 2);
    location.reset();
    EXPECT_FALSE(location.position());
}
