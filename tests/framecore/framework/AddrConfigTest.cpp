#include <gtest/gtest.h>

#include <string>

#include "framecore/framework/AddrConfig.h"

namespace {

class AddrConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_cfg = new CAddrConfig;
        m_cfg->NonDelegatingAddRef();
        m_device = IPList();  // the device's own addresses, nothing configured yet
    }
    void TearDown() override { m_cfg->NonDelegatingRelease(); }

    std::string IPList(uint32_t size = 8192) {
        std::string out(size, '\x7f');
        EXPECT_EQ(m_cfg->GetIPList(out.data(), size), S_OK);
        return out.c_str();
    }
    std::string AddrList() {
        char out[8192];
        EXPECT_EQ(m_cfg->GetAddrList(out, sizeof(out)), S_OK);
        return out;
    }
    // The configured part of the lists, behind the device's addresses.
    std::string Configured() {
        std::string all = IPList();
        EXPECT_EQ(all.substr(0, m_device.size()), m_device);
        return all.substr(m_device.size());
    }

    CAddrConfig* m_cfg = nullptr;
    std::string m_device;
};

TEST_F(AddrConfigTest, DeviceListIncludesLoopback) {
    EXPECT_NE(m_device.find("127.0.0.1;"), std::string::npos) << m_device;
}

TEST_F(AddrConfigTest, IPListModes) {
    struct Step {
        const char* list;
        int mode;
        HRESULT expected;
        const char* configured;
    };
    const Step steps[] = {
        {"10.0.0.1;word;host.example.com;", 1, S_OK, "10.0.0.1;host.example.com;"},
        {"10.0.0.1;word;host.example.com;", 1, S_OK, "10.0.0.1;host.example.com;"},  // nothing new
        {"word", 1, E_INVALIDARG, "10.0.0.1;host.example.com;"},                     // nothing acceptable
        {";;", 3, E_INVALIDARG, "10.0.0.1;host.example.com;"},
        {"a.b;a.b;10.1.1.1", 3, S_OK, "a.b;a.b;10.1.1.1;"},                         // duplicates kept
        {"a.b;word", 2, S_OK, "a.b;10.1.1.1;"},                                     // first equal one
        {"10.1.1.1", 7, E_INVALIDARG, "a.b;10.1.1.1;"},                             // unknown mode
        {"nothere.org", 2, S_OK, "a.b;10.1.1.1;"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.list) + " mode " + std::to_string(s.mode));
        EXPECT_EQ(m_cfg->SetIPList(s.list, s.mode), s.expected);
        EXPECT_EQ(Configured(), s.configured);
    }
    EXPECT_EQ(m_cfg->SetIPList(nullptr, 1), E_POINTER);
}

TEST_F(AddrConfigTest, AddrModesAndPorts) {
    EXPECT_EQ(m_cfg->SetAddr("media.example.com", 8080, 1), S_OK);
    EXPECT_EQ(m_cfg->SetAddr("10.0.0.9", 0, 1), S_OK);
    EXPECT_EQ(m_cfg->SetAddr("media.example.com", 9090, 1), S_OK);
    EXPECT_EQ(AddrList(), m_device + "media.example.com:9090;10.0.0.9;");
    EXPECT_EQ(Configured(), "media.example.com;10.0.0.9;");  // the plain list has no ports

    struct Bad {
        const char* address;
        int mode;
        HRESULT expected;
    };
    for (const Bad& b : {Bad{"", 1, E_INVALIDARG}, Bad{"word", 1, E_INVALIDARG}, Bad{"1.2.3.4", 0, E_INVALIDARG},
                         Bad{"1.2.3.4", 4, E_INVALIDARG}, Bad{nullptr, 1, E_POINTER}})
        EXPECT_EQ(m_cfg->SetAddr(b.address, 1, b.mode), b.expected);
    EXPECT_EQ(AddrList(), m_device + "media.example.com:9090;10.0.0.9;");

    EXPECT_EQ(m_cfg->SetAddr("absent.example.com", 0, 2), S_OK);
    EXPECT_EQ(m_cfg->SetAddr("10.0.0.9", 0, 2), S_OK);
    EXPECT_EQ(AddrList(), m_device + "media.example.com:9090;");
    EXPECT_EQ(m_cfg->SetAddr("relay.example.com", 443, 3), S_OK);
    EXPECT_EQ(AddrList(), m_device + "relay.example.com:443;");
}

TEST_F(AddrConfigTest, OutputIsBoundedBySize) {
    EXPECT_EQ(IPList(1), "");
    char c = 'x';
    EXPECT_EQ(m_cfg->GetIPList(&c, 0), E_INVALIDARG);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(m_cfg->GetIPList(nullptr, 10), E_POINTER);
    EXPECT_EQ(m_cfg->GetAddrList(nullptr, 10), E_POINTER);

    // An entry that does not fit is skipped; a later shorter one still is written.
    ASSERT_EQ(m_cfg->SetIPList("very-long-name.example.com;a.b", 1), S_OK);
    uint32_t size = static_cast<uint32_t>(m_device.size() + 4 + 1);  // room for "a.b;" and the terminator
    EXPECT_EQ(IPList(size), m_device + "a.b;");
    EXPECT_EQ(IPList(size - 1), m_device);
}

TEST_F(AddrConfigTest, AnswersBothInterfaces) {
    IIPConfig* ip = nullptr;
    IAddrConfig* addr = nullptr;
    ASSERT_EQ(m_cfg->QueryInterface(IID_IIPConfig, reinterpret_cast<void**>(&ip)), S_OK);
    ASSERT_EQ(ip->QueryInterface(IID_IAddrConfig, reinterpret_cast<void**>(&addr)), S_OK);
    EXPECT_NE(static_cast<void*>(ip), static_cast<void*>(addr));
    EXPECT_EQ(addr->SetAddr("x.y", 1, 1), S_OK);
    char out[4096];
    ASSERT_EQ(ip->GetIPList(out, sizeof(out)), S_OK);
    EXPECT_EQ(std::string(out), m_device + "x.y;");
    addr->Release();
    ip->Release();
}

TEST(FileUpdateMonitorTest, AcceptsRegistrationsAndReportsNothing) {
    struct Listener : IFileUpdateNotify {
        void OnFileUpdate(const char*) override { ++calls; }
        int calls = 0;
    } listener;
    CFileUpdateMonitor monitor;
    monitor.Start("/tmp");
    monitor.AddFile("LogConfig.xml", &listener);
    monitor.AddFile(nullptr, nullptr);
    EXPECT_TRUE(monitor.StartThread());
    monitor.StopThread();
    monitor.Stop();
    EXPECT_EQ(listener.calls, 0);
}

}  // namespace
