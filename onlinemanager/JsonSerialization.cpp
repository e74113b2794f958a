#include "onlinemanager/JsonSerialization.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "onlinemanager/PresenceRecords.h"

namespace onlinemanager {

namespace {

using rapidjson::Document;
using rapidjson::StringRef;
using rapidjson::Value;

// Texts come from other users: read without recursion, so that no nesting depth exhausts the stack.
void ParseText(Document* doc, const std::string& text) {
    doc->Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
}

std::string ToString(const Document& doc) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    if (!doc.Accept(writer)) return {};
    return std::string(text.GetString(), text.GetSize());
}

// -1 unless the document is an object with a string "method"; otherwise the comparison of
// method with it (0 when equal).
int DocumentMethodCompare(const Document& doc, const char* methodKey, const char* method) {
    if (!doc.IsObject()) return -1;
    const auto it = doc.FindMember(methodKey);
    if (it == doc.MemberEnd() || !it->value.IsString()) return -1;
    return std::string(method).compare(std::string(it->value.GetString(), it->value.GetStringLength()));
}

void ReadUint(const Value& object, const char* name, uint32_t* field) {
    const auto it = object.FindMember(name);
    if (it != object.MemberEnd() && it->value.IsUint()) *field = it->value.GetUint();
}

std::string ReadString(const Value& object, const char* name) {
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return {};
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

}  // namespace

// The message skeleton: version, method and an empty params object.
static Document BasicDocument(const char* versionKey, const char* version, const char* methodKey, const char* method,
                              const char* paramsKey) {
    Document doc;
    doc.SetObject();
    auto& a = doc.GetAllocator();
    doc.AddMember(StringRef(versionKey), StringRef(version), a);
    doc.AddMember(StringRef(methodKey), StringRef(method), a);
    doc.AddMember(StringRef(paramsKey), Value(rapidjson::kObjectType), a);
    return doc;
}

std::string JsonSerialization::FormatInviteUserMsg(const InviteData& data) {
    Document doc = BasicDocument(m_versionKey, m_version, m_methodKey, "InviteUser", m_paramsKey);
    auto& a = doc.GetAllocator();
    Value& params = doc[m_paramsKey];
    params.AddMember("inviteCode", data.inviteCode, a);
    params.AddMember("roomCreateTime", data.roomCreateTime, a);
    params.AddMember("roomCompanyId", data.roomCompanyId, a);
    params.AddMember("proxyUserId", data.proxyUserId, a);
    params.AddMember("calloutType", unsigned(data.calloutType), a);
    params.AddMember("meetingId", data.meetingId, a);
    params.AddMember("isForce", data.isForce, a);
    Value inviter(rapidjson::kObjectType);
    inviter.AddMember("userId", data.inviter.userId, a);
    inviter.AddMember("userName", Value(data.inviter.userName.c_str(), rapidjson::SizeType(data.inviter.userName.size()), a), a);
    inviter.AddMember("terminal", Value(data.inviter.terminal.c_str(), rapidjson::SizeType(data.inviter.terminal.size()), a), a);
    params.AddMember("inviter", inviter, a);
    return ToString(doc);
}

InviteData* JsonSerialization::ParseInviteUserMsg(const std::string& text, InviteData* out) {
    if (out == nullptr) return out;
    Document doc;
    ParseText(&doc, text);
    if (doc.HasParseError() || !doc.IsObject()) return out;
    if (DocumentMethodCompare(doc, m_methodKey, "InviteUser") != 0) return out;
    const auto paramsIt = doc.FindMember(m_paramsKey);
    if (paramsIt == doc.MemberEnd() || !paramsIt->value.IsObject()) return out;
    const Value& params = paramsIt->value;
    ReadUint(params, "inviteCode", &out->inviteCode);
    ReadUint(params, "roomCreateTime", &out->roomCreateTime);
    ReadUint(params, "roomCompanyId", &out->roomCompanyId);
    ReadUint(params, "proxyUserId", &out->proxyUserId);
    uint32_t callout = out->calloutType;
    ReadUint(params, "calloutType", &callout);
    out->calloutType = uint16_t(callout);
    ReadUint(params, "meetingId", &out->meetingId);
    const auto force = params.FindMember("isForce");
    out->isForce = force != params.MemberEnd() && force->value.IsTrue();
    const auto inviter = params.FindMember("inviter");
    if (inviter != params.MemberEnd() && inviter->value.IsObject()) {
        ReadUint(inviter->value, "userId", &out->inviter.userId);
        out->inviter.userName = ReadString(inviter->value, "userName");
        out->inviter.terminal = ReadString(inviter->value, "terminal");
    }
    return out;
}

std::string JsonSerialization::FormatAcceptInviteMsg(const zbmeeting::TerminalType& type) {
    Document doc = BasicDocument(m_versionKey, m_version, m_methodKey, "AcceptInvite", m_paramsKey);
    const std::string terminal = std::to_string(int32_t(type));
    doc[m_paramsKey].AddMember("terminal", Value(terminal.c_str(), rapidjson::SizeType(terminal.size()), doc.GetAllocator()),
                               doc.GetAllocator());
    return ToString(doc);
}

std::string JsonSerialization::FormatRejectInviteMsg(const zbmeeting::TerminalType& type, int reason) {
    Document doc = BasicDocument(m_versionKey, m_version, m_methodKey, "RejectInvite", m_paramsKey);
    auto& a = doc.GetAllocator();
    const std::string terminal = std::to_string(int32_t(type));
    doc[m_paramsKey].AddMember("terminal", Value(terminal.c_str(), rapidjson::SizeType(terminal.size()), a), a);
    doc[m_paramsKey].AddMember("mode", uint32_t(reason), a);
    return ToString(doc);
}

std::string JsonSerialization::FormatLoginExtInfo(const zbmeeting::TerminalType& type) {
    Document doc;
    doc.SetObject();
    doc.AddMember(StringRef(m_terminalTypeKey), uint32_t(type), doc.GetAllocator());
    return ToString(doc);
}

int JsonSerialization::ParseLoginExtInfo(const std::string& text) {
    Document doc;
    ParseText(&doc, text);
    if (doc.HasParseError() || !doc.IsObject()) return 0;
    const auto it = doc.FindMember(m_terminalTypeKey);
    if (it == doc.MemberEnd()) return 0;
    if (it->value.IsUint()) return int(it->value.GetUint());
    if (it->value.IsString()) return int(ParseDecimalU32(std::string(it->value.GetString(), it->value.GetStringLength()).c_str()));
    return 0;
}

}  // namespace onlinemanager
