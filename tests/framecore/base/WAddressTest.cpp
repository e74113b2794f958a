#include "framecore/base/WAddress.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace WBASELIB;

namespace {

// Answers every lookup with 10.1.2.3 and counts the calls, so tests see whether a lookup ran.
int g_lookups = 0;
bool FakeLookup(const char* host, sockaddr_storage* out) {
    ++g_lookups;
    if (std::strcmp(host, "unknown.invalid") == 0)
        return false;
    auto* sin = reinterpret_cast<sockaddr_in*>(out);
    sin->sin_family = AF_INET;
    inet_pton(AF_INET, "10.1.2.3", &sin->sin_addr);
    return true;
}

struct LookupGuard {
    LookupGuard() {
        g_lookups = 0;
        SetHostLookup(&FakeLookup);
    }
    ~LookupGuard() { SetHostLookup(nullptr); }
};

}  // namespace

TEST(Address, TextForms) {
    char out[IP_STRING_SIZE];
    uint32_t ip;
    inet_pton(AF_INET, "192.168.1.20", &ip);
    EXPECT_STREQ(IPToString(ip, out), "192.168.1.20");

    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(8443);
    inet_pton(AF_INET6, "fe80::1:abcd", &v6.sin6_addr);
    EXPECT_STREQ(IPAddrToString(v6.sin6_addr, out), "FE80:0000:0000:0000:0000:0000:0001:ABCD");
    EXPECT_STREQ(IPAddrToString(reinterpret_cast<sockaddr*>(&v6), out), "FE80:0000:0000:0000:0000:0000:0001:ABCD");
    EXPECT_EQ(GetAddrPort(reinterpret_cast<sockaddr*>(&v6)), 8443);

    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(80);
    v4.sin_addr.s_addr = ip;
    EXPECT_STREQ(IPAddrToString(reinterpret_cast<sockaddr*>(&v4), out), "192.168.1.20");
    EXPECT_EQ(GetAddrPort(reinterpret_cast<sockaddr*>(&v4)), 80);

    sockaddr other{};
    other.sa_family = AF_UNIX;
    std::strcpy(out, "stale");
    EXPECT_STREQ(IPAddrToString(&other, out), "");
    EXPECT_EQ(GetAddrPort(&other), 0);
    EXPECT_EQ(GetAddrPort(nullptr), 0);
}

TEST(Address, DnsToIpCopiesAddressesAndLooksUpNames) {
    LookupGuard guard;
    char out[IP_STRING_SIZE];
    struct Case {
        const char* host;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"10.0.0.1", 1, "10.0.0.1"},
        {"::1", 1, "::1"},
        {"0000:0000:0000:0000:0000:ffff:255.255.255.255", 1, "0000:0000:0000:0000:0000:ffff:255.255.255.255"},
        {"meeting.example", 1, "10.1.2.3"},
        {"unknown.invalid", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DNSToIPString(c.host, out), c.result) << c.host;
        EXPECT_STREQ(out, c.text) << c.host;
    }
    EXPECT_EQ(g_lookups, 2);  // only the two names were looked up
    EXPECT_EQ(DNSToIPString(nullptr, out), 0);
    EXPECT_EQ(DNSToIPString("10.0.0.1", nullptr), 0);
}

TEST(Address, DnsToIpResolvesLocalhostWithTheSystemResolver) {
    char out[IP_STRING_SIZE];
    ASSERT_EQ(DNSToIPString("localhost", out), 1);
    const std::string text(out);
    EXPECT_TRUE(text == "127.0.0.1" || text == "0000:0000:0000:0000:0000:0000:0000:0001") << text;
}

TEST(Address, NonBlockingFlag) {
    EXPECT_FALSE(SetSockNonBlocking(0xFFFFFFFFu, true));
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(SetSockNonBlocking(static_cast<uint32_t>(fd), true));
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(SetSockNonBlocking(static_cast<uint32_t>(fd), false));
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    ::close(fd);
    EXPECT_FALSE(SetSockNonBlocking(static_cast<uint32_t>(fd), true));  // closed descriptor
    EXPECT_EQ(GetNetCardTypeByIp(0, nullptr), 2);
}

TEST(Address, PhysicalIpListIsBoundedAndFiltered) {
    std::string list[64];
    uint32_t count = 64;
    ASSERT_TRUE(GetPhysicalIPList(list, &count, 1));
    bool loopback = false;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NE(list[i], "255.255.255.255");
        loopback = loopback || list[i] == "127.0.0.1";
        for (uint32_t k = 0; k < i; ++k)
            EXPECT_NE(list[i], list[k]);
    }
    EXPECT_TRUE(loopback);  // the loopback interface is always there

    uint32_t without = 64;
    ASSERT_TRUE(GetPhysicalIPList(list, &without, 0));
    for (uint32_t i = 0; i < without; ++i)
        EXPECT_NE(list[i], "127.0.0.1");
    EXPECT_EQ(without, count - 1);

    std::string one[2] = {"", "untouched"};
    uint32_t bounded = 1;
    ASSERT_TRUE(GetPhysicalIPList(one, &bounded, 1));
    EXPECT_EQ(bounded, 1u);
    EXPECT_EQ(one[1], "untouched");

    uint32_t zero = 0;
    EXPECT_FALSE(GetPhysicalIPList(list, &zero, 1));
    EXPECT_FALSE(GetPhysicalIPList(nullptr, &count, 1));
}
