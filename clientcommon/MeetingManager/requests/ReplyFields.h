// Member readers shared by the contact, department, live and recording reply parsers. A
// member counts only when it is present with the kind asked for; a reader that does not find
// it leaves its output untouched. Texts are taken up to their first NUL character.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <vector>

namespace meetingmanager {
namespace replyfields {

using rapidjson::Value;

// Parses the whole reply without recursion, so a deeply nested reply cannot exhaust the
// stack. Null when the text is not JSON or its root is not an object.
const Value* ParseRoot(const std::string& reply, rapidjson::Document* doc);

// The member of an object; null when obj is no object or lacks it.
const Value* Find(const Value& obj, const char* name);

bool Text(const Value& obj, const char* name, std::string* out);
bool WideText(const Value& obj, const char* name, std::wstring* out);
// A number without fraction or exponent that fits a signed 32-bit integer.
bool Int(const Value& obj, const char* name, int32_t* out);
// One that fits an unsigned 32-bit integer.
bool Uint(const Value& obj, const char* name, uint32_t* out);
// One that fits an unsigned 64-bit integer.
bool Uint64(const Value& obj, const char* name, uint64_t* out);
// A number written with a fraction or exponent within the range of a 32-bit float.
bool Float(const Value& obj, const char* name, float* out);

// "/<number in unsigned decimal><tail>", the path form of the request addresses.
std::string NumberPath(uint32_t number, const char* tail);

// A JSON array of unsigned numbers.
Value UintArray(const std::vector<uint32_t>& numbers, rapidjson::Document::AllocatorType& alloc);

}  // namespace replyfields
}  // namespace meetingmanager
