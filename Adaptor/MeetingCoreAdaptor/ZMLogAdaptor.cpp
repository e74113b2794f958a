#include "Adaptor/MeetingCoreAdaptor/ZMLogAdaptor.h"

#include "Classes/records/AppShell.h"
#include "framecore/framework/log/WLogAllocator.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

void WriteToCoreLog(const std::string& text) {
    IWLog* log = g_pDesktopLog;
    if (!log) return;
    // The text is an argument, never the format; a line break ends it unless it has one, so that
    // the core's next line starts a line of its own.
    if (!text.empty() && text.back() == '\n')
        log->RealPrintA("%s", text.c_str());
    else
        log->RealPrintA("%s\n", text.c_str());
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
