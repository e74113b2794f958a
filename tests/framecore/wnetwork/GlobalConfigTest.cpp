// Socket-layer settings: pools, stored proxy, proxy test, broken-pipe handling.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "framecore/wnetwork/GlobalConfig.h"
#include "framecore/wnetwork/WNetLog.h"
#include "framecore/wnetwork/ProxyChannel.h"
#include "framecore/wnetwork/WNetwork.h"
#include "framecore/wnetwork/WNetworkDef.h"
#include "peers/proxy/FakeProxy.h"
#include "support/CaptureLogMgr.h"
#include "support/TestSupport.h"

using namespace WNET_NETWORK;
using namespace zmtest;

namespace {

class GlobalConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u); }
    void TearDown() override { CGlobalConfig::Release(); }
};

WNET_PROXY MakeProxy(uint32_t type, const char* host, uint16_t port, const char* user = "", const char* pw = "") {
    WNET_PROXY p{};
    p.nType = type;
    std::strncpy(p.szHost, host, sizeof(p.szHost) - 1);
    p.nPort = port;
    std::strncpy(p.szUser, user, sizeof(p.szUser) - 1);
    std::strncpy(p.szPassword, pw, sizeof(p.szPassword) - 1);
    return p;
}

using CaptureLog = zmtest::CaptureLogMgr;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l == text) return true;
    return false;
}

TEST(GlobalConfigLog, LinesGoToTheBoundLoggerUntilRelease) {
    CaptureLog log;
    CGlobalConfig::SetLogLevel(ZbMeeting::ZBLOG_WARNING);
    CGlobalConfig::SetLogInfo(&log, CaptureLog::kLoggerId);
    ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
    EXPECT_TRUE(Contains(log.Lines(), "CGlobalConfig::Initialized memory allocator.\n"));
    EXPECT_TRUE(Contains(log.Lines(), "CGlobalConfig::Initialized net event allocator.\n"));
    EXPECT_TRUE(Contains(log.Lines(), "CGlobalConfig::Started timer manager.\n"));

    WBASE_NOTIFY refused{};
    refused.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    refused.pCallback = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 0; };
    log.Clear();
    EXPECT_FALSE(WNET_Notify(300, WNET_EVENT_TCP_CLOSED, &refused));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("WNET_Notify:Failed to notify event,eventtype = 4101,sock = 300,error = ", 0), 0u)
        << log.Lines()[0];

    // The logger's own level filters: a trace line is not written at warning level.
    log.level = ZbMeeting::ZBLOG_WARNING;
    EXPECT_FALSE(WNET_Notify(300, WNET_EVENT_TCP_CLOSED, &refused));
    EXPECT_EQ(log.Lines().size(), 1u);
    log.level = ZbMeeting::ZBLOG_TRACE;

    CGlobalConfig::Release();
    EXPECT_TRUE(Contains(log.Lines(), "CGlobalConfig::Cleared memory allocator.\n"));
    EXPECT_TRUE(Contains(log.Lines(), "CGlobalConfig::Stoped timer manager.\n"));
    EXPECT_TRUE(Contains(log.Lines(), "CGlobalConfig::Cleared net event allocator.\n"));
    size_t before = log.Lines().size();
    EXPECT_FALSE(WNET_Notify(300, WNET_EVENT_TCP_CLOSED, &refused));
    EXPECT_EQ(log.Lines().size(), before) << "nothing of the layer logs after Release";
    EXPECT_EQ(g_nw_log_level, int32_t(ZbMeeting::ZBLOG_WARNING));
}

TEST(GlobalConfigLog, LibraryReleaseLogsEveryManagerItStopsInOrder) {
    CaptureLog log;
    CGlobalConfig::SetLogInfo(&log, CaptureLog::kLoggerId);
    ASSERT_EQ(WNET_Init(true, true, 8, 8, nullptr), uint32_t(WNET_OK));
    log.Clear();
    ASSERT_EQ(WNET_Release(), uint32_t(WNET_OK));
    const std::vector<std::string> expected = {
        "WNET_Release::Stoped listen manager.\n", "WNET_Release::Stoped tcp manager.\n",
        "WNET_Release::Stoped udp manager.\n",    "WNET_Release::Stoped ping manager.\n",
        "WNET_Release::Released success.\n",
    };
    std::vector<std::string> got;
    for (const auto& l : log.Lines())
        if (l.rfind("WNET_Release::", 0) == 0) got.push_back(l);
    EXPECT_EQ(got, expected);
}

