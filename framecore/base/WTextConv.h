// Code-page conversion and small in-place text helpers.
//
// Wide text (wchar_t) is UTF-32 in host byte order (little endian on every supported target).
// The narrow "ANSI" code page is GB2312 when converting ANSI -> wide and UTF-8 -> ANSI, and
// plain ASCII for wide -> ANSI, ANSI -> UTF-8 and ANSI -> UTF-16: text outside ASCII makes those
// directions fail.
//
// Every conversion writes into a caller's buffer of a given size, zero-fills it first and always
// leaves room for a terminator: the result is NUL-terminated even when it is cut short.
// Results: the number of units written (bytes, wide characters or 16-bit units, terminator not
// counted) on success; 1 for an empty input (an empty text is written); 0 on failure (null
// pointer, size too small for the terminator, a character the target cannot hold, invalid input,
// or a text that does not fit; the buffer then holds the whole characters converted before the
// failure). Callers treat results below 1 as failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace WBASELIB {

// Converts inBytes bytes of in from code page `from` to code page `to` (iconv names) into out.
// Leaves room for a terminator of the target's unit size (4 for UTF-32, 2 for UTF-16, else 1).
// Returns the number of bytes written, 0 on any failure.
int StringConvert(const char* from, const char* to, const char* in, int inBytes, char* out, int outBytes);

int ConvertUnicodeToAnsi(const wchar_t* in, char* out, int outBytes);       // wide -> ASCII
int ConvertAnsiToUnicode(const char* in, wchar_t* out, int outChars);       // GB2312 -> wide
int ConvertUtf8ToUnicode(const char* in, wchar_t* out, int outChars);       // UTF-8 -> wide
int ConvertUnicodeToUtf8(const wchar_t* in, char* out, int outBytes);       // wide -> UTF-8
int ConvertUtf8ToAnsi(const char* in, char* out, int outBytes);             // UTF-8 -> GB2312
int ConvertAnsiToUtf8(const char* in, char* out, int outBytes);             // ASCII -> UTF-8
int ConvertAnsiToUnicode16(const char* in, uint16_t* out, int outChars);    // ASCII -> UTF-16LE

// Strict UTF-8 over length bytes: no overlong forms, no surrogates, nothing above U+10FFFF, no
// character cut short by the end. Null text is valid only with length 0.
bool IsValidUtf8(const char* text, size_t length);

// The longest prefix of text of at most maxBytes bytes that does not cut a UTF-8 character.
std::string Utf8Prefix(const std::string& text, size_t maxBytes);

// Number of 16-bit units before the terminating 0 (0 for null).
uint32_t u16strlen(const uint16_t* text);

// In-place ASCII case mapping; other characters are left alone. Return the text (null for null).
char* _strupr(char* text);
char* _strlwr(char* text);
wchar_t* _wcslwr(wchar_t* text);

}  // namespace WBASELIB
