// The paced send thread: runs while it has sockets, lets each send on every pass, and
// switches its pause with the sockets' send mode.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framecore/wnetwork/WSockWorkThread.h"
#include "support/TestSupport.h"

using namespace WNET_NETWORK;
using namespace std::chrono_literals;

namespace {

struct FakeSock : IPacedSendSock {
    FakeSock(uint32_t id, bool mode) : id(id), mode(mode) {}
    uint32_t GetSockID() override { return id; }
    bool GetSendMode() override { return mode; }
    void RealSend() override { ++sends; }
    uint32_t id;
    bool mode;
    std::atomic<int> sends{0};
};

TEST(PacedSendThread, RunsWhileItHasSocketsAndServesEachOnEveryPass) {
    CEpolSendThread thread;
    FakeSock a(1, false), b(2, false);
    EXPECT_FALSE(thread.IsStarted());
    thread.AddSock(&a);
    thread.AddSock(&a);  // once per id
    thread.AddSock(&b);
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_EQ(thread.GetSockCount(), 2u);
    EXPECT_EQ(thread.GetPeriodUs(), kPacedSendPeriodUs);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return a.sends > 20 && b.sends > 20; }));

    thread.RmvSock(&a);
    EXPECT_TRUE(thread.IsStarted());
    const int frozen = a.sends;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(a.sends, frozen);  // no longer used once removed
    thread.RmvSock(&b);
    EXPECT_FALSE(thread.IsStarted());
    thread.RmvSock(nullptr);
    thread.AddSock(nullptr);
    EXPECT_FALSE(thread.IsStarted());
}

TEST(PacedSendThread, SendModeSocketsDropThePause) {
    CEpolSendThread thread;
    FakeSock fast(1, true), slow(2, false);
    thread.AddSock(&fast);
    EXPECT_EQ(thread.GetPeriodUs(), 0u);
    thread.AddSock(&slow);
    EXPECT_EQ(thread.GetPeriodUs(), kPacedSendPeriodUs);
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
}

}  // namespace
