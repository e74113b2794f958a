// The conference module's log "ZMDeskTop": null until the core opens it at start-up; the
// conference protocol and the core write through it only while it is set.
#pragma once

struct IWLog;

extern IWLog* g_pDesktopLog;

// Writes one line of the core to g_pDesktopLog at the given level (2 trace, 3 warning, 4 error);
// nothing, not even the formatting, while the log is not open. The text is formatted in full
// and handed to the log as an argument, never as a format.
void DesktopLogPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
