#include "filemanager/FileMgrMsgProcessor.h"

#include <arpa/inet.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "filemanager/FileManagerLog.h"
#include "framecore/base/WTextConv.h"
#include "framecore/base/WXmlParser.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/protocol/ConfMsgProcessor.h"

namespace filemanager {

namespace {

void AddText(TiXmlElement* cmd, const char* name, const char* value) {
    if (value != nullptr) WXmlParser_AddFieldValue(cmd, name, value);
}

void AddWide(TiXmlElement* cmd, const char* name, const wchar_t* value) {
    if (value != nullptr) WXmlParser_AddFieldValue(cmd, name, value);
}

void AddU32(TiXmlElement* cmd, const char* name, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    WXmlParser_AddFieldValue(cmd, name, text);
}

// A wide field of a fixed width, cut to fit when longer.
template <size_t N>
const wchar_t* Fixed(const wchar_t (&field)[N], std::wstring& keep) {
    keep.assign(field, wcsnlen(field, N));
    return keep.c_str();
}

uint32_t ReadU32(const TiXmlElement& cmd, const char* name, int fallback = 0) {
    int v = fallback;
    WXmlParser_GetFieldValue(&cmd, name, v);
    return static_cast<uint32_t>(v);
}

// A wide text taken up to the width of its field (chars, terminator included).
void ReadWide(const TiXmlElement& cmd, const char* name, wchar_t* out, uint32_t chars) {
    out[0] = 0;
    const char* text = WXmlParser_GetFieldValue(&cmd, name);
    if (text == nullptr) return;
    std::vector<wchar_t> wide(std::strlen(text) + 1, 0);
    if (WBASELIB::ConvertUtf8ToUnicode(text, wide.data(), static_cast<int>(wide.size())) <= 0) return;
    const size_t n = std::min<size_t>(wcsnlen(wide.data(), wide.size()), chars - 1);
    std::wmemcpy(out, wide.data(), n);
    out[n] = 0;
}

// A narrow text copied up to size - 1 bytes.
void ReadCut(const TiXmlElement& cmd, const char* name, char* out, uint32_t size) {
    out[0] = 0;
    const char* text = WXmlParser_GetFieldValue(&cmd, name);
    if (text == nullptr) return;
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

bool ReadGuid(const TiXmlElement& cmd, const char* name, _GUID& guid) {
    return WXmlParser_GetFieldValue(&cmd, name, guid) != nullptr;
}

void LogMasked(const char* format, const TiXmlElement& element, uint16_t session, bool withSession) {
    if (!FileMgr_LogOpen()) return;
    std::string text;
    CConfMsgProcessor::SerializeMasked(element, text);
    if (withSession)
        FM_LOG(format, static_cast<unsigned>(session), text.c_str());
    else
        FM_LOG(format, text.c_str());
}

}  // namespace

CFileMgrMsgProcessor::~CFileMgrMsgProcessor() { Release(); }

bool CFileMgrMsgProcessor::Init(ISessionManager2* manager, IFileMgrMsgReader* reader) {
    if (manager == nullptr || reader == nullptr) return false;
    if (!m_codec.Init(manager, 1)) return false;
    m_pManager = manager;
    m_pReader = reader;
    return true;
}

void CFileMgrMsgProcessor::Release() { m_codec.FreeBuffers(); }

HRESULT CFileMgrMsgProcessor::Write(uint16_t session, TiXmlElement& element, bool log) {
    if (log) LogMasked("Write:ID:%u,data:%s.\n", element, session, true);
    return m_codec.SendCmd(element, session);
}

void CFileMgrMsgProcessor::WriteLoginReq(const char* roomNodeId, uint32_t terminalType, uint32_t roomId,
                                         uint8_t loginNameType, const char* userNodeId, const wchar_t* userName,
                                         const char* userPassword, const char* roomPassword, const char* token,
                                         uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_LOGIN_REQ);
    WXmlParser_SetVersion(&cmd, "0");
    AddText(&cmd, "RoomNodeID", roomNodeId);
    AddU32(&cmd, "TerminalType", terminalType);
    AddU32(&cmd, "RoomID", roomId);
    AddU32(&cmd, "LoginNameType", loginNameType);
    AddText(&cmd, "UserNodeID", userNodeId);
    AddWide(&cmd, "UserName", userName);
    AddText(&cmd, "Token", token);
    SESSIONINFO info;
    if (m_pManager != nullptr && SUCCEEDED(m_pManager->GetSessionInfo(session, &info))) {
        char ip[INET_ADDRSTRLEN] = {};
        in_addr addr{};
        addr.s_addr = info.dwRemoteIP;
        inet_ntop(AF_INET, &addr, ip, sizeof(ip));
        char link[64];
        std::snprintf(link, sizeof(link), "%s:%d", ip, static_cast<int>(info.wRemotePort));
        AddText(&cmd, "LoginServerAddr", link);
    }
    AddText(&cmd, "UserPassword", userPassword ? userPassword : "");
    AddText(&cmd, "RoomPassword", roomPassword ? roomPassword : "");
    LogMasked("WriteLoginReq:%s.\n", cmd, session, false);
    Write(session, cmd, false);
}

void CFileMgrMsgProcessor::WriteLogoutReq(uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_LOGOUT_REQ);
    Write(session, cmd, true);
}

