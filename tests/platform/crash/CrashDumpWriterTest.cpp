#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/crash/CrashDumpWriter.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using zmplatform::CrashDumpWriter;

namespace {

void abortOnSignal(int) { ::abort(); }

// Runs crash() in a child with the writer started on folder; the child's wait status. With
// abortingHandler, a handler that aborts is on SIGSEGV before the writer starts (as a crash
// reporter or a sanitizer puts one there).
int crashInChild(const std::string& folder, bool stopFirst, void (*crash)(), bool abortingHandler = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (abortingHandler) ::signal(SIGSEGV, abortOnSignal);
        if (!CrashDumpWriter::start(folder)) ::_exit(3);
        if (stopFirst) CrashDumpWriter::stop();
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

void segfault() {
    volatile int* p = reinterpret_cast<int*>(0x10);
    *p = 1;
}
void abortNow() { ::abort(); }

}  // namespace

TEST(CrashDumpWriter, AFatalSignalLeavesADumpAndStillEndsTheProcess) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer takes fatal signals over itself";
#endif
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's own handler, there before the writer's, ends a fault by aborting.
    const int segfaultEnd = SIGABRT;
#else
    const int segfaultEnd = SIGSEGV;
#endif
    const struct {
        void (*crash)();
        int sig;
        const char* address;
        bool abortingHandler;
        int end;  // the signal the process ends with
    } cases[] = {{segfault, SIGSEGV, "address 0x10\n", false, segfaultEnd},
                 {abortNow, SIGABRT, "address 0x", false, SIGABRT},
                 // The earlier handler's abort makes no second dump.
                 {segfault, SIGSEGV, "address 0x10\n", true, SIGABRT}};
    for (const auto& c : cases) {
        zmtest::TempDir dir;
        const std::string folder = (dir.path() / "dumps").string();
        const int status = crashInChild(folder, false, c.crash, c.abortingHandler);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.sig;
        EXPECT_EQ(WTERMSIG(status), c.end) << c.sig;
        std::vector<fs::path> dumps;
        for (const auto& e : fs::directory_iterator(folder)) dumps.push_back(e.path());
        ASSERT_EQ(dumps.size(), 1u);
        EXPECT_EQ(dumps[0].extension(), ".dmp");
        const std::string text = zmtest::ReadFile(dumps[0]);
        EXPECT_EQ(text.rfind("signal " + std::to_string(c.sig) + "\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.address), std::string::npos) << text;
        EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 3) << "no frames: " << text;
    }
}

TEST(CrashDumpWriter, StoppedWritesNothing) {
    zmtest::TempDir dir;
    const std::string folder = (dir.path() / "dumps").string();
    const int status = crashInChild(folder, true, abortNow);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_FALSE(CrashDumpWriter::running());
}
