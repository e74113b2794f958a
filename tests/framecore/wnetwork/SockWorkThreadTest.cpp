// The socket work thread: what it saw ready in one wait is never taken for a socket object
// that was closed and reused for a new connection on the same descriptor meanwhile; a thread
// with nothing to poll takes up sockets that ask for events later, whatever the test clock does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <functional>

#include "framecore/base/WTime.h"
#include "framecore/wnetwork/WSockWorkThread.h"
#include "support/TestSupport.h"

using namespace WNET_NETWORK;

namespace {

// A work thread that can act between a wait and the handlers it leads to, and counts waits.
class HookedThread : public CSockWorkThread {
public:
    ~HookedThread() override { Stop(); }
    std::atomic<int> waits{0};
    std::function<void()> once;

protected:
    void AfterWait() override {
        ++waits;
        if (once) {
            once();
            once = nullptr;
        }
    }
};

// A socket on the write end of a pipe, so always writable.
struct FakeWorkSock : IWSock {
    explicit FakeWorkSock(HookedThread& t) : thread(t) {
        int p[2];
        if (::pipe(p) == 0) {
            readEnd = p[0];
            fd = p[1];
        }
    }
    ~FakeWorkSock() override {
        ::close(readEnd);
        ::close(fd);
    }
    int32_t OnConnect() override {
        connectWaits.push_back(thread.waits.load());
        return 0;
    }
    int32_t OnAccept() override { return 0; }
    int32_t OnRead() override { return 0; }
    int32_t OnWrite() override {
        ++writes;
        return 0;
    }
    int32_t OnClose() override { return 0; }
    int32_t GetSocket() override { return fd; }
    void WaitForEmpty() override {}
    uint32_t GetSockID() override { return 1; }
    uint32_t GetEvent() override {
        ++eventReads;
        return mask.load();
    }
    uint32_t GetGeneration() override { return generation.load(); }

    HookedThread& thread;
    int readEnd = -1;
    int fd = -1;
    std::atomic<uint32_t> mask{WSOCK_EVENT_CLOSE | WSOCK_EVENT_READ | WSOCK_EVENT_WRITE};
    std::atomic<uint32_t> generation{0};
    std::atomic<int> writes{0};
    std::atomic<int> eventReads{0};  // the thread asks before every wait
    std::vector<int> connectWaits;  // written by the work thread only
};

TEST(SockWorkThread, ReadinessOfAClosedSocketIsNotTakenForItsNextUse) {
    HookedThread thread;
    FakeWorkSock sock(thread);
    ASSERT_GE(sock.fd, 0);
    // The first wait sees the connected socket writable. Before its handlers run, the owner
    // closes the socket and the pooled object comes back, on the same descriptor number, for
    // a connection still in progress: that connection has not completed.
    std::atomic<int> staleWait{0};
    thread.once = [&] {
        staleWait = thread.waits.load();
        thread.RemoveSock(0, &sock);
        ++sock.generation;
        sock.mask = WSOCK_EVENT_CLOSE | WSOCK_EVENT_CONNECT;
        thread.AddSock(0, &sock, 0);
    };
    ASSERT_EQ(thread.StartAndAddSock(0, &sock, 0), 1u);
    // The next wait sees the new connection's own writability, which completes it.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return thread.waits.load() > staleWait.load() + 1 && staleWait.load() > 0; }));
    thread.Stop();
    ASSERT_FALSE(sock.connectWaits.empty());
    EXPECT_GT(sock.connectWaits.front(), staleWait.load()) << "connect completed on the old socket's readiness";
    EXPECT_EQ(sock.writes.load(), 0);
}

TEST(SockWorkThread, ThreadWithNothingToPollServesASocketLaterOnAStandingClock) {
    HookedThread thread;
    FakeWorkSock sock(thread);
    ASSERT_GE(sock.fd, 0);
    sock.mask = 0;  // asks for nothing yet
    struct StandingClock {
        StandingClock() { WBASELIB::TestClock::Install(true); }
        ~StandingClock() { WBASELIB::TestClock::Uninstall(); }
    } clock;
    ASSERT_EQ(thread.StartAndAddSock(0, &sock, 0), 1u);
    // The thread found nothing to poll and pauses; the clock stands all the while.
    ASSERT_TRUE(zmtest::WaitUntil([&] { return sock.eventReads.load() > 0; }));
    sock.mask = WSOCK_EVENT_CLOSE | WSOCK_EVENT_WRITE;
    EXPECT_TRUE(zmtest::WaitUntil([&] { return sock.writes.load() > 0; }));
    thread.Stop();
}

}  // namespace
