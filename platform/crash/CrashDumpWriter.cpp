#include "platform/crash/CrashDumpWriter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/foundation/FileLocations.h"

namespace zmplatform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction g_previous[kSignalCount];
// "<folder>/<seconds>-<pid>-" prepared by start; the handler appends the signal and ".dmp".
char g_prefix[4096];
volatile sig_atomic_t g_running = 0;

size_t appendText(char* out, size_t at, size_t cap, const char* text) {
    while (*text && at + 1 < cap) out[at++] = *text++;
    out[at] = 0;
    return at;
}

size_t appendNumber(char* out, size_t at, size_t cap, unsigned long value, unsigned base) {
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value && n < 32);
    while (n > 0 && at + 1 < cap) out[at++] = digits[--n];
    out[at] = 0;
    return at;
}

void onFatalSignal(int sig, siginfo_t* info, void*) {
    char path[sizeof g_prefix + 32];
    size_t at = appendText(path, 0, sizeof path, g_prefix);
    at = appendNumber(path, at, sizeof path, static_cast<unsigned long>(sig), 10);
    appendText(path, at, sizeof path, ".dmp");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char head[128];
        size_t h = appendText(head, 0, sizeof head, "signal ");
        h = appendNumber(head, h, sizeof head, static_cast<unsigned long>(sig), 10);
        h = appendText(head, h, sizeof head, "\naddress 0x");
        h = appendNumber(head, h, sizeof head, reinterpret_cast<unsigned long>(info ? info->si_addr : nullptr), 16);
        h = appendText(head, h, sizeof head, "\n");
        ssize_t ignored = ::write(fd, head, h);
        (void)ignored;
        void* frames[64];
        const int n = backtrace(frames, 64);
        backtrace_symbols_fd(frames, n, fd);
        ::close(fd);
    }
    // Back to the handlers that were there before, for every fatal signal: one dump per crash,
    // also when the earlier handler ends the process with another signal (an abort).
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    // A fault the processor raised comes again on return, with its own details, to the earlier
    // handler; a signal sent (kill, raise, abort) is sent again.
    const bool fault = sig != SIGABRT && info && info->si_code > 0;
    if (!fault) raise(sig);
}

}  // namespace

std::string CrashDumpWriter::defaultDumpFolder() { return CachesDirectory() + "/CrashDumps"; }

bool CrashDumpWriter::start(const std::string& folder) {
    if (!CreateDirectories(folder)) return false;
    const std::string prefix = folder + "/" + std::to_string(static_cast<long long>(::time(nullptr))) + "-" +
                               std::to_string(static_cast<long long>(::getpid())) + "-";
    if (prefix.size() + 1 > sizeof g_prefix) return false;
    {
        void* warm[2];
        backtrace(warm, 2);  // loads the unwinder now, not inside the handler
    }
    std::memcpy(g_prefix, prefix.c_str(), prefix.size() + 1);
    if (g_running) return true;
    struct sigaction sa {};
    sa.sa_sigaction = onFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &sa, &g_previous[i]);
    g_running = 1;
    return true;
}

void CrashDumpWriter::stop() {
    if (!g_running) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_running = 0;
}

bool CrashDumpWriter::running() { return g_running != 0; }

}  // namespace zmplatform
