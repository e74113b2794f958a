// The conference protocol's log output. Every line of the protocol goes through
// ConfProtocolLog; until the conference log is opened by the core, lines go to the sink set
// here (none by default: nothing is written).
#pragma once

// printf-style; the text is formatted in full, whatever its length.
void ConfProtocolLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

typedef void (*ConfProtocolLogSink)(const char* line);
// Sets where lines go (null: nowhere). Not synchronised with logging threads: set it before
// the protocol is used.
void SetConfProtocolLogSink(ConfProtocolLogSink sink);
