// The extension's log: lines go to stderr unless a sink is set (one process-wide sink; it is
// called on the logging thread and must not log back).
#pragma once

namespace zmext {

using ExtensionLogSink = void (*)(const char* line);
void setExtensionLogSink(ExtensionLogSink sink);
void extensionLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zmext
