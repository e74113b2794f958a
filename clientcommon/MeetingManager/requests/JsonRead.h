// Small readers shared by the request families' reply parsers. A member counts only when it
// is present with the kind asked for; texts are taken up to their first NUL character.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>

namespace meetingmanager {
namespace jsonread {

using rapidjson::Value;

// Parses the whole reply without recursion, so deeply nested input cannot exhaust the stack.
// False when the text is not JSON.
bool Parse(const std::string& reply, rapidjson::Document* doc);

// The member of an object, null when obj is no object or has no such member.
const Value* Find(const Value& obj, const char* name);

// Each reads a member of the named kind into out (out may be null to test only); false, and
// out untouched, when the member is missing or of another kind.
bool Text(const Value& obj, const char* name, std::string* out = nullptr);
bool Int(const Value& obj, const char* name, int32_t* out = nullptr);
bool Uint(const Value& obj, const char* name, uint32_t* out = nullptr);

// A decimal number at the start of a text the way atoi reads it (leading blanks, a sign,
// digits), without its undefined overflow: values beyond 64 bits are clamped, then the low
// 32 bits are kept.
int32_t DecimalOf(const std::string& text);

}  // namespace jsonread
}  // namespace meetingmanager
