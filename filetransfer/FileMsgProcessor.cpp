#include "filetransfer/FileMsgProcessor.h"

#include <cstring>

#include "filetransfer/FileMPLog.h"

namespace filetransfer {

WBASELIB::WLock CFileMsgProcessor::m_SendBufferLock;
uint8_t CFileMsgProcessor::m_pbSendBuffer[FILEMSG_SEND_BUFFER_SIZE];

namespace {

// Little-endian writer over a buffer the caller sized for the message.
class LeWriter {
public:
    explicit LeWriter(uint8_t* out) : m_out(out) {}
    void U8(uint8_t v) { m_out[m_pos++] = v; }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void Guid(const _GUID& g) {
        U32(g.Data1);
        U16(g.Data2);
        U16(g.Data3);
        Bytes(g.Data4, 8);
    }
    void Bytes(const void* p, uint32_t n) {
        if (n) std::memcpy(m_out + m_pos, p, n);
        m_pos += n;
    }
    uint32_t Length() const { return m_pos; }

private:
    uint8_t* m_out;
    uint32_t m_pos = 0;
};

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }

// Longest fixed-length message.
constexpr uint32_t kFixedMax = 28;

// A sub-file name the server gives is joined to the folder the user chose: it must not start at
// the root nor step out of that folder through a ".." level.
bool StaysInsideFolder(const char* name) {
    if (name[0] == '/') return false;
    for (const char* level = name;;) {
        const char* end = std::strchr(level, '/');
        const size_t len = end ? static_cast<size_t>(end - level) : std::strlen(level);
        if (len == 2 && level[0] == '.' && level[1] == '.') return false;
        if (!end) return true;
        level = end + 1;
    }
}

}  // namespace

bool CFileMsgProcessor::Init(ISessionManager* sessionManager, CFileControlMsgReader* controlReader,
                             CFileDataMsgReader* dataReader) {
    if (sessionManager == nullptr) return false;
    m_pSessionManager = sessionManager;
    m_pControlReader = controlReader;
    m_pDataReader = dataReader;
    return true;
}

HRESULT CFileMsgProcessor::Send(const uint8_t* data, uint32_t length, uint16_t session) {
    if (m_pSessionManager == nullptr) return E_UNEXPECTED;
    return m_pSessionManager->Send(session, const_cast<uint8_t*>(data), length);
}

