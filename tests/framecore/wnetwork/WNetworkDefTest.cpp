// Event record, notification and address routines of the socket layer.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "framecore/wnetwork/WNetAddress.h"
#include "framecore/wnetwork/WNetworkDef.h"
#include "framecore/wnetwork/WSockParam.h"

using namespace WNET_NETWORK;

namespace {

// The pooled record must hand out and take back the same event address.
TEST(WNetEvent, PooledRecordRoundTripsThroughTheEventPointer) {
    WNET_EVENT2 rec{};
    WNET_EVENT* ev = &rec;
    EXPECT_EQ(ToEvent2(ev), &rec);
    static_assert(offsetof(WNET_PROXY, szHost) == 4 && offsetof(WNET_PROXY, nPort) == 36 &&
                      offsetof(WNET_PROXY, szUser) == 38 && offsetof(WNET_PROXY, szPassword) == 102,
                  "proxy record fields keep their order and sizes");
    static_assert(sizeof(NetworkStat) == 16, "four u32 counters");
}

TEST(WNetSockIds, ListenerAndSocketRangesSplitAt256) {
    struct Case {
        uint32_t id;
        bool listen;
    } cases[] = {{0, false}, {1, true}, {63, true}, {64, true}, {255, true}, {256, false}, {300, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) EXPECT_EQ(WNET_IsListenID(c.id), c.listen) << c.id;
}

struct Delivered {
    int calls = 0;
    uint32_t msgID = 0;
    uint64_t event = 0;
    int64_t source = 0;
    uint32_t reserved = 99;
    uint64_t user = 0;
    int result = 1;
};
Delivered g_delivered;

int Record(uint32_t msgID, uint64_t event, int64_t source, uint32_t reserved, uint64_t user) {
    g_delivered.calls++;
    g_delivered.msgID = msgID;
    g_delivered.event = event;
    g_delivered.source = source;
    g_delivered.reserved = reserved;
    g_delivered.user = user;
    return g_delivered.result;
}

TEST(WNetNotify, DeliversKindAndSocketThroughTheRecord) {
    g_delivered = Delivered();
    WBASE_NOTIFY n{};
    n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    n.pCallback = &Record;
    n.nMsgID = 201;
    n.dwUserData = 0x1122334455667788ull;
    EXPECT_TRUE(WNET_Notify(300, WNET_EVENT_TCP_RECV_COMPLETE, &n));
    EXPECT_EQ(g_delivered.calls, 1);
    EXPECT_EQ(g_delivered.msgID, 201u);
    EXPECT_EQ(g_delivered.event, uint64_t(WNET_EVENT_TCP_RECV_COMPLETE));
    EXPECT_EQ(g_delivered.source, 300);
    EXPECT_EQ(g_delivered.reserved, 0u);
    EXPECT_EQ(g_delivered.user, 0x1122334455667788ull);
}

TEST(WNetNotify, UndeliveredNotificationsReportFalse) {
    g_delivered = Delivered();
    g_delivered.result = 0;  // the receiver refuses
    WBASE_NOTIFY refused{};
    refused.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    refused.pCallback = &Record;
    WBASE_NOTIFY noCallback{};
    noCallback.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    WBASE_NOTIFY noQueue{};
    noQueue.nNotifyMode = WBASE_NOTIFYMODE_MSGQUEUE;
    noQueue.msgQueue.nQueueID = -1;
    WBASE_NOTIFY unknownMode{};
    unknownMode.nNotifyMode = 7;
    unknownMode.pCallback = &Record;

    EXPECT_FALSE(WNET_Notify(256, WNET_EVENT_TCP_CLOSED, nullptr));
    EXPECT_FALSE(WNET_Notify(256, WNET_EVENT_TCP_CLOSED, &refused));
    EXPECT_EQ(g_delivered.calls, 1);
    EXPECT_FALSE(WNET_Notify(256, WNET_EVENT_TCP_CLOSED, &noCallback));
    EXPECT_FALSE(WNET_Notify(256, WNET_EVENT_TCP_CLOSED, &noQueue));
    EXPECT_FALSE(WNET_Notify(256, WNET_EVENT_TCP_CLOSED, &unknownMode));
    EXPECT_EQ(g_delivered.calls, 1);
}

sockaddr_in MakeV4(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

TEST(ConvertSockAddr, SameFamilyCopiesAndV4BecomesV4Mapped) {
    SockAddr out;
    std::memset(&out, 0xAB, sizeof(out));
    sockaddr_in v4 = MakeV4("192.0.2.7", 4321);

    ASSERT_TRUE(ConvertSockAddr(reinterpret_cast<sockaddr*>(&v4), AF_INET, &out));
    EXPECT_EQ(0, std::memcmp(&out.v4, &v4, sizeof(v4)));

    std::memset(&out, 0xAB, sizeof(out));
    ASSERT_TRUE(ConvertSockAddr(reinterpret_cast<sockaddr*>(&v4), AF_INET6, &out));
    EXPECT_EQ(out.v6.sin6_family, AF_INET6);
    EXPECT_EQ(ntohs(out.v6.sin6_port), 4321);
    EXPECT_EQ(out.v6.sin6_flowinfo, 0u);
    EXPECT_EQ(out.v6.sin6_scope_id, 0u);
    char text[INET6_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET6, &out.v6.sin6_addr, text, sizeof(text)), nullptr);
    EXPECT_STREQ(text, "::ffff:192.0.2.7");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(80);
    inet_pton(AF_INET6, "2001:db8::1", &v6.sin6_addr);
    v6.sin6_scope_id = 3;
    ASSERT_TRUE(ConvertSockAddr(reinterpret_cast<sockaddr*>(&v6), AF_INET6, &out));
    EXPECT_EQ(0, std::memcmp(&out.v6, &v6, sizeof(v6)));
}

TEST(ConvertSockAddr, ImpossiblePairsAndNullOutFail) {
    SockAddr out;
    sockaddr_in v4 = MakeV4("127.0.0.1", 1);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    EXPECT_FALSE(ConvertSockAddr(reinterpret_cast<sockaddr*>(&v4), AF_INET, nullptr));
    EXPECT_FALSE(ConvertSockAddr(reinterpret_cast<sockaddr*>(&v6), AF_INET, &out));  // v6 -> v4 impossible
    EXPECT_FALSE(ConvertSockAddr(reinterpret_cast<sockaddr*>(&v4), AF_UNIX, &out));
    sockaddr unix_addr{};
    unix_addr.sa_family = AF_UNIX;
    EXPECT_FALSE(ConvertSockAddr(&unix_addr, AF_UNIX, &out));
    EXPECT_FALSE(ConvertSockAddr(nullptr, AF_INET, &out));
}

TEST(IPText, WritesDottedTextOfANetworkOrderAddress) {
    const struct {
        uint32_t ip;
        const char* text;
    } cases[] = {
        {0, "0.0.0.0"},
        {htonl(0x7F000001u), "127.0.0.1"},
        {htonl(0xC0000207u), "192.0.2.7"},
        {0xFFFFFFFFu, "255.255.255.255"},
    };
    for (const auto& c : cases) {
        char text[INET_ADDRSTRLEN];
        std::memset(text, 'x', sizeof(text));
        EXPECT_EQ(IPText(c.ip, text), text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(SockOptOf, ParameterIdsMapToTheirSocketOptions) {
    const struct {
        int32_t id;
        int level;
        int opt;
    } cases[] = {
        {WNET_PARAM_MULTICAST_TTL, IPPROTO_IP, IP_MULTICAST_TTL},
        {WNET_PARAM_MULTICAST_LOOP, IPPROTO_IP, IP_MULTICAST_LOOP},
        {WNET_PARAM_BROADCAST, SOL_SOCKET, SO_BROADCAST},
        {WNET_PARAM_SO_SNDBUF, SOL_SOCKET, SO_SNDBUF},
        {WNET_PARAM_SO_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    };
    for (const auto& c : cases) {
        int level = -1, opt = -1;
        ASSERT_TRUE(SockOptOf(c.id, &level, &opt)) << c.id;
        EXPECT_EQ(level, c.level) << c.id;
        EXPECT_EQ(opt, c.opt) << c.id;
    }
    for (int32_t id : {int32_t(WNET_PARAM_SEND_BUFFER_SIZE), int32_t(WNET_PARAM_RECV_BUFFER_SIZE),
                       int32_t(WNET_PARAM_TIMEOUT), int32_t(WNET_PARAM_ACCEPT_TIMEOUT), int32_t(12345)}) {
        int level = 0, opt = 0;
        EXPECT_FALSE(SockOptOf(id, &level, &opt)) << id;
    }
}

TEST(GetIPStr, NumericAndLocalhostResolveToNumericText) {
    EXPECT_EQ(getIPStr(nullptr), nullptr);

    char* s = getIPStr("127.0.0.1");
    ASSERT_NE(s, nullptr);
    // Plain IPv4 on a dual-stack or v4 host; the synthesized v6 form on an IPv6-only one.
    std::string text(s);
    delete[] s;
    EXPECT_TRUE(text == "127.0.0.1" || text.find("127.0.0.1") != std::string::npos ||
                text.find(':') != std::string::npos)
        << text;

    s = getIPStr("localhost");
    ASSERT_NE(s, nullptr);
    text = s;
    delete[] s;
    EXPECT_TRUE(text == "127.0.0.1" || text == "::1") << text;
}

}  // namespace
