#include "ZODudu/wmultiavmp/zbp_port/ZbpCpProtocol.h"

#include <algorithm>

namespace zbp_port {

using avcore::ZbpPortErrCode;
using avcore::ZbpUserInfo;
using avcore::ZbpUserTerminalInfo;

void ZbpCpProtocol::CpCmdInit(rapidjson::Document* doc, const char* business, uint64_t id) {
    if (doc == nullptr) return;
    doc->SetObject();
    rapidjson::Document::AllocatorType& alloc = doc->GetAllocator();
    doc->AddMember("business", rapidjson::StringRef(business != nullptr ? business : ""), alloc);
    doc->AddMember("id", rapidjson::Value(id), alloc);
}

const rapidjson::Value* ZbpCpProtocol::CpCmdFind(const rapidjson::Value& msg, const char* name) {
    if (!msg.IsObject() || name == nullptr) return nullptr;
    const auto it = msg.FindMember(name);
    return it == msg.MemberEnd() ? nullptr : &it->value;
}

int ZbpCpProtocol::CpCmdGetResultCode(const rapidjson::Value& msg) {
    return CpCmdGetInt(msg, "result", kZbpMissingResult);
}

unsigned int ZbpCpProtocol::CpCmdGetSeqId(const rapidjson::Value& msg) {
    return CpCmdGetUInt(msg, "seq_id", kZbpMissingResult);
}

const char* ZbpCpProtocol::CpCmdGetString(const rapidjson::Value& msg, const char* name) {
    const rapidjson::Value* v = CpCmdFind(msg, name);
    return v != nullptr && v->IsString() ? v->GetString() : nullptr;
}

int ZbpCpProtocol::CpCmdGetInt(const rapidjson::Value& msg, const char* name, int def) {
    const rapidjson::Value* v = CpCmdFind(msg, name);
    return v != nullptr && v->IsInt() ? v->GetInt() : def;
}

unsigned int ZbpCpProtocol::CpCmdGetUInt(const rapidjson::Value& msg, const char* name, unsigned int def) {
    const rapidjson::Value* v = CpCmdFind(msg, name);
    return v != nullptr && v->IsUint() ? v->GetUint() : def;
}

void ZbpCpProtocol::CpCmdParseUserStatus(const rapidjson::Value& msg, WBASELIB::Vector<ZbpUserInfo>* users) {
    const rapidjson::Value* list = CpCmdFind(msg, "user_info");
    if (users == nullptr || list == nullptr || !list->IsArray()) return;
    for (const rapidjson::Value& element : list->GetArray()) {
        const char* userId = CpCmdGetString(element, "user_id");
        if (userId == nullptr) continue;
        ZbpUserInfo user;
        user.user_id = userId;
        const WBASELIB::TStringBase<char> customState(CpCmdGetString(element, "custom_state"));
        const WBASELIB::TStringBase<char> extendInfo(CpCmdGetString(element, "extend_info"));
        const rapidjson::Value* types = CpCmdFind(element, "mutex_types");
        if (types != nullptr && types->IsArray()) {
            for (const rapidjson::Value& type : types->GetArray()) {
                if (!type.IsString()) continue;
                ZbpUserTerminalInfo terminal;
                terminal.mutex_type = type.GetString();
                terminal.status = 1;
                terminal.custom_state = customState;
                terminal.extend_info = extendInfo;
                user.terminals.Add(std::move(terminal));
            }
        }
        users->Add(std::move(user));
    }
}

void ZbpCpProtocol::CpCmdParseFriendListStatus(const rapidjson::Value& msg,
                                               WBASELIB::Vector<ZbpUserInfo>* users) {
    const rapidjson::Value* list = CpCmdFind(msg, "member_state_list");
    if (users == nullptr || list == nullptr || !list->IsArray()) return;
    for (const rapidjson::Value& element : list->GetArray()) {
        const char* uid = CpCmdGetString(element, "uid");
        if (uid == nullptr) continue;
        ZbpUserInfo user;
        user.user_id = uid;
        const rapidjson::Value* online = CpCmdFind(element, "online_info");
        if (online != nullptr && online->IsArray()) {
            for (const rapidjson::Value& entry : online->GetArray()) {
                ZbpUserTerminalInfo terminal;
                terminal.mutex_type = CpCmdGetString(entry, "mutex_type");
                terminal.status = CpCmdGetInt(entry, "state", 0) == 1 ? 1 : 0;
                terminal.custom_state = CpCmdGetString(entry, "custom_state");
                terminal.extend_info = CpCmdGetString(entry, "extend_info");
                user.terminals.Add(std::move(terminal));
            }
        }
        users->Add(std::move(user));
    }
}

ZbpPortErrCode ZbpCpProtocol::CpResult2PortErrCode(int result) {
    switch (result) {
    case 0: return avcore::ZBP_PORT_OK;
    case 1000000: return avcore::ZBP_PORT_RESULT_1000000;
    case 1000001:
    case 1000002: return avcore::ZBP_PORT_RESULT_1000001;
    case 1000004: return avcore::ZBP_PORT_RESULT_1000004;
    case 1000005: return avcore::ZBP_PORT_RESULT_1000005;
    case 1000006: return avcore::ZBP_PORT_INVALID_ARG;
    case 1000007: return avcore::ZBP_PORT_RESULT_1000007;
    case 1000008: return avcore::ZBP_PORT_RESULT_1000008;
    case 1000010: return avcore::ZBP_PORT_LOGIN_CONFLICT;
    default: return avcore::ZBP_PORT_UNKNOWN;  // 1000003, 1000009 and everything else
    }
}

unsigned int RequestIdGens::BeginRequest(int channel) {
    if (channel < 0 || channel >= kChannels) return 0;
    Channel& c = m_channels[channel];
    const uint32_t id = c.next++;
    if (c.outstanding.size() >= kMaxOutstanding) c.outstanding.pop_front();
    c.outstanding.push_back(id);
    return id;
}

void RequestIdGens::FinishRequest(int channel, unsigned int id) {
    if (channel < 0 || channel >= kChannels) return;
    std::deque<uint32_t>& ids = m_channels[channel].outstanding;
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

bool RequestIdGens::IsOutstanding(int channel, unsigned int id) const {
    if (channel < 0 || channel >= kChannels) return false;
    const std::deque<uint32_t>& ids = m_channels[channel].outstanding;
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace zbp_port
