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
    // Counts the passes; reports a packet sent while `pending` is above zero.
    bool RealSend() override {
        ++sends;
        if (pending.load() <= 0) return false;
        --pending;
        return true;
    }
    uint32_t id;
    bool mode;
    std::atomic<int> sends{0};
    std::atomic<int> pending{0};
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

// In send mode the thread goes straight on while a socket has something to send, and
// pauses for the period after a pass that sent nothing instead of spinning on the core.
TEST(PacedSendThread, SendModePausesAfterPassesThatSentNothing) {
    CEpolSendThread thread;
    FakeSock fast(1, true);
    fast.pending = 20;
    thread.AddSock(&fast);
    EXPECT_EQ(thread.GetPeriodUs(), 0u);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return fast.pending.load() == 0; }, 20s));

    // Idle now: over 100 ms a pass every 200 µs at most makes 500 passes; a spinning
    // thread makes many thousands.
    const int before = fast.sends;
    std::this_thread::sleep_for(100ms);
    const int idlePasses = fast.sends - before;
    EXPECT_LE(idlePasses, 100000 / static_cast<int>(kPacedSendPeriodUs) + 50);

    // Work queued again is picked up.
    fast.pending = 10;
    ASSERT_TRUE(zmtest::WaitUntil([&] { return fast.pending.load() == 0; }, 20s));
    thread.Stop();
}

}  // namespace
