// Small readers and writers shared by the request families' reply parsers and builders. A member counts only when it
// is present with the kind asked for; texts are taken up to their first NUL character.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

namespace meetingmanager {

struct RespondInfo;

namespace jsonread {

using rapidjson::Value;

// Parses the whole reply without recursion, so deeply nested input cannot exhaust the stack.
// False when the text is not JSON.
bool Parse(const std::string& reply, rapidjson::Document* doc);
// The same, and the root when it is an object; null otherwise.
const Value* ParseRoot(const std::string& reply, rapidjson::Document* doc);

// The member of an object, null when obj is no object or has no such member.
const Value* Find(const Value& obj, const char* name);

// Parses the reply into doc and returns the named member of its root object; null when the
// reply is not JSON, its root is no object or has no such member.
const Value* RootMember(const std::string& reply, rapidjson::Document* doc, const char* name);
// The same for a member the record cannot do without: when it is missing the record's
// envelope is marked invalid (resCode -1).
const Value* RequiredRootMember(const std::string& reply, rapidjson::Document* doc, const char* name,
                                RespondInfo* rep);

// Each reads a member of the named kind into out (out may be null to test only); false, and
// out untouched, when the member is missing or of another kind.
bool Text(const Value& obj, const char* name, std::string* out = nullptr);
bool Int(const Value& obj, const char* name, int32_t* out = nullptr);
bool Uint(const Value& obj, const char* name, uint32_t* out = nullptr);
bool Uint64(const Value& obj, const char* name, uint64_t* out = nullptr);
bool WideText(const Value& obj, const char* name, std::wstring* out = nullptr);
// A number written with a fraction or exponent within the range of a 32-bit float.
bool Float(const Value& obj, const char* name, float* out = nullptr);

// "/<number in unsigned decimal><tail>", the path form of the request addresses.
std::string NumberPath(uint32_t number, const char* tail);

// A JSON string holding the whole text (NUL characters included).
Value TextValue(const std::string& text, rapidjson::Document::AllocatorType& alloc);

// A JSON array of unsigned numbers.
Value UintArray(const std::vector<uint32_t>& numbers, rapidjson::Document::AllocatorType& alloc);

// A decimal number at the start of a text the way atoi reads it (leading blanks, a sign,
// digits), without its undefined overflow: values beyond 64 bits are clamped, then the low
// 32 bits are kept.
int32_t DecimalOf(const std::string& text);

}  // namespace jsonread
}  // namespace meetingmanager
