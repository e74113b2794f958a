#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/dispatch/Dispatch.h"
#include "platform/media/FileReadSource.h"

namespace {

struct TempFile {
    std::string path;
    int fd = -1;
    TempFile() {
        char p[] = "/tmp/readsource-XXXXXX";
        fd = ::mkstemp(p);
        path = p;
    }
    ~TempFile() {
        ::close(fd);
        ::unlink(path.c_str());
    }
};

// Sizes the handler saw, and waits for one.
struct Seen {
    std::mutex m;
    std::condition_variable cv;
    off_t last = -1;
    int calls = 0;
    int fd = -1;
    void Handle() {
        std::lock_guard<std::mutex> l(m);
        last = ::lseek(fd, 0, SEEK_END);
        ++calls;
        cv.notify_all();
    }
    bool WaitForSize(off_t size) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, std::chrono::seconds(30), [&] { return last == size; });
    }
};

TEST(FileReadSource, ReportsGrowthOnItsQueueWithAndWithoutInotify) {
    for (auto mode : {zmmedia::FileReadSource::Mode::Automatic, zmmedia::FileReadSource::Mode::Polling}) {
        TempFile f;
        ASSERT_EQ(::write(f.fd, "abc", 3), 3);
        zmplatform::SerialQueue queue("readsource.test");
        Seen seen;
        seen.fd = f.fd;
        std::atomic<bool> onQueue{true};
        zmplatform::DispatchQueue q = queue.queue();
        zmmedia::FileReadSource source(f.fd, f.path, q, [&] {
            if (!q.isCurrent()) onQueue = false;
            seen.Handle();
        }, mode);
        source.resume();
        ASSERT_TRUE(seen.WaitForSize(3)) << "bytes already there are reported once resumed";
        EXPECT_EQ(source.watching(), mode == zmmedia::FileReadSource::Mode::Automatic);
        for (int i = 1; i <= 5; ++i) {
            ASSERT_EQ(::write(f.fd, "0123456789", 10), 10);
            ASSERT_TRUE(seen.WaitForSize(3 + 10 * i)) << i;
        }
        EXPECT_TRUE(onQueue.load());
        source.cancel();
        int calls;
        {
            std::lock_guard<std::mutex> l(seen.m);
            calls = seen.calls;
        }
        // Whatever was queued before the cancel has run once the queue has drained.
        queue.sync([] {});
        {
            std::lock_guard<std::mutex> l(seen.m);
            calls = seen.calls;
        }
        ASSERT_EQ(::write(f.fd, "x", 1), 1);
        // A second source on the same file proves the growth is seen, so the first one is the
        // one that stayed quiet.
        Seen other;
        other.fd = f.fd;
        zmmedia::FileReadSource second(f.fd, f.path, q, [&] { other.Handle(); }, mode);
        second.resume();
        ASSERT_TRUE(other.WaitForSize(54));
        second.cancel();
        queue.sync([] {});
        std::lock_guard<std::mutex> l(seen.m);
        EXPECT_EQ(seen.calls, calls) << "no handler after cancel";
    }
}

TEST(FileReadSource, AFileThatCannotBeWatchedIsPolled) {
    const int fd = memfd_create("growing", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    zmplatform::SerialQueue queue("readsource.memfd");
    Seen seen;
    seen.fd = fd;
    zmmedia::FileReadSource source(fd, "/nonexistent/for/inotify", queue.queue(), [&] { seen.Handle(); });
    source.resume();
    ASSERT_EQ(::write(fd, "hello", 5), 5);
    ASSERT_TRUE(seen.WaitForSize(5));
    EXPECT_FALSE(source.watching());
    source.cancel();
    ::close(fd);
}

}  // namespace
