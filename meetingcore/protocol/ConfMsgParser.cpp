#include "meetingcore/protocol/ConfMsgParser.h"

#include <tinyxml.h>

#include <strings.h>

#include <cctype>

#include <unordered_map>

#include "framecore/base/WXmlParser.h"
#include "meetingcore/records/RolePermissionTable.h"
#include "meetingcore/protocol/ConfMsgReaderTable.h"
#include "meetingcore/protocol/ConfProtocolLog.h"

namespace {

class ReaderTable final : public ConfMsgReaderTable {
public:
    ReaderTable() {
        RegisterFrontReaders(*this);
        RegisterUserReaders(*this);
        RegisterRoomStateReaders(*this);
        RegisterLayoutReaders(*this);
        RegisterUserDataReaders(*this);
        RegisterRoomMiscReaders(*this);
    }
    void Add(uint16_t wCommandID, ConfMsgReader reader) override { m_map[wCommandID] = reader; }
    ConfMsgReader Find(uint16_t wCommandID) const {
        auto it = m_map.find(wCommandID);
        return it == m_map.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<uint16_t, ConfMsgReader> m_map;
};

const ReaderTable& Readers() {
    static const ReaderTable table;
    return table;
}

// The decode-only codec never sends; it still needs a sender to be set up.
char g_placeholderSender;

// Fields whose values never reach the log.
const char* const kSecretFields[] = {"Token", "CheckCode", "Guid", "UserPassword", "RoomPassword", "ChairPwd"};

bool IsSecretField(const char* name) {
    for (const char* secret : kSecretFields) {
        if (strcasecmp(name, secret) == 0)
            return true;
    }
    return false;
}

void MaskSecrets(TiXmlElement* element) {
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (IsSecretField(child->Value()) && child->Attribute("val") != nullptr)
            child->SetAttribute("val", "********");
        MaskSecrets(child);
    }
}

}  // namespace

namespace confmsg {

bool GetInt(const TiXmlElement* e, const char* name, int& value) {
    return WXmlParser_ParseInt(WXmlParser_GetFieldValue(e, name), value);
}

int IntOr(const TiXmlElement* e, const char* name, int def) {
    int v = def;
    GetInt(e, name, v);
    return v;
}

bool GetAttrInt(const TiXmlElement* e, const char* attribute, int& value) {
    return e != nullptr && WXmlParser_ParseInt(e->Attribute(attribute), value);
}

bool Has(const TiXmlElement* e, const char* name) {
    return WXmlParser_GetFieldValue(e, name) != nullptr;
}

bool GetString(const TiXmlElement* e, const char* name, std::string& value) {
    const char* text = WXmlParser_GetFieldValue(e, name);
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

std::string StringOr(const TiXmlElement* e, const char* name, const char* def) {
    const char* text = WXmlParser_GetFieldValue(e, name);
    return std::string(text != nullptr ? text : def);
}

bool GetBoundedString(const TiXmlElement* e, const char* name, uint32_t size, std::string& value) {
    const char* text = WXmlParser_GetFieldValue(e, name);
    if (text == nullptr || std::char_traits<char>::length(text) >= size)
        return false;
    value = text;
    return true;
}

bool GetGuid(const TiXmlElement* e, const char* name, _GUID& value) {
    return WXmlParser_GetFieldValue(e, name, value) != nullptr;
}

std::string LogText(const TiXmlElement& element) {
    TiXmlElement copy(element);
    MaskSecrets(&copy);
    std::string out;
    CXmlMsgCodec::Serialize(copy, out);
    return out;
}

void LogElement(const char* format, const TiXmlElement& element) {
    if (ConfProtocolLogOpen())
        ConfProtocolLog(format, LogText(element).c_str());
}

}  // namespace confmsg

ConfMsgParser::ConfMsgParser() {
    m_codec.Init(reinterpret_cast<ISessionManager2*>(&g_placeholderSender), 1);
}

ConfMsgParser::~ConfMsgParser() {
    m_codec.FreeBuffers();
    SetSessionID(0);
}

void ConfMsgParser::SetSessionID(uint16_t wSessionID) {
    m_pendingRoles.reset();
    m_pendingPermissions.reset();
    m_pendingGrants = 0;
    m_roleBatchDiscarded = false;
    m_wSessionID = wSessionID;
}

int ConfMsgParser::ProcessMsg(uint16_t wSessionID, unsigned char* pData, uint32_t dwLength,
                              IConfMsgReadCallback* pCallback) {
    if (pCallback == nullptr) {
        ConfProtocolLog("ProcessMsg:pReadCallback is NULL.\n");
        return CONFMSG_NO_CALLBACK;
    }
    m_pCallback = pCallback;

    // The codec is this parser's own and is used on one thread: unframing and parsing need no
    // lock of their own here.
    TiXmlElement cmd("cmd");
    char* pText = nullptr;
    uint32_t dwTextLen = 0;
    if (!m_codec.UnpackFrame(pData, dwLength, pText, dwTextLen) ||
        WXmlParser_LoadCommand(cmd, pText, static_cast<int>(dwTextLen)) == nullptr) {
        ConfProtocolLog("ProcessMsg: cann't En Data.\n");
        return CONFMSG_UNDECODABLE;
    }
    // A command id is a number from 0 to 65535; anything else names no command.
    uint16_t wCommandID = 0;
    int idValue = 0;
    const char* idText = WXmlParser_GetCommand(&cmd, wCommandID);
    if (idText == nullptr || !WXmlParser_ParseInt(idText, idValue) || idValue < 0 || idValue > 0xFFFF)
        return CONFMSG_NO_COMMAND_ID;

    ConfProtocolLog("ProcessMsg  [%d][%d]:Command:%u.\n", static_cast<int>(wSessionID),
                    static_cast<int>(m_wSessionID), static_cast<unsigned>(wCommandID));
    ConfMsgReader reader = Readers().Find(wCommandID);
    if (reader == nullptr)
        return CONFMSG_UNKNOWN_COMMAND;
    return reader(*this, cmd, *pCallback);
}

bool ConfMsgParser::GetRolePermissions(const TiXmlElement& roleElement, RoleInfo& role,
                                       std::map<std::string, RolePermissionInfo>& tree) {
    std::string code;
    if (!confmsg::GetString(&roleElement, "RoleCode", code) || code.empty())
        return false;
    role.code = code;
    if (const TiXmlElement* permissions = roleElement.FirstChildElement("Permissions"))
        GetRolePermissionInfo(*permissions, role, tree, nullptr);
    return true;
}

void ConfMsgParser::GetRolePermissionInfo(const TiXmlElement& element, RoleInfo& role,
                                          std::map<std::string, RolePermissionInfo>& tree,
                                          const RolePermissionInfo* parent) {
    for (const TiXmlElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        int val = 0;
        if (!confmsg::GetAttrInt(child, "val", val) || val != 1)
            continue;
        const std::string code = child->ValueStr();
        if (code.empty())
            continue;
        auto it = tree.find(code);
        if (it == tree.end()) {
            RolePermissionInfo info;
            info.rolePermissionType = meetingcore::RolePermissionTable::NumberOf(code);
            info.code = code;
            if (parent != nullptr)
                info.parent = parent->code;
            it = tree.emplace(code, info).first;
        }
        role.permissions.insert(code);
        // Map nodes never move, so the entry stays valid while the walk below inserts.
        GetRolePermissionInfo(*child, role, tree, &it->second);
    }
}
