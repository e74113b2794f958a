// A raw application's event list: back-pressure on TCP (the working thread pauses when the
// list is full and resumes once it has been drained to the low mark), dropping of UDP
// datagrams while full, and delivery through a message-queue notify.
#include <gtest/gtest.h>

#include <vector>

#include "framecore/sessionmanager/RawApplication.h"
#include "tests/framecore/sessionmanager/ManagerTestSupport.h"

using namespace zmtest;

namespace {

TEST(RawApplicationTest, FullListPausesTcpDropsUdpAndDrainingResumes) {
    NetworkAndPool env;
    ASSERT_TRUE(env.ok);
    NotifyCounter c;
    WBASE_NOTIFY n = c.Notify();
    SESSIONRAWAPP app{};
    app.dwPatternLen = 1;
    app.pattern[0] = 'x';
    app.bTcp = 1;
    app.bUdp = 1;
    WBASELIB::WElementAllocator<WBASE_MSG> pool(100);
    RawApplication raw(app, n, 65536, env.Net());
    ASSERT_TRUE(raw.Start(&pool));

    std::vector<WNET_EVENT> events(RawApplication::kMaxEvents + 1);
    for (auto& e : events) {
        e = WNET_EVENT{};
        e.nEventType = WNET_EVENT_TCP_RECV_COMPLETE;
    }
    bool free = true;
    for (int i = 0; i < RawApplication::kMaxEvents; ++i) raw.OnTcpNetworkMsg(1, &events[i], &free);
    EXPECT_FALSE(free);
    EXPECT_FALSE(raw.IsPaused());
    raw.OnTcpNetworkMsg(1, &events.back(), &free);  // 5000 listed: this one pauses reading
    EXPECT_TRUE(raw.IsPaused());
    EXPECT_TRUE(raw.Thread().IsPaused());
    EXPECT_EQ(raw.EventCount(), RawApplication::kMaxEvents + 1);

    WNET_EVENT datagram{};
    datagram.nEventType = WNET_EVENT_UDP_RECV_COMPLETE;
    raw.OnUdpNetworkMsg(2, &datagram, &free);
    EXPECT_TRUE(free);  // dropped: the caller gives it back
    EXPECT_EQ(raw.EventCount(), RawApplication::kMaxEvents + 1);
    EXPECT_EQ(c.count.load(), RawApplication::kMaxEvents + 1);

    // Oldest first; reading resumes once 2499 remain.
    ASSERT_EQ(raw.GetRawEvent(), &events[0]);
    while (raw.EventCount() > RawApplication::kResumeEvents + 1) raw.GetRawEvent();
    EXPECT_TRUE(raw.IsPaused());
    raw.GetRawEvent();
    EXPECT_FALSE(raw.IsPaused());
    EXPECT_FALSE(raw.Thread().IsPaused());
    while (raw.GetRawEvent()) {
    }
    EXPECT_EQ(raw.EventCount(), 0);
    raw.Destroy();
}

TEST(RawApplicationTest, MatchingIsByPrefixStrictlyShorterThanTheData) {
    SESSIONRAWAPP app{};
    std::memcpy(app.pattern, "AbC", 3);
    app.dwPatternLen = 3;
    RawApplication loose(app, WBASE_NOTIFY{}, 65536, nullptr);
    app.bExact = 1;
    RawApplication exact(app, WBASE_NOTIFY{}, 65537, nullptr);
    struct Case {
        std::string data;
        bool loose, exact;
    } cases[] = {
        {"abcd", true, false}, {"AbCd", true, true}, {"AbC", false, false}, {"Ab", false, false}, {"xbcd", false, false},
        {"ABC\x01", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        WNET_EVENT e{};
        e.pData = reinterpret_cast<uint8_t*>(const_cast<char*>(c.data.data()));
        e.nDataLen = static_cast<uint32_t>(c.data.size());
        EXPECT_EQ(loose.Matches(&e), c.loose);
        EXPECT_EQ(exact.Matches(&e), c.exact);
    }
}

}  // namespace