TEST_F(GlobalConfigTest, InitTwiceKeepsTheSamePoolsAndReleaseDropsThem) {
    auto* mem = CGlobalConfig::m_pMemoryAllocator;
    auto* events = CGlobalConfig::m_pEventAllocator;
    auto* timers = CGlobalConfig::m_pTimerManager;
    ASSERT_NE(mem, nullptr);
    ASSERT_NE(events, nullptr);
    ASSERT_NE(timers, nullptr);
    EXPECT_EQ(CGlobalConfig::Init(false, L"ignored"), 0u);
    EXPECT_EQ(CGlobalConfig::m_pMemoryAllocator, mem);
    EXPECT_EQ(CGlobalConfig::m_pEventAllocator, events);
    EXPECT_EQ(CGlobalConfig::m_pTimerManager, timers);
    EXPECT_EQ(mem->GetMaxSize(), 131072u);
    // One level of 10 s, running: the managers' timers can be added.
    EXPECT_EQ(timers->GetLevelCount(), 1u);
    EXPECT_EQ(timers->GetLevelPeriod(0), 10000u);
    uint32_t id = timers->AddTimer([](uint32_t, uint64_t) { return 0; }, 0, 30000);
    EXPECT_NE(id, 0u);
    timers->RemoveTimer(id);

    EXPECT_EQ(CGlobalConfig::Release(), 0u);
    EXPECT_EQ(CGlobalConfig::m_pMemoryAllocator, nullptr);
    EXPECT_EQ(CGlobalConfig::m_pEventAllocator, nullptr);
    EXPECT_EQ(CGlobalConfig::m_pTimerManager, nullptr);
    EXPECT_EQ(CGlobalConfig::AllocEvent(), nullptr);
    EXPECT_EQ(CGlobalConfig::Release(), 0u);  // nothing left to release
}

TEST_F(GlobalConfigTest, TheApplicationsBrokenPipeHandlerIsNeverTouched) {
    // Every write of the layer passes MSG_NOSIGNAL: the process-wide disposition stays the
    // application's, also when it installs a handler while the layer is running.
    CGlobalConfig::Release();
    static std::atomic<int> raised{0};
    struct sigaction mine {}, later {}, seen {}, before {};
    mine.sa_handler = [](int) { ++raised; };
    sigemptyset(&mine.sa_mask);
    later.sa_handler = [](int) { raised += 100; };
    sigemptyset(&later.sa_mask);
    sigaction(SIGPIPE, &mine, &before);

    ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
    sigaction(SIGPIPE, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, mine.sa_handler);
    sigaction(SIGPIPE, &later, nullptr);
    CGlobalConfig::Release();
    sigaction(SIGPIPE, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, later.sa_handler) << "Release must not put back what it found at Init";

    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ(raised.load(), 0);
    ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
}

TEST_F(GlobalConfigTest, EventsComeZeroedAndGiveTheirBufferBack) {
    WNET_EVENT* ev = CGlobalConfig::AllocEvent();
    ASSERT_NE(ev, nullptr);
    std::memset(ev, 0x5A, sizeof(WNET_EVENT));
    ev->pBuffer = CGlobalConfig::m_pMemoryAllocator->Alloc(1000);
    ASSERT_NE(ev->pBuffer, nullptr);
    WBASELIB::WBuffer* buf = ev->pBuffer;
    CGlobalConfig::FreeEvent(ev);
    CGlobalConfig::FreeEvent(nullptr);

    // The buffer is back at the head of its class, the record back in the pool.
    EXPECT_EQ(CGlobalConfig::m_pMemoryAllocator->Alloc(1000), buf);
    buf->Release();
    uint32_t made = CGlobalConfig::m_pEventAllocator->GetTotal();
    WNET_EVENT* again[10];
    for (auto& e : again) {
        e = CGlobalConfig::AllocEvent();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->nEventType, 0u);
        EXPECT_EQ(e->pBuffer, nullptr);
        EXPECT_EQ(e->pData, nullptr);
        EXPECT_EQ(e->nUserData, 0u);
    }
    EXPECT_EQ(CGlobalConfig::m_pEventAllocator->GetTotal(), made) << "a batch of 10 serves ten events";
    for (auto* e : again) CGlobalConfig::FreeEvent(e);
}