void CFileMgrMsgProcessor::WriteSendFileReq(const _GUID& guid, const wchar_t* extName, uint32_t fileSize,
                                            uint8_t saveInServer, uint8_t needConvert, const char* convertFormat,
                                            uint16_t quality, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_SENDFILE_REQ);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    AddWide(&cmd, "ExtName", extName);
    AddU32(&cmd, "FileSize", fileSize);
    AddU32(&cmd, "SaveInServer", saveInServer);
    AddU32(&cmd, "NeedConvert", needConvert);
    AddText(&cmd, "ConvertFormat", convertFormat);
    AddU32(&cmd, "ConvertDPIQuality", quality);
    Write(session, cmd, true);
}

void CFileMgrMsgProcessor::WriteItem(uint16_t id, const WFILELISTITEM& item, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, id);
    std::wstring display, name, ext, url;
    WXmlParser_AddFieldValue(&cmd, "Guid", item.guidFile);
    WXmlParser_AddFieldValue(&cmd, "GuidParent", item.guidParent);
    AddWide(&cmd, "FileDisplayName", Fixed(item.strFileDisplayName, display));
    AddWide(&cmd, "FileName", Fixed(item.strFileName, name));
    AddWide(&cmd, "FileExName", Fixed(item.strFileExName, ext));
    AddU32(&cmd, "FileSize", item.dwFileSize);
    AddU32(&cmd, "CreatorID", item.dwCreatorID);
    AddU32(&cmd, "FileType", item.wFileType);
    AddU32(&cmd, "FileWidth", item.wFileWidth);
    AddU32(&cmd, "FileHeight", item.wFileHeight);
    AddU32(&cmd, "SubFileCount", item.wSubFileCount);
    AddU32(&cmd, "CheckCode", item.dwCheckCode);
    AddWide(&cmd, "FileUrl", Fixed(item.strFileUrl, url));
    AddU32(&cmd, "ServerAppID", item.wFileServerAppID);
    const std::string link(item.strFileServerAddrLink, strnlen(item.strFileServerAddrLink, sizeof(item.strFileServerAddrLink)));
    AddText(&cmd, "ServerAddrLink", link.c_str());
    Write(session, cmd, true);
}

void CFileMgrMsgProcessor::WriteAddFileReq(const WFILELISTITEM& item, uint16_t session) {
    WriteItem(FMCMD_ADDFILE_REQ, item, session);
}

void CFileMgrMsgProcessor::WriteRefreshReq(uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_REFRESH_REQ);
    Write(session, cmd, false);
}

namespace {
void GuidOnly(CFileMgrMsgProcessor& p, uint16_t id, const _GUID& guid, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, id);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    p.Write(session, cmd, true);
}
}  // namespace

void CFileMgrMsgProcessor::WriteDelFileReq(const _GUID& guid, uint16_t session) {
    GuidOnly(*this, FMCMD_DELFILE_REQ, guid, session);
}

void CFileMgrMsgProcessor::WriteAddDirReq(const WFILELISTITEM& item, uint16_t session) {
    WriteItem(FMCMD_ADDDIR_REQ, item, session);
}

