#include <gtest/gtest.h>

#include "ZODudu/wmultiavmp/AddrLinkFilter.h"

namespace {

struct FilterCase {
    const char* link;
    bool tcp, kcp, udp;
    const char* expected;
};

TEST(AddrLinkFilter, KeepsTheSelectedTransportsWholeAndDropsTheRest) {
    const FilterCase cases[] = {
        {"TCP:10.0.0.1:8000;XXXX:10.0.0.1:80;udp:10.0.0.1:8001", true, true, true,
         "TCP:10.0.0.1:8000;udp:10.0.0.1:8001"},
        {"TCP:10.0.0.1:8000;XXXX:10.0.0.1:80", true, true, true, "TCP:10.0.0.1:8000;"},
        {"TCP:10.0.0.1:8000;TCP:a", true, true, true, "TCP:10.0.0.1:8000;"},   // last entry under 6
        {"TCP:;UDP:10.0.0.1:1", true, true, true, "UDP:10.0.0.1:1"},           // inner entry under 6
        {"KCP:host:1;", false, true, false, "KCP:host:1;"},                    // needs tcp or udp
        {"KCP:host:1;TCP:host:2;UDP:host:3", true, false, false, "TCP:host:2;"},
        {"KCP:host:1;TCP:host:2;UDP:host:3", true, true, false, "KCP:host:1;TCP:host:2;"},
        {"KCP:host:1;TCP:host:2;UDP:host:3", false, false, true, "UDP:host:3"},
        {"kcp:host:1;Tcp:host:2", true, true, false, "kcp:host:1;Tcp:host:2"},
        {"", true, true, true, ""},
        {";;;;", true, true, true, ""},
        {"HTTP:host:80;TCPX", true, true, true, ""},
    };
    wmultiavmp::CAddrLinkFilter filter;
    for (const FilterCase& c : cases) {
        EXPECT_EQ(c.expected, filter.FilterAddrLink(c.link, c.tcp, c.kcp, c.udp))
            << c.link << " tcp " << c.tcp << " kcp " << c.kcp << " udp " << c.udp;
    }
}

TEST(AddrLinkFilter, NullLinkGivesEmpty) {
    EXPECT_EQ("", wmultiavmp::CAddrLinkFilter().FilterAddrLink(nullptr, true, true, true));
}

}  // namespace
