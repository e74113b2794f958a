// Text conversions of stream, user and session numbers, which travel as decimal texts.
#pragma once

#include <cstdint>
#include <string>

// The number at the start of text as atoi reads it (white space, a sign, then digits), cut to
// its low 8 or 32 bits: "300" gives 44, "-1" gives 255 and 4294967295; null, an empty text or
// one without a number gives 0.
uint8_t Str2Byte(const char* text);
uint32_t Str2ZbUint32(const char* text);
inline uint8_t Str2Byte(const std::string& text) { return Str2Byte(text.c_str()); }
inline uint32_t Str2ZbUint32(const std::string& text) { return Str2ZbUint32(text.c_str()); }

// Decimal texts: "65535", "4294967295".
std::string ZbUint162Str(uint16_t value);
std::string ZbUint322Str(uint32_t value);