void CFileMgrMsgProcessor::WriteDelDirReq(const _GUID& guid, uint16_t session) {
    GuidOnly(*this, FMCMD_DELDIR_REQ, guid, session);
}

void CFileMgrMsgProcessor::WriteRenameReq(const _GUID& guid, const wchar_t* name, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_RENAME_REQ);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    AddWide(&cmd, "FileDisplayName", name);
    Write(session, cmd, true);
}

void CFileMgrMsgProcessor::WriteMoveReq(const _GUID& guid, const _GUID& parent, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_MOVE_REQ);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    WXmlParser_AddFieldValue(&cmd, "ParentGuid", parent);
    Write(session, cmd, true);
}

void CFileMgrMsgProcessor::WriteRecvFileReq(const _GUID& guid, uint32_t checkCode, uint16_t appId,
                                            const char* addrLink, uint16_t session) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, FMCMD_RECVFILE_REQ);
    WXmlParser_AddFieldValue(&cmd, "Guid", guid);
    AddU32(&cmd, "CheckCode", checkCode);
    AddU32(&cmd, "SrvAppID", appId);
    AddText(&cmd, "SrvAddrLink", addrLink);
    Write(session, cmd, true);
}

void CFileMgrMsgProcessor::WriteCancelConvertReq(const _GUID& guid, uint16_t session) {
    GuidOnly(*this, FMCMD_CANCELCONVERT_REQ, guid, session);
}

bool CFileMgrMsgProcessor::ReadFileList(const TiXmlElement& cmd, bool folders) {
    bool result = false;
    const char* tag = folders ? "FileDir" : "File";
    for (const TiXmlElement* e = cmd.FirstChildElement(tag); e != nullptr; e = e->NextSiblingElement(tag)) {
        WFILELISTITEM item;
        if (!ReadGuid(*e, "Guid", item.guidFile)) continue;
        ReadGuid(*e, "GuidParent", item.guidParent);
        ReadWide(*e, "FileDisplayName", item.strFileDisplayName, 1040);
        item.dwCreatorID = ReadU32(*e, "CreatorID");
        item.wFileType = static_cast<uint16_t>(ReadU32(*e, "FileType"));
        if (folders) {
            result = m_pReader->OnAddDir(item);
            continue;
        }
        ReadWide(*e, "FileName", item.strFileName, 1040);
        ReadWide(*e, "FileExName", item.strFileExName, 16);
        item.dwFileSize = ReadU32(*e, "FileSize");
        item.wFileWidth = static_cast<uint16_t>(ReadU32(*e, "FileWidth"));
        item.wFileHeight = static_cast<uint16_t>(ReadU32(*e, "FileHeight"));
        item.wSubFileCount = static_cast<uint16_t>(ReadU32(*e, "SubFileCount"));
        item.dwCheckCode = ReadU32(*e, "CheckCode");
        ReadWide(*e, "FileUrl", item.strFileUrl, 512);
        item.wFileServerAppID = static_cast<uint16_t>(ReadU32(*e, "ServerAppID"));
        ReadCut(*e, "ServerAddrLink", item.strFileServerAddrLink, sizeof(item.strFileServerAddrLink));
        result = m_pReader->OnAddFile(item);
    }
    return result;
}

bool CFileMgrMsgProcessor::ReadConvertInfo(const TiXmlElement& cmd) {
    FileConvertInfo info;
    if (!ReadGuid(cmd, "Guid", info.guidFile)) return false;
    if (WXmlParser_GetFieldValue(&cmd, "ConvertStatus") == nullptr) return false;
    info.dwConvertStatus = ReadU32(cmd, "ConvertStatus");
    info.dwRemainTime = ReadU32(cmd, "RemainTime");
    info.dwFileSize = ReadU32(cmd, "FileSize");
    info.dwSubFileCount = ReadU32(cmd, "SubFileCount");
    info.dwFileWidth = ReadU32(cmd, "FileWidth");
    info.dwFileHeight = ReadU32(cmd, "FileHeight");
    info.dwCheckCode = ReadU32(cmd, "CheckCode");
    info.dwQueueFiles = ReadU32(cmd, "QueueFiles");
    info.dwServerAppID = ReadU32(cmd, "ServerAppID");
    ReadCut(cmd, "ServerAddrLink", info.szServerAddrLink, sizeof(info.szServerAddrLink));
    // Texts that do not fit their field are not taken at all.
    WXmlParser_GetFieldValue(&cmd, "FileUrl", info.szFileUrl, sizeof(info.szFileUrl));
    WXmlParser_GetFieldValue(&cmd, "FileExName", info.szFileExName, sizeof(info.szFileExName));
    return m_pReader->OnConvertFile(info);
}

