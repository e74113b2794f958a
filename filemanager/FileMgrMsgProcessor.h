// The file server's XML messages: writers for the client's requests (ids 8700 to 8716) and
// the reader of the server's answers and notices (8800 to 8815), which calls
// IFileMgrMsgReader. Each message is one "cmd" element whose fields are child elements with a
// "val" attribute, framed by CXmlMsgCodec with compression on.
//
// Logged messages show "UserPassword", "RoomPassword", "Token" and "CheckCode" as a fixed mask;
// the messages sent carry the values.
//
// The processor has no lock of its own: the codec serialises its sends and its reads.
#pragma once

#include <cstdint>

#include "filemanager/FileMgrMsg.h"
#include "meetingcore/protocol/XmlMsgCodec.h"

class ISessionManager2;
class TiXmlElement;

namespace filemanager {

// Command ids.
enum FileMgrCmd : uint16_t {
    FMCMD_LOGIN_REQ = 8700,
    FMCMD_LOGOUT_REQ = 8701,
    FMCMD_SENDFILE_REQ = 8702,
    FMCMD_ADDFILE_REQ = 8703,
    FMCMD_REFRESH_REQ = 8704,
    FMCMD_DELFILE_REQ = 8705,
    FMCMD_ADDDIR_REQ = 8707,
    FMCMD_DELDIR_REQ = 8709,
    FMCMD_RENAME_REQ = 8711,
    FMCMD_MOVE_REQ = 8712,
    FMCMD_RECVFILE_REQ = 8713,
    FMCMD_CANCELCONVERT_REQ = 8716,
    FMCMD_LOGIN_REP = 8800,
    FMCMD_SENDFILE_REP = 8802,
    FMCMD_ADDFILE_REP = 8803,
    FMCMD_ADDFILE = 8804,
    FMCMD_DELFILE_REP = 8805,
    FMCMD_DELFILE = 8806,
    FMCMD_ADDDIR_REP = 8807,
    FMCMD_ADDDIR = 8808,
    FMCMD_DELDIR_REP = 8809,
    FMCMD_DELDIR = 8810,
    FMCMD_RENAME_REP = 8811,
    FMCMD_MOVE_REP = 8812,
    FMCMD_RECVFILE_REP = 8813,
    FMCMD_CONVERT_STATE = 8815,
};

class CFileMgrMsgProcessor {
public:
    CFileMgrMsgProcessor() = default;
    virtual ~CFileMgrMsgProcessor();
    CFileMgrMsgProcessor(const CFileMgrMsgProcessor&) = delete;
    CFileMgrMsgProcessor& operator=(const CFileMgrMsgProcessor&) = delete;

    // False when either is null or the codec cannot be set up.
    bool Init(ISessionManager2* manager, IFileMgrMsgReader* reader);
    // Frees the codec's buffers.
    void Release();

    // Sends the element on the session; with log set, the masked text goes to the log.
    // The codec's result (E_FAIL: too large to frame, nothing sent).
    HRESULT Write(uint16_t session, TiXmlElement& element, bool log);

    // Writers: what they are given is sent; null texts are left out.
    void WriteLoginReq(const char* roomNodeId, uint32_t terminalType, uint32_t roomId, uint8_t loginNameType,
                       const char* userNodeId, const wchar_t* userName, const char* userPassword,
                       const char* roomPassword, const char* token, uint16_t session);
    void WriteLogoutReq(uint16_t session);
    void WriteSendFileReq(const _GUID& guid, const wchar_t* extName, uint32_t fileSize, uint8_t saveInServer,
                          uint8_t needConvert, const char* convertFormat, uint16_t quality, uint16_t session);
    void WriteAddFileReq(const WFILELISTITEM& item, uint16_t session);
    void WriteRefreshReq(uint16_t session);
    void WriteDelFileReq(const _GUID& guid, uint16_t session);
    void WriteAddDirReq(const WFILELISTITEM& item, uint16_t session);
    void WriteDelDirReq(const _GUID& guid, uint16_t session);
    void WriteRenameReq(const _GUID& guid, const wchar_t* name, uint16_t session);
    void WriteMoveReq(const _GUID& guid, const _GUID& parent, uint16_t session);
    void WriteRecvFileReq(const _GUID& guid, uint32_t checkCode, uint16_t appId, const char* addrLink,
                          uint16_t session);
    void WriteCancelConvertReq(const _GUID& guid, uint16_t session);

    // Reads one received packet and calls the reader. False without a reader, for a packet
    // that does not unframe or parse, without a command id, for an id not read here, when a
    // required GUID is missing or unreadable, and when the reader call says so (8804 and
    // 8808: the last element's result, false when none was read).
    bool ProcessMsg(const unsigned char* data, uint32_t length);

private:
    void WriteItem(uint16_t id, const WFILELISTITEM& item, uint16_t session);
    bool ReadFileList(const TiXmlElement& cmd, bool folders);
    bool ReadConvertInfo(const TiXmlElement& cmd);

    ISessionManager2* m_pManager = nullptr;
    IFileMgrMsgReader* m_pReader = nullptr;
    CXmlMsgCodec m_codec;
};

}  // namespace filemanager
