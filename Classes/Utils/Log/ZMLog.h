// The screen layer's log calls: printf-style, tested against the app-wide log level before the
// arguments are evaluated or anything is formatted.
//
//   ZMLogInfo("joined room %s as %d", room.c_str(), userId);
#pragma once

#include "Classes/Utils/Log/ZMLogManager.h"

#define ZM_LOG_FLAGGED(flag, ...)                                                              \
    do {                                                                                       \
        if (ZMLogManager::level() & (flag))                                                    \
            ZMLogManager::log((flag), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__);   \
    } while (0)

#define ZMLogError(...) ZM_LOG_FLAGGED(zmplatform::kLogFlagError, __VA_ARGS__)
#define ZMLogWarn(...) ZM_LOG_FLAGGED(zmplatform::kLogFlagWarning, __VA_ARGS__)
#define ZMLogInfo(...) ZM_LOG_FLAGGED(zmplatform::kLogFlagInfo, __VA_ARGS__)
#define ZMLogDebug(...) ZM_LOG_FLAGGED(zmplatform::kLogFlagDebug, __VA_ARGS__)
#define ZMLogVerbose(...) ZM_LOG_FLAGGED(zmplatform::kLogFlagVerbose, __VA_ARGS__)
