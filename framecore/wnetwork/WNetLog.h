// Internal: how the socket layer writes its log lines. Every line goes through WNET_LOG so
// that the binding to the process's log manager lives in one place (WNetLog.cpp).
#pragma once

#include <cstdint>

namespace WNET_NETWORK {

// Common level of the layer's messages.
constexpr int kNetLogLevel = 2;

// Formats and writes one line at the given level when the layer's logger is bound and its
// level lets the line through; otherwise does nothing.
void NetLog(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Forgets the logger binding: nothing of the layer logs afterwards.
void UnbindNetLog();

}  // namespace WNET_NETWORK

#define WNET_LOG(...) ::WNET_NETWORK::NetLog(::WNET_NETWORK::kNetLogLevel, __VA_ARGS__)
#define WNET_LOG_LEVEL(level, ...) ::WNET_NETWORK::NetLog((level), __VA_ARGS__)
