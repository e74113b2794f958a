// The file-transfer wire format. A transfer talks to the room's file server over one control
// session (login, per-sub-file requests and replies, Bye) and one session per channel (start,
// seek, data, end of data). Every message is one application payload of a session: a U16 type
// first, little-endian integers without padding, texts as a U16 length counting the NUL, then
// the UTF-8 bytes with the NUL.
//
// CFileMsgProcessor writes the client's messages onto a session and decodes received payloads
// into calls of the two reader interfaces. It keeps no state between messages.
//
// Locks: the one process-wide m_SendBufferLock (recursive) guards m_pbSendBuffer, shared by every
// processor; a variable-length message is built in that buffer and handed to
// ISessionManager::Send while the lock is held. The session manager copies the bytes before it
// returns and never waits there for another thread that writes file-transfer messages, so the
// lock is a leaf apart from that call.
#pragma once

#include <cstdint>

#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace filetransfer {

// Message types.
constexpr uint16_t FILEMSG_SENDLOGIN_REQ = 0x1400;
constexpr uint16_t FILEMSG_RECVLOGIN_REQ = 0x1401;
constexpr uint16_t FILEMSG_BYE = 0x1402;
constexpr uint16_t FILEMSG_SEND_REQ = 0x1404;
constexpr uint16_t FILEMSG_RECV_REQ = 0x1405;
constexpr uint16_t FILEMSG_SENDLOGIN_REP = 0x1410;
constexpr uint16_t FILEMSG_RECVLOGIN_REP = 0x1411;
constexpr uint16_t FILEMSG_SEND_REP = 0x1414;
constexpr uint16_t FILEMSG_RECV_REP = 0x1415;
constexpr uint16_t FILEMSG_SEND_START = 0x1420;
constexpr uint16_t FILEMSG_RECV_START = 0x1421;
constexpr uint16_t FILEMSG_FILE_SEEK = 0x1422;
constexpr uint16_t FILEMSG_SEND_OK = 0x1423;
constexpr uint16_t FILEMSG_RECV_OK = 0x1424;
constexpr uint16_t FILEMSG_FILE_DATA = 0x1425;

// Size of the shared send buffer, and so of the longest message written.
constexpr uint32_t FILEMSG_SEND_BUFFER_SIZE = 65536;
// Bytes of a sub-file name with its NUL.
constexpr uint32_t SUBFILE_NAME_SIZE = 1041;

// One sub-file of a transfer.
struct SubFileItem {
    uint32_t dwChannelID = 0;     // channel now carrying the sub-file, 0 = none
    uint32_t dwChannelParam = 0;  // the server's parameter for that channel (download)
    uint32_t dwFileIndex = 0;     // position in the table, the index of the messages
    uint32_t dwFileSize = 0;
    uint32_t dwTransferred = 0;
    uint8_t bReady = 0;           // upload with compression: the packed copy exists
    uint8_t bCompressed = 0;      // travels gzip-compressed
    uint8_t bMainFile = 0;
    char szFileName[SUBFILE_NAME_SIZE] = {};  // relative path, "/" between folders
};
static_assert(sizeof(SubFileItem) == 1064, "sub-file record layout");

// Callbacks of the control session's messages. user id and file id are the two words the
// transfer stored on the session. Texts are NUL-terminated inside the received payload.
class CFileControlMsgReader {
public:
    virtual ~CFileControlMsgReader() = default;
    virtual void OnBye(uint32_t userId, uint32_t fileId, uint16_t session) = 0;
    virtual void OnSendLoginRep(uint32_t userId, uint32_t fileId, uint16_t result, char* url, uint16_t session) = 0;
    virtual void OnRecvLoginRep(uint32_t userId, uint32_t fileId, uint32_t totalSize, uint16_t result,
                                uint16_t subFileCount, char* url, uint16_t session) = 0;
    virtual void OnSendRep(uint32_t userId, uint32_t fileId, uint32_t channelId, uint32_t channelParam,
                           uint16_t subFileIndex, uint16_t result, uint16_t session) = 0;
    virtual void OnRecvRep(uint32_t userId, uint32_t fileId, uint32_t channelId, uint32_t channelParam,
                           SubFileItem& item, uint16_t result, uint16_t session) = 0;
    // A RecvRep that was well formed but whose sub-file name was refused (too long for the
    // record, starting at the root or with a ".." level): the request it answers is not granted.
    virtual void OnRecvRepRefused(uint32_t /*userId*/, uint32_t /*fileId*/, uint16_t /*subFileIndex*/,
                                  uint16_t /*session*/) {}
};

