#include "meetingcore/core/DesktopLog.h"

IWLog* g_pDesktopLog = nullptr;
