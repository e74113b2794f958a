// Text form and generation of _GUID identifiers.
// Text form: "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", lower-case, 38 characters.
#pragma once

#include "framecore/base/WTypes.h"

namespace WBASELIB {

constexpr int GUID_STRING_LEN = 38;  // characters of the text form, without terminator

// Writes the text form and a terminator when out is set and size (in characters) is above 38;
// returns 38, otherwise writes nothing and returns 0.
int StringFromGUID2(const _GUID& guid, char* out, int size);
int StringFromGUID2(const _GUID& guid, wchar_t* out, int size);

// Parses the text form. E_INVALIDARG for a null pointer; 1 when the text is not exactly 38
// characters or is not the text form (bad brace, dash or hex digit), out then unchanged.
// Otherwise lower-cases the text in place, fills out and returns 0. Hex digits of either case.
HRESULT GUIDFromString(wchar_t* text, _GUID* out);

// A fresh identifier: all 16 bytes from the system's random source. E_POINTER for null,
// E_FAIL when the random source cannot be read, else S_OK.
HRESULT CoCreateGuid(_GUID* out);

}  // namespace WBASELIB