bool CFileMgrMsgProcessor::ProcessMsg(const unsigned char* data, uint32_t length) {
    if (m_pReader == nullptr) {
        FM_LOG("CFileMgrMsgProcessor::ProcessMsg reader is empty!.\n");
        return false;
    }
    TiXmlElement cmd("cmd");
    if (data == nullptr || !m_codec.DecodeCmd(data, length, cmd)) {
        FM_LOG("CFileMgrMsgProcessor::ProcessMsg m_msgPack faild!.\n");
        return false;
    }
    uint16_t id = 0;
    if (WXmlParser_GetCommand(&cmd, id) == nullptr) {
        FM_LOG("CFileMgrMsgProcessor::ProcessMsg WXmlParser_GetCommand faild!.\n");
        return false;
    }
    FM_LOG("CFileMgrMsgProcessor::ProcessMsg %u 0x%x.\n", static_cast<unsigned>(id), static_cast<unsigned>(id));

    const uint16_t result = static_cast<uint16_t>(ReadU32(cmd, "Result", -1));
    _GUID guid = GUID_NULL;
    switch (id) {
        case FMCMD_LOGIN_REP:
            return m_pReader->OnLoginRep(ReadU32(cmd, "UserID"), result, static_cast<uint8_t>(ReadU32(cmd, "Right")),
                                         ReadU32(cmd, "EnableSaveFile") != 0);
        case FMCMD_ADDFILE:
            return ReadFileList(cmd, false);
        case FMCMD_ADDDIR:
            return ReadFileList(cmd, true);
        case FMCMD_CONVERT_STATE:
            return ReadConvertInfo(cmd);
        case FMCMD_SENDFILE_REP:
        case FMCMD_ADDFILE_REP:
        case FMCMD_DELFILE_REP:
        case FMCMD_DELFILE:
        case FMCMD_ADDDIR_REP:
        case FMCMD_DELDIR_REP:
        case FMCMD_DELDIR:
        case FMCMD_RENAME_REP:
        case FMCMD_MOVE_REP:
        case FMCMD_RECVFILE_REP:
            break;
        default:
            return false;
    }
    if (!ReadGuid(cmd, "Guid", guid)) return false;
    switch (id) {
        case FMCMD_SENDFILE_REP:
        case FMCMD_RECVFILE_REP: {
            const uint32_t check = ReadU32(cmd, "CheckCode");
            const uint16_t app = static_cast<uint16_t>(ReadU32(cmd, "SrvAppID"));
            const char* link = WXmlParser_GetFieldValue(&cmd, "SrvAddrLink");
            return id == FMCMD_SENDFILE_REP ? m_pReader->OnSendFileRep(guid, result, check, app, link)
                                            : m_pReader->OnRecvFileRep(guid, result, check, app, link);
        }
        case FMCMD_ADDFILE_REP:
            return m_pReader->OnAddFileRep(guid, result);
        case FMCMD_DELFILE_REP:
            return m_pReader->OnDelFileRep(guid, result);
        case FMCMD_DELFILE:
            return m_pReader->OnDelFile(guid);
        case FMCMD_ADDDIR_REP:
            return m_pReader->OnAddDirRep(guid, result);
        case FMCMD_DELDIR_REP:
            return m_pReader->OnDelDirRep(guid, result);
        case FMCMD_DELDIR:
            return m_pReader->OnDelDir(guid);
        case FMCMD_RENAME_REP: {
            wchar_t name[1040];
            ReadWide(cmd, "FileDisplayName", name, 1040);
            return m_pReader->OnRenameRep(guid, name, result);
        }
        case FMCMD_MOVE_REP: {
            _GUID parent = GUID_NULL;
            if (!ReadGuid(cmd, "ParentGuid", parent)) return false;
            return m_pReader->OnMoveFileRep(guid, parent, result);
        }
        default:
            return false;
    }
}

}  // namespace filemanager
