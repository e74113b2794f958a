// The conference module's log "ZMDeskTop": null until the core opens it at start-up; the
// conference protocol and the core write through it only while it is set.
#pragma once

struct IWLog;

extern IWLog* g_pDesktopLog;