TEST_F(GlobalConfigTest, StoredProxy) {
    WNET_PROXY got;
    std::memset(&got, 0x11, sizeof(got));
    ASSERT_EQ(CGlobalConfig::GetProxy(&got), 0u);
    EXPECT_EQ(got.nType, uint32_t(WNET_PROXY_NONE));
    EXPECT_STREQ(got.szHost, "");
    EXPECT_EQ(got.nPort, 0);
    EXPECT_EQ(CGlobalConfig::GetProxy(nullptr), uint32_t(WNET_ERR_INVALID_PARAM));

    WNET_PROXY s5 = MakeProxy(WNET_PROXY_SOCKS5, "10.1.2.3", 1080, "me", "pw");
    CGlobalConfig::SetProxy(&s5);
    CGlobalConfig::SetProxy(nullptr);
    ASSERT_EQ(CGlobalConfig::GetProxy(&got), 0u);
    EXPECT_EQ(got.nType, uint32_t(WNET_PROXY_NONE));
    EXPECT_STREQ(got.szHost, "10.1.2.3");
    EXPECT_EQ(got.nPort, 1080);
    EXPECT_STREQ(got.szUser, "me");
    EXPECT_STREQ(got.szPassword, "pw");

    // Unterminated texts are cut inside their fields.
    WNET_PROXY raw;
    std::memset(&raw, 'A', sizeof(raw));
    raw.nType = WNET_PROXY_HTTP;
    CGlobalConfig::SetProxy(&raw);
    ASSERT_EQ(CGlobalConfig::GetProxy(&got), 0u);
    EXPECT_EQ(std::strlen(got.szHost), sizeof(got.szHost) - 1);
    EXPECT_EQ(std::strlen(got.szUser), sizeof(got.szUser) - 1);
    EXPECT_EQ(std::strlen(got.szPassword), sizeof(got.szPassword) - 1);

    // Release forgets the proxy.
    CGlobalConfig::Release();
    ASSERT_EQ(CGlobalConfig::Init(true, nullptr), 0u);
    ASSERT_EQ(CGlobalConfig::GetProxy(&got), 0u);
    EXPECT_EQ(got.nType, uint32_t(WNET_PROXY_NONE));
    EXPECT_STREQ(got.szHost, "");
}

TEST_F(GlobalConfigTest, TestProxyBuildsAndClosesOneTunnel) {
    SetProxyTimeout(2000);
    RawTcpPeer dest([](RawConn& c) { c.WaitClosed(std::chrono::milliseconds(3000)); });
    FakeProxy s4(ProxyKind::Socks4), s5(ProxyKind::Socks5), http(ProxyKind::Http);
    ProxyScript refuse;
    refuse.socks4Code = 0x5B;
    FakeProxy refusing(ProxyKind::Socks4, refuse);

    struct Case {
        const char* name;
        WNET_PROXY proxy;
        uint32_t result;
    } cases[] = {
        {"none", MakeProxy(WNET_PROXY_NONE, "", 0), 0},
        {"socks4", MakeProxy(WNET_PROXY_SOCKS4, "127.0.0.1", s4.port()), 0},
        {"socks5", MakeProxy(WNET_PROXY_SOCKS5, "127.0.0.1", s5.port()), 0},
        {"http", MakeProxy(WNET_PROXY_HTTP, "127.0.0.1", http.port()), 0},
        {"refused", MakeProxy(WNET_PROXY_SOCKS4, "127.0.0.1", refusing.port()), 1},
        {"unknown type", MakeProxy(0x4004, "127.0.0.1", s4.port()), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGlobalConfig::TestProxy(&c.proxy, "127.0.0.1", dest.port()), c.result) << c.name;
    EXPECT_EQ(s4.connections() + s5.connections() + http.connections(), 3) << "one tunnel each, none for the rest";
    EXPECT_TRUE(WaitUntil([&] { return dest.accepted() == 3; }));
    EXPECT_EQ(CGlobalConfig::TestProxy(nullptr, "127.0.0.1", dest.port()), uint32_t(WNET_ERR_INVALID_PARAM));
    SetProxyTimeout(kDefaultProxyTimeout);
}

}  // namespace
