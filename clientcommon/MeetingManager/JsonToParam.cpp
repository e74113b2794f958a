#include "clientcommon/MeetingManager/JsonToParam.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <vector>

#include "clientcommon/MeetingManager/requests/JsonRead.h"
#include "framecore/base/WTextConv.h"

namespace meetingmanager {

namespace {

// Nesting depth of a value, measured without recursion (a reply may nest arbitrarily deep).
size_t ValueDepth(const rapidjson::Value& root) {
    size_t deepest = 0;
    std::vector<std::pair<const rapidjson::Value*, size_t>> todo{{&root, 1}};
    while (!todo.empty()) {
        auto [v, depth] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, depth);
        if (v->IsArray()) {
            for (const auto& e : v->GetArray()) todo.emplace_back(&e, depth + 1);
        } else if (v->IsObject()) {
            for (const auto& m : v->GetObject()) todo.emplace_back(&m.value, depth + 1);
        }
    }
    return deepest;
}

// The JSON writer recurses once per level, so deeper values are not written back out.
constexpr size_t kMaxValueTextDepth = 64;

std::string ValueText(const rapidjson::Value& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    if (ValueDepth(v) > kMaxValueTextDepth) return std::string();
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace

namespace ZBMMJsonToParam {

void Format(const std::string& reply, RespondInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    if (jsonread::ParseRoot(reply, &doc)) {
        auto code = doc.FindMember("resCode");
        auto msg = doc.FindMember("resMessage");
        if (code != doc.MemberEnd() && code->value.IsInt() && msg != doc.MemberEnd() && msg->value.IsString()) {
            info->resCode = code->value.GetInt();
            info->resMessage.assign(msg->value.GetString(), msg->value.GetStringLength());
            return;
        }
    }
    info->resCode = -1;
}

void Format(const std::string& reply, RespondErrorInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    if (!jsonread::ParseRoot(reply, &doc)) return;
    auto& err = info->errInfo;
    auto ei = doc.FindMember("ErrorInfo");
    if (ei != doc.MemberEnd() && ei->value.IsObject()) {
        // Values that are not strings are kept as their JSON text.
        for (auto m = ei->value.MemberBegin(); m != ei->value.MemberEnd(); ++m)
            err.emplace(std::string(m->name.GetString(), m->name.GetStringLength()), ValueText(m->value));
        return;
    }
    for (const char* name : {"error", "error_description", "error_uri"}) {
        auto m = doc.FindMember(name);
        if (m != doc.MemberEnd() && m->value.IsString())
            err.emplace(name, std::string(m->value.GetString(), m->value.GetStringLength()));
    }
    auto ri = doc.FindMember("responseInfo");
    if (ri != doc.MemberEnd() && ri->value.IsObject()) {
        const std::pair<const char*, const char*> nums[] = {
            {"code", "grant_code"}, {"loginErrorCount", "grant_error_count"}, {"waitTime", "grant_wait_time"}};
        for (const auto& [member, name] : nums) {
            auto m = ri->value.FindMember(member);
            if (m != ri->value.MemberEnd() && m->value.IsInt64())
                err.emplace(name, std::to_string(m->value.GetInt64()));
        }
    }
}

void Format(const std::string& reply, RespondTokenInfo* info) {
    if (!info) return;
    rapidjson::Document doc;
    if (jsonread::ParseRoot(reply, &doc)) {
        auto at = doc.FindMember("access_token");
        auto tt = doc.FindMember("token_type");
        auto ex = doc.FindMember("expires_in");
        auto rt = doc.FindMember("refresh_token");
        auto end = doc.MemberEnd();
        if (at != end && at->value.IsString() && tt != end && tt->value.IsString() && ex != end &&
            ex->value.IsInt64() && rt != end && rt->value.IsString()) {
            info->accessToken.assign(at->value.GetString(), at->value.GetStringLength());
            info->tokenType.assign(tt->value.GetString(), tt->value.GetStringLength());
            info->expiresIn = ex->value.GetInt64();
            info->refreshToken.assign(rt->value.GetString(), rt->value.GetStringLength());
            return;
        }
    }
    info->refreshToken.clear();
}

bool HasMember(const std::string& reply, const char* name) {
    rapidjson::Document doc;
    return jsonread::ParseRoot(reply, &doc) && doc.HasMember(name);
}

}  // namespace ZBMMJsonToParam

namespace {

// A decimal field read the way atoi reads it (leading blanks, an optional sign, digits up to
// the first other character, 0 without digits), but clamped to the int range instead of
// overflowing.
int ReadField(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace((unsigned char)text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (int64_t)INT_MAX + 1) value = (int64_t)INT_MAX + 1;  // saturated
    }
    if (negative) value = -value;
    return (int)std::clamp<int64_t>(value, INT_MIN, INT_MAX);
}

}  // namespace

time_t ConvertTime(const char* text) {
    if (!text) return 0;
    std::string copy(text);
    for (char& c : copy)
        if (c == ' ' || c == ':') c = '-';
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t dash = copy.find('-', start);
        pieces.push_back(copy.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (pieces.size() < 6) return 0;
    struct tm t = {};
    // The year and month offsets are taken in 64 bits so that extreme fields cannot overflow.
    t.tm_year = (int)std::clamp<int64_t>((int64_t)ReadField(pieces[0]) - 1900, INT_MIN, INT_MAX);
    t.tm_mon = (int)std::clamp<int64_t>((int64_t)ReadField(pieces[1]) - 1, INT_MIN, INT_MAX);
    t.tm_mday = ReadField(pieces[2]);
    t.tm_hour = ReadField(pieces[3]);
    t.tm_min = ReadField(pieces[4]);
    t.tm_sec = ReadField(pieces[5]);
    t.tm_isdst = -1;
    return mktime(&t);
}

void Utf8ToUnicode(const char* text, std::wstring* out) {
    if (!text || !out) return;
    out->clear();
    std::vector<wchar_t> buf(std::strlen(text) + 1);
    if (WBASELIB::ConvertUtf8ToUnicode(text, buf.data(), (int)buf.size()) > 0) *out = buf.data();
}

}  // namespace meetingmanager
