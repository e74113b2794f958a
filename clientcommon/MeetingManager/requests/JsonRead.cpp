#include "clientcommon/MeetingManager/requests/JsonRead.h"

#include <cstdlib>

#include "clientcommon/MeetingManager/JsonToParam.h"

namespace meetingmanager {
namespace jsonread {

bool Parse(const std::string& reply, rapidjson::Document* doc) {
    // A NUL byte is never part of valid JSON text; refuse it rather than read up to it.
    if (reply.find('\0') != std::string::npos) return false;
    doc->Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
    return !doc->HasParseError();
}

const Value* ParseRoot(const std::string& reply, rapidjson::Document* doc) {
    if (!Parse(reply, doc) || !doc->IsObject()) return nullptr;
    return doc;
}

const Value* Find(const Value& obj, const char* name) {
    if (!obj.IsObject()) return nullptr;
    auto m = obj.FindMember(name);
    return m == obj.MemberEnd() ? nullptr : &m->value;
}

const Value* RootMember(const std::string& reply, rapidjson::Document* doc, const char* name) {
    const Value* root = ParseRoot(reply, doc);
    return root ? Find(*root, name) : nullptr;
}

const Value* RequiredRootMember(const std::string& reply, rapidjson::Document* doc, const char* name,
                                RespondInfo* rep) {
    const Value* member = RootMember(reply, doc, name);
    if (!member) rep->resCode = -1;
    return member;
}

bool Text(const Value& obj, const char* name, std::string* out) {
    const Value* v = Find(obj, name);
    if (!v || !v->IsString()) return false;
    if (out) *out = v->GetString();  // up to the first NUL
    return true;
}

bool Int(const Value& obj, const char* name, int32_t* out) {
    const Value* v = Find(obj, name);
    if (!v || !v->IsInt()) return false;
    if (out) *out = v->GetInt();
    return true;
}

bool Uint(const Value& obj, const char* name, uint32_t* out) {
    const Value* v = Find(obj, name);
    if (!v || !v->IsUint()) return false;
    if (out) *out = v->GetUint();
    return true;
}

bool WideText(const Value& obj, const char* name, std::wstring* out) {
    const Value* v = Find(obj, name);
    if (!v || !v->IsString()) return false;
    if (out) Utf8ToUnicode(v->GetString(), out);
    return true;
}

bool Uint64(const Value& obj, const char* name, uint64_t* out) {
    const Value* v = Find(obj, name);
    if (!v || !v->IsUint64()) return false;
    if (out) *out = v->GetUint64();
    return true;
}

bool Float(const Value& obj, const char* name, float* out) {
    const Value* v = Find(obj, name);
    if (!v || !v->IsDouble()) return false;
    const double d = v->GetDouble();
    if (!(d >= -3.4028234e38 && d <= 3.4028234e38)) return false;
    if (out) *out = (float)d;
    return true;
}

std::string NumberPath(uint32_t number, const char* tail) {
    std::string out = "/";
    out += std::to_string(number);
    out += tail;
    return out;
}

Value TextValue(const std::string& text, rapidjson::Document::AllocatorType& alloc) {
    return Value(text.data(), (rapidjson::SizeType)text.size(), alloc);
}

Value UintArray(const std::vector<uint32_t>& numbers, rapidjson::Document::AllocatorType& alloc) {
    Value arr(rapidjson::kArrayType);
    for (uint32_t n : numbers) arr.PushBack(Value(n), alloc);
    return arr;
}

int32_t DecimalOf(const std::string& text) {
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return (int32_t)(uint32_t)(unsigned long long)v;
}

}  // namespace jsonread
}  // namespace meetingmanager
