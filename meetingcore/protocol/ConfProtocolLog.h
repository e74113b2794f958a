// The conference protocol's log output. Every line of the protocol goes through
// ConfProtocolLog, which writes it to the conference log g_pDesktopLog (level 2) while that is
// open, and to the sink set here when there is one (none by default). With neither, nothing
// is formatted.
#pragma once

// printf-style; the text is formatted in full, whatever its length.
void ConfProtocolLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether a line would go anywhere: a sink is set, or the conference log is open and admits
// level 2. Callers test it before building costly text for a line.
bool ConfProtocolLogOpen();

typedef void (*ConfProtocolLogSink)(const char* line);
// Sets a further receiver of the lines (null: none).
void SetConfProtocolLogSink(ConfProtocolLogSink sink);
