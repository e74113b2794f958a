#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "framecore/framework/UserDataChecker.h"
#include "tests/support/TestSupport.h"

namespace {

struct FakeChecker : IUserDataChecker {
    int GetDeviceParam(DeviceParam*) override { return 11; }
    int GetCpuParam(CpuParam*) override { return 12; }
    int GetMemoryParam(MemoryParam* p) override {
        if (p) p->qwTotalBytes = 4096;
        return 13;
    }
    int GetDisplayCardParam(DisplayCardParam*) override { return 14; }
    int GetOSParam(OsParam*) override { return 15; }
};

TEST(UserDataCheckerAgentTest, PlaceholdersWithoutProviderAndForwardingWithOne) {
    CUserDataCheckerAgent agent;
    agent.NonDelegatingAddRef();
    EXPECT_FALSE(agent.IsCheckerExist());

    OsParam os;
    std::memset(&os, 'x', sizeof(os));
    EXPECT_EQ(agent.GetOSParam(&os), 0);
    EXPECT_STREQ(os.szSystemName, "N/A");
    EXPECT_STREQ(os.szMachine, "N/A");
    EXPECT_STREQ(os.szRelease, "N/A");
    EXPECT_EQ(os.szVersion[0], 'x');  // only the three named fields

    MemoryParam mem{123, 456};
    EXPECT_EQ(agent.GetMemoryParam(&mem), 0);
    EXPECT_EQ(mem.qwTotalBytes, 0u);

    DisplayCardParam card;
    EXPECT_EQ(agent.GetDisplayCardParam(&card), 0);
    EXPECT_STREQ(card.szVendorId, "N/A");
    EXPECT_STREQ(card.szDeviceId, "N/A");
    EXPECT_STREQ(card.szDriver, "N/A");
    DeviceParam dev;
    CpuParam cpu;
    EXPECT_EQ(agent.GetDeviceParam(&dev), 0);
    EXPECT_STREQ(dev.szDeviceName, "N/A");
    EXPECT_EQ(agent.GetCpuParam(&cpu), 0);
    EXPECT_STREQ(cpu.szModelName, "N/A");

    // Null records: 0 and nothing written.
    EXPECT_EQ(agent.GetDeviceParam(nullptr), 0);
    EXPECT_EQ(agent.GetCpuParam(nullptr), 0);
    EXPECT_EQ(agent.GetMemoryParam(nullptr), 0);
    EXPECT_EQ(agent.GetDisplayCardParam(nullptr), 0);
    EXPECT_EQ(agent.GetOSParam(nullptr), 0);

    FakeChecker fake;
    agent.SetUserDataChecker(&fake);
    EXPECT_TRUE(agent.IsCheckerExist());
    EXPECT_EQ(agent.GetDeviceParam(&dev), 11);
    EXPECT_EQ(agent.GetCpuParam(&cpu), 12);
    EXPECT_EQ(agent.GetMemoryParam(&mem), 13);
    EXPECT_EQ(mem.qwTotalBytes, 4096u);
    EXPECT_EQ(agent.GetDisplayCardParam(&card), 14);
    EXPECT_EQ(agent.GetOSParam(&os), 15);
    agent.SetUserDataChecker(nullptr);
    EXPECT_FALSE(agent.IsCheckerExist());

    IUserDataCheckerAgent* itf = nullptr;
    EXPECT_EQ(agent.NonDelegatingQueryInterface(IID_IUserDataCheckerAgent, nullptr), E_POINTER);
    ASSERT_EQ(agent.NonDelegatingQueryInterface(IID_IUserDataCheckerAgent, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf->Release(), 1u);
}

TEST(LinuxUserDataCheckerTest, ReadsProcSysUnameAndSysconf) {
    zmtest::TempDir dir;
    dir.WriteFile("proc/cpuinfo",
                  "processor\t: 0\nvendor_id\t: TestVendor\nmodel name\t: Test CPU @ 2.40GHz\ncpu MHz\t\t: 2400.125\n"
                  "\nprocessor\t: 1\nmodel name\t: Test CPU @ 2.40GHz\n");
    dir.WriteFile("proc/meminfo", "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    8000000 kB\n");
    dir.WriteFile("sys/class/drm/card0-HDMI-A-1/status", "connected\n");
    dir.WriteFile("sys/class/drm/card0/device/vendor", "0x8086\n");
    dir.WriteFile("sys/class/drm/card0/device/device", "0x46a6\n");
    std::filesystem::create_directories(dir.path() / "sys/bus/pci/drivers/i915");
    std::filesystem::create_directory_symlink(dir.path() / "sys/bus/pci/drivers/i915",
                                              dir.path() / "sys/class/drm/card0/device/driver");

    CLinuxUserDataChecker checker((dir.str() + "/proc").c_str(), (dir.str() + "/sys").c_str());
    utsname u{};
    ASSERT_EQ(uname(&u), 0);

    CpuParam cpu{};
    ASSERT_EQ(checker.GetCpuParam(&cpu), 0);
    EXPECT_STREQ(cpu.szModelName, "Test CPU @ 2.40GHz");
    EXPECT_STREQ(cpu.szArchitecture, u.machine);
    EXPECT_EQ(cpu.dwFrequencyMHz, 2400u);
    EXPECT_EQ(cpu.dwLogicalCores, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));

    MemoryParam mem{};
    ASSERT_EQ(checker.GetMemoryParam(&mem), 0);
    EXPECT_GT(mem.qwTotalBytes, 0u);
    EXPECT_EQ(mem.qwAvailableBytes, 8000000ull * 1024);

    DisplayCardParam card{};
    ASSERT_EQ(checker.GetDisplayCardParam(&card), 0);
    EXPECT_STREQ(card.szVendorId, "0x8086");
    EXPECT_STREQ(card.szDeviceId, "0x46a6");
    EXPECT_STREQ(card.szDriver, "i915");

    OsParam os{};
    ASSERT_EQ(checker.GetOSParam(&os), 0);
    EXPECT_STREQ(os.szSystemName, "Linux");
    EXPECT_EQ(std::string(os.szRelease), std::string(u.release).substr(0, sizeof(os.szRelease) - 1));
    DeviceParam dev{};
    ASSERT_EQ(checker.GetDeviceParam(&dev), 0);
    EXPECT_EQ(std::string(dev.szDeviceName), std::string(u.nodename).substr(0, sizeof(dev.szDeviceName) - 1));

    EXPECT_EQ(checker.GetCpuParam(nullptr), -1);
    EXPECT_EQ(checker.GetMemoryParam(nullptr), -1);
    EXPECT_EQ(checker.GetDisplayCardParam(nullptr), -1);
    EXPECT_EQ(checker.GetOSParam(nullptr), -1);
    EXPECT_EQ(checker.GetDeviceParam(nullptr), -1);
}

TEST(LinuxUserDataCheckerTest, MissingSourcesBecomePlaceholders) {
    zmtest::TempDir dir;
    CLinuxUserDataChecker checker((dir.str() + "/none").c_str(), (dir.str() + "/none").c_str());
    CpuParam cpu{};
    ASSERT_EQ(checker.GetCpuParam(&cpu), 0);
    EXPECT_STREQ(cpu.szModelName, "N/A");
    EXPECT_EQ(cpu.dwFrequencyMHz, 0u);
    MemoryParam mem{};
    ASSERT_EQ(checker.GetMemoryParam(&mem), 0);
    EXPECT_EQ(mem.qwAvailableBytes, 0u);
    DisplayCardParam card{};
    ASSERT_EQ(checker.GetDisplayCardParam(&card), 0);
    EXPECT_STREQ(card.szVendorId, "N/A");
    EXPECT_STREQ(card.szDriver, "N/A");
}

}  // namespace