HRESULT CFileMsgProcessor::WriteSendLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& file,
                                             uint32_t totalSize, uint16_t subFileCount, const char* mainName,
                                             uint16_t session) {
    const size_t nameLen = mainName ? std::strlen(mainName) + 1 : 0;
    if (nameLen > 0xFFFF || 36 + nameLen > FILEMSG_SEND_BUFFER_SIZE) return E_INVALIDARG;
    HRESULT hr;
    {
        WBASELIB::WAutoLock guard(&m_SendBufferLock);
        LeWriter w(m_pbSendBuffer);
        w.U16(FILEMSG_SENDLOGIN_REQ);
        w.U16(0);
        w.U32(userId);
        w.U32(checkCode);
        w.Guid(file);
        w.U32(totalSize);
        w.U16(subFileCount);
        w.U16(static_cast<uint16_t>(nameLen));
        w.Bytes(mainName, static_cast<uint32_t>(nameLen));
        hr = Send(m_pbSendBuffer, w.Length(), session);
    }
    if (FAILED(hr)) FILEMP_LOG("Write SendLogin Req Failed,UserID = %d,SessionID = %d.\n", userId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& file,
                                             uint16_t session) {
    uint8_t msg[kFixedMax];
    LeWriter w(msg);
    w.U16(FILEMSG_RECVLOGIN_REQ);
    w.U16(0);
    w.U32(userId);
    w.U32(checkCode);
    w.Guid(file);
    const HRESULT hr = Send(msg, w.Length(), session);
    if (FAILED(hr)) FILEMP_LOG("Write RecvLogin Req Failed,UserID = %d,SessionID = %d.\n", userId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteBye(uint16_t session) {
    uint8_t msg[4];
    LeWriter w(msg);
    w.U16(FILEMSG_BYE);
    w.U16(0);
    return Send(msg, w.Length(), session);
}

HRESULT CFileMsgProcessor::WriteSendReq(const SubFileItem& item, uint16_t session) {
    const uint32_t nameLen = static_cast<uint32_t>(strnlen(item.szFileName, SUBFILE_NAME_SIZE - 1)) + 1;
    HRESULT hr;
    {
        WBASELIB::WAutoLock guard(&m_SendBufferLock);
        LeWriter w(m_pbSendBuffer);
        w.U16(FILEMSG_SEND_REQ);
        w.U16(static_cast<uint16_t>(item.dwFileIndex));
        w.U32(item.dwFileSize);
        w.U8(item.bCompressed);
        w.U8(item.bMainFile);
        w.U16(static_cast<uint16_t>(nameLen));
        w.Bytes(item.szFileName, nameLen - 1);
        w.U8(0);
        hr = Send(m_pbSendBuffer, w.Length(), session);
    }
    if (FAILED(hr)) {
        FILEMP_LOG("WriteSendReq Failed,FileName = %.*s,SessionID = %d.\n", static_cast<int>(nameLen - 1),
                   item.szFileName, session);
    }
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvReq(uint16_t subFileIndex, uint16_t session) {
    uint8_t msg[4];
    LeWriter w(msg);
    w.U16(FILEMSG_RECV_REQ);
    w.U16(subFileIndex);
    const HRESULT hr = Send(msg, w.Length(), session);
    if (FAILED(hr)) FILEMP_LOG("WriteRecvReq Failed,wFileIndex = %d,SessionID = %d.\n", subFileIndex, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteStart(uint16_t type, uint32_t channelId, bool keepAlive, uint32_t channelParam,
                                      uint16_t session) {
    uint8_t msg[12];
    LeWriter w(msg);
    w.U16(type);
    w.U8(keepAlive ? 1 : 0);
    w.U8(0);
    w.U32(channelId);
    w.U32(channelParam);
    return Send(msg, w.Length(), session);
}

HRESULT CFileMsgProcessor::WriteSendStart(uint32_t channelId, bool keepAlive, uint32_t channelParam,
                                          uint16_t session) {
    const HRESULT hr = WriteStart(FILEMSG_SEND_START, channelId, keepAlive, channelParam, session);
    if (FAILED(hr)) FILEMP_LOG("WriteSendStart Failed,ChannelID = %d,SessionID = %d.\n", channelId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvStart(uint32_t channelId, bool keepAlive, uint32_t channelParam,
                                          uint16_t session) {
    const HRESULT hr = WriteStart(FILEMSG_RECV_START, channelId, keepAlive, channelParam, session);
    if (FAILED(hr)) FILEMP_LOG("WriteRecvStart Failed,ChannelID = %d,SessionID = %d.\n", channelId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteFileSeek(uint32_t channelId, uint32_t offset, uint16_t session) {
    uint8_t msg[10];
    LeWriter w(msg);
    w.U16(FILEMSG_FILE_SEEK);
    w.U32(channelId);
    w.U32(offset);
    const HRESULT hr = Send(msg, w.Length(), session);
    if (FAILED(hr)) FILEMP_LOG("WriteFileSeek Failed,ChannelID = %d,SessionID = %d.\n", channelId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteChannelWord(uint16_t type, uint32_t channelId, uint16_t session) {
    uint8_t msg[6];
    LeWriter w(msg);
    w.U16(type);
    w.U32(channelId);
    return Send(msg, w.Length(), session);
}

HRESULT CFileMsgProcessor::WriteSendOK(uint32_t channelId, uint16_t session) {
    const HRESULT hr = WriteChannelWord(FILEMSG_SEND_OK, channelId, session);
    if (FAILED(hr)) FILEMP_LOG("WriteSendOK Failed,ChannelID = %d,SessionID = %d.\n", channelId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteRecvOK(uint32_t channelId, uint16_t session) {
    const HRESULT hr = WriteChannelWord(FILEMSG_RECV_OK, channelId, session);
    if (FAILED(hr)) FILEMP_LOG("WriteRecvOK Failed,ChannelID = %d,SessionID = %d.\n", channelId, session);
    return hr;
}

HRESULT CFileMsgProcessor::WriteFileData(uint32_t channelId, uint32_t offset, const uint8_t* data,
                                         uint32_t length, uint16_t session) {
    if (data == nullptr || length == 0 || length > FILEMSG_SEND_BUFFER_SIZE - 14) return E_INVALIDARG;
    WBASELIB::WAutoLock guard(&m_SendBufferLock);
    LeWriter w(m_pbSendBuffer);
    w.U16(FILEMSG_FILE_DATA);
    w.U32(channelId);
    w.U32(offset);
    w.U32(length);
    w.Bytes(data, length);
    return Send(m_pbSendBuffer, w.Length(), session);
}

void CFileMsgProcessor::ProcessMsg(uint32_t word1, uint32_t word2, uint8_t* data, uint32_t length,
                                   uint16_t session) {
    if (m_pSessionManager == nullptr || data == nullptr || length < 2) return;
    const uint16_t type = Le16(data);
    FILEMP_LOG("CFileMsgProcessor::ProcessMsg %d,0x%x.\n", session, type);
    CFileControlMsgReader* control = m_pControlReader;
    CFileDataMsgReader* channel = m_pDataReader;
    switch (type) {
        case FILEMSG_BYE:
            if (length == 4 && control) control->OnBye(word2, word1, session);
            break;
        case FILEMSG_SENDLOGIN_REP: {
            if (length < 6) break;
            const uint16_t n = Le16(data + 4);
            if (n == 0 || 6u + n != length || !control) break;
            data[length - 1] = 0;
            control->OnSendLoginRep(word2, word1, Le16(data + 2), reinterpret_cast<char*>(data + 6), session);
            break;
        }
        case FILEMSG_RECVLOGIN_REP: {
            if (length < 12) break;
            const uint16_t n = Le16(data + 10);
            if (n == 0 || 12u + n != length || !control) break;
            data[length - 1] = 0;
            control->OnRecvLoginRep(word2, word1, Le32(data + 4), Le16(data + 2), Le16(data + 8),
                                    reinterpret_cast<char*>(data + 12), session);
            break;
        }
        case FILEMSG_SEND_REP:
            if (length == 14 && control)
                control->OnSendRep(word2, word1, Le32(data + 6), Le32(data + 10), Le16(data + 4), Le16(data + 2),
                                   session);
            break;
        case FILEMSG_RECV_REP: {
            if (length < 23) break;
            const uint16_t n = Le16(data + 20);
            if (22u + n != length || !control) break;
            if (n > SUBFILE_NAME_SIZE) {
                control->OnRecvRepRefused(word2, word1, Le16(data + 4), session);
                break;
            }
            data[length - 1] = 0;
            SubFileItem item;
            item.dwChannelID = Le32(data + 6);
            item.dwChannelParam = Le32(data + 10);
            item.dwFileIndex = Le16(data + 4);
            item.dwFileSize = Le32(data + 14);
            item.bCompressed = data[18];
            item.bMainFile = data[19];
            std::memcpy(item.szFileName, data + 22, n);
            // A NUL inside the name would cut it short: the file would land under another name.
            if (std::memchr(item.szFileName, 0, n - 1u) != nullptr || !StaysInsideFolder(item.szFileName)) {
                control->OnRecvRepRefused(word2, word1, static_cast<uint16_t>(item.dwFileIndex), session);
                break;
            }
            control->OnRecvRep(word2, word1, item.dwChannelID, item.dwChannelParam, item, Le16(data + 2), session);
            break;
        }
        case FILEMSG_FILE_SEEK:
            if (length == 10 && channel) channel->OnSeek(Le32(data + 2), Le32(data + 6), session);
            break;
        case FILEMSG_SEND_OK:
            if (length == 6 && channel) channel->OnSendOK(Le32(data + 2), session);
            break;
        case FILEMSG_RECV_OK:
            if (length == 6 && channel) channel->OnRecvOK(Le32(data + 2), session);
            break;
        case FILEMSG_FILE_DATA: {
            if (length < 14) break;
            const uint32_t dataLen = Le32(data + 10);
            if (dataLen != length - 14 || !channel) break;
            channel->OnFileData(Le32(data + 2), Le32(data + 6), data + 14, dataLen, session);
            break;
        }
        default:
            break;
    }
}

}  // namespace filetransfer
