#include "Adaptor/MeetingCoreAdaptor/ZMLogAdaptor.h"

#include "Classes/records/AppShell.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

// The core's log keeps 4093 bytes of a formatted line: a longer text is cut here, before a
// character that would not fit whole, so that the line keeps its line break and valid UTF-8.
constexpr size_t kCoreLineBytes = 4093;

void WriteToCoreLog(const std::string& text) {
    IWLog* log = g_pDesktopLog;
    if (!log) return;
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    if (line.size() > kCoreLineBytes) {
        size_t end = kCoreLineBytes - 1;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
        line.resize(end);
        line += '\n';
    }
    // The text is an argument, never the format: a "%" in it is printed as it is.
    log->RealPrintA("%s", line.c_str());
}

}  // namespace

void ZMLogAdaptor::Log(const std::string& text) {
    debugPrint("ZMLog:" + text);
    WriteToCoreLog(text);
}

void ZMLogAdaptor::LogWithFormat(const std::string& text) {
    debugPrint("ZMLogWithFormat:" + text);
    WriteToCoreLog(text);
}
