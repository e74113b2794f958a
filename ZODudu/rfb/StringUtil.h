// Text helpers of the RFB core. Texts handed out by the core are freed with strFree.
#pragma once

namespace rfb {

// A new copy (delete[]), or null for null.
char* strDup(const char* s);
void strFree(char* s);

// Splits src at the first limiter (the last with fromEnd): *out1 gets a new text of what comes
// before it, *out2 of what follows (either may be null, to be skipped). Without the limiter
// *out1 gets a copy of src, *out2 null, and the result is false. The texts *out1 and *out2 held
// before the call are freed when it returns, so src may be one of them.
bool strSplit(const char* src, char limiter, char** out1, char** out2, bool fromEnd = false);

}  // namespace rfb
