// The module log of the web request component. Until the log centre is wired in, lines go to
// stderr when ZM_WEBREQUEST_LOG is set in the environment and nowhere otherwise. Callers never
// pass secrets (tokens, passwords, credentials) to it.
#pragma once

namespace webrequest {
void WebRequestLog(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
}

#define WR_LOG(...) ::webrequest::WebRequestLog(__FILE__, __LINE__, __VA_ARGS__)
