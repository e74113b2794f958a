#include "platform/Console.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "platform/storage/AtomicFile.h"

namespace zmplatform {

namespace {

std::atomic<ConsoleSink> g_consoleSink{nullptr};
std::atomic<bool> g_consoleSyslog{false};

}  // namespace

void ConsoleWrite(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    std::string text(line);
    if (ConsoleSink sink = g_consoleSink.load()) {
        sink(text.c_str());
        return;
    }
    if (g_consoleSyslog.load())
        ::syslog(LOG_USER | LOG_NOTICE, "%s", text.c_str());
    text += '\n';
    WriteWholeDescriptor(STDERR_FILENO, text);
}

void ConsoleUseSyslog(bool on, const char* ident) {
    if (on)
        ::openlog(ident, LOG_PID, LOG_USER);
    g_consoleSyslog.store(on);
    if (!on)
        ::closelog();
}

void ConsoleSetSink(ConsoleSink sink) { g_consoleSink.store(sink); }

}  // namespace zmplatform