// Callbacks of a channel session's messages.
class CFileDataMsgReader {
public:
    virtual ~CFileDataMsgReader() = default;
    virtual void OnSendOK(uint32_t channelId, uint16_t session) = 0;
    virtual void OnRecvOK(uint32_t channelId, uint16_t session) = 0;
    virtual void OnSeek(uint32_t channelId, uint32_t offset, uint16_t session) = 0;
    virtual void OnFileData(uint32_t channelId, uint32_t offset, uint8_t* data, uint32_t length,
                            uint16_t session) = 0;
};

class CFileMsgProcessor {
public:
    CFileMsgProcessor() = default;
    virtual ~CFileMsgProcessor() = default;
    CFileMsgProcessor(const CFileMsgProcessor&) = delete;
    CFileMsgProcessor& operator=(const CFileMsgProcessor&) = delete;

    // Keeps the three pointers (the readers may be null); false for a null session manager.
    bool Init(ISessionManager* sessionManager, CFileControlMsgReader* controlReader,
              CFileDataMsgReader* dataReader);

    // Writers: each sends one message on session and returns the send result (negative on
    // failure, E_PENDING when the session's window is full). E_UNEXPECTED before Init.
    // A null main name goes out as n = 0 without text, an empty one as n = 1 and a NUL; a name
    // that does not fit the message (65535 bytes with its NUL, and the send buffer) gives
    // E_INVALIDARG without sending.
    HRESULT WriteSendLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& file, uint32_t totalSize,
                              uint16_t subFileCount, const char* mainName, uint16_t session);
    HRESULT WriteRecvLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& file, uint16_t session);
    HRESULT WriteBye(uint16_t session);
    // Index, size, flags and name (up to its NUL or the end of the field) from the record.
    HRESULT WriteSendReq(const SubFileItem& item, uint16_t session);
    HRESULT WriteRecvReq(uint16_t subFileIndex, uint16_t session);
    HRESULT WriteSendStart(uint32_t channelId, bool keepAlive, uint32_t channelParam, uint16_t session);
    HRESULT WriteRecvStart(uint32_t channelId, bool keepAlive, uint32_t channelParam, uint16_t session);
    HRESULT WriteFileSeek(uint32_t channelId, uint32_t offset, uint16_t session);
    HRESULT WriteSendOK(uint32_t channelId, uint16_t session);
    HRESULT WriteRecvOK(uint32_t channelId, uint16_t session);
    // E_INVALIDARG without sending for null data, a length of 0 or more than fits the buffer.
    // Failures are not logged here: the channel handles a full window.
    HRESULT WriteFileData(uint32_t channelId, uint32_t offset, const uint8_t* data, uint32_t length,
                          uint16_t session);

    // Decodes one received payload and calls one reader operation. word1 and word2 are the
    // session's user words (control session: file id, user id). A payload of an unknown type
    // or whose length does not match its fields is dropped; so is a sub-file name longer than
    // the record holds, starting with "/" or with a ".." level (it would land outside the
    // folder the download goes to); such a reply goes to OnRecvRepRefused instead. The texts of a login reply and of a RecvRep are terminated in place
    // (their last byte becomes NUL).
    void ProcessMsg(uint32_t word1, uint32_t word2, uint8_t* data, uint32_t length, uint16_t session);

    static WBASELIB::WLock m_SendBufferLock;
    static uint8_t m_pbSendBuffer[FILEMSG_SEND_BUFFER_SIZE];

private:
    HRESULT Send(const uint8_t* data, uint32_t length, uint16_t session);
    HRESULT WriteStart(uint16_t type, uint32_t channelId, bool keepAlive, uint32_t channelParam, uint16_t session);
    HRESULT WriteChannelWord(uint16_t type, uint32_t channelId, uint16_t session);

    ISessionManager* m_pSessionManager = nullptr;
    CFileControlMsgReader* m_pControlReader = nullptr;
    CFileDataMsgReader* m_pDataReader = nullptr;
};

}  // namespace filetransfer
