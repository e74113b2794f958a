// How the session layer writes its log lines. Every line goes through ZMNET_LOG to the
// layer's logger ("ZMNet"), bound once by the session manager (FWInitZBLogger2 with the
// component factory, then BindSessionLog); a line is written only when a manager and a
// logger id are bound and the logger's level admits it.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/framework/log/ZbLog.h"

namespace zmsession {

// Common level of the layer's messages.
constexpr int kSessionLogLevel = ZbMeeting::ZBLOG_TRACE;

void BindSessionLog(ZbMeeting::ILogMgr* mgr, int64_t loggerId);
// Forgets the binding: nothing of the layer logs afterwards.
void UnbindSessionLog();

// Dotted text of an IPv4 address in network byte order, for log lines.
std::string IpText(uint32_t ip);

void SessionLog(int level, const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

}  // namespace zmsession

#define ZMNET_LOG(...) ::zmsession::SessionLog(::zmsession::kSessionLogLevel, __FILE__, __LINE__, __VA_ARGS__)
