#include "filetransfer/FileChannel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "filetransfer/FileMPLog.h"
#include "framecore/base/WTime.h"

namespace filetransfer {

// ---- common ----

CFileChannel::~CFileChannel() { CloseFile(); }

bool CFileChannel::Init(IMemoryAllocator* allocator, ISessionManager* sessionManager, CFileMsgProcessor* processor) {
    if (allocator == nullptr || sessionManager == nullptr || processor == nullptr) return false;
    m_pAllocator = allocator;
    m_pSessionManager = sessionManager;
    m_pProcessor = processor;
    return true;
}

bool CFileChannel::Open(uint32_t channelId, uint32_t channelParam, uint32_t fileSize, const char* path, bool read,
                        bool flag, bool keepAlive, uint16_t session, const WBASE_NOTIFY& notify) {
    if (path == nullptr) return false;
    m_dwChannelID = channelId;
    m_dwChannelParam = channelParam;
    m_dwFileSize = fileSize;
    m_strPath = path;
    m_bRead = read;
    m_bFlag = flag;
    m_bKeepAlive = keepAlive;
    m_wSessionID = session;
    m_notify = notify;
    m_dwCurOffset = 0;
    m_dwErrorCode = 0;
    m_bReported = false;
    return true;
}

void CFileChannel::Close() {
    if (m_wSessionID != 0 && !m_bKeepAlive && m_pSessionManager) m_pSessionManager->CloseSession(m_wSessionID);
    m_bKeepAlive = false;
    m_wSessionID = 0;
    m_dwChannelID = 0;
    m_dwChannelParam = 0;
    m_dwFileSize = 0;
    m_bRead = false;
    m_bFlag = false;
    m_strPath.clear();
    m_notify = WBASE_NOTIFY{};
    m_dwCurOffset = 0;
}

bool CFileChannel::OpenFile() {
    if (m_pFile) return true;
    FILEMP_LOG("CFileChannel::OpenFile:path:%s.\n", m_strPath.c_str());
    if (m_strPath.empty()) return false;
    // Opened without blocking and checked on the descriptor: a FIFO at the place would hold the
    // transfer thread in the open, or in a write once the pipe is full, and every channel with
    // it. A file to be written is emptied only once it shows to be a regular file.
    const int fd =
        ::open(m_strPath.c_str(), (m_bRead ? O_RDONLY : O_RDWR | O_CREAT) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st;
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode) ||
        (!m_bRead && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        FILEMP_LOG("CFileChannel::OpenFile refused:%s.\n", m_strPath.c_str());
        ::close(fd);
        return false;
    }
    m_pFile = ::fdopen(fd, m_bRead ? "r" : "w+");
    if (m_pFile == nullptr) ::close(fd);
    return m_pFile != nullptr;
}

void CFileChannel::CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

int64_t CFileChannel::GetFileSize() const {
    if (m_strPath.empty()) return -1;
    struct stat st;
    if (::stat(m_strPath.c_str(), &st) != 0) return -1;
    return st.st_size;
}

bool CFileChannel::Seek(uint32_t offset) {
    return m_pFile != nullptr && fseeko(m_pFile, static_cast<off_t>(offset), SEEK_SET) == 0;
}

uint32_t CFileChannel::Read(uint8_t* buffer, uint32_t length) {
    if (m_pFile == nullptr) return 0;
    return static_cast<uint32_t>(std::fread(buffer, 1, length, m_pFile));
}

uint32_t CFileChannel::Write(const uint8_t* buffer, uint32_t length) {
    if (m_pFile == nullptr) return 0;
    const size_t n = std::fwrite(buffer, 1, length, m_pFile);
    // Buffered bytes are not stored yet: a full disk shows only when they are flushed.
    if (std::fflush(m_pFile) != 0) return 0;
    return static_cast<uint32_t>(n);
}

void CFileChannel::Notify(int event) {
    if (m_bReported) return;
    m_bReported = true;
    if (m_notify.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && m_notify.pCallback)
        m_notify.pCallback(m_notify.nMsgID, static_cast<uint64_t>(event), m_dwChannelID, 0, m_notify.dwUserData);
}

void CFileChannel::Fail(uint32_t code) {
    m_dwErrorCode = code;
    m_dwState = FILECHANNEL_FAILED;
    Notify(FILECHANNEL_EVENT_FAILED);
}

// ---- send ----

CFileSendChannel::~CFileSendChannel() { ReleaseBlock(); }

bool CFileSendChannel::Open(uint32_t channelId, uint32_t channelParam, uint32_t fileSize, const char* path, bool read,
                            bool flag, bool keepAlive, uint16_t session, const WBASE_NOTIFY& notify) {
    if (!read) return false;
    if (!CFileChannel::Open(channelId, channelParam, fileSize, path, read, flag, keepAlive, session, notify))
        return false;
    m_dwState = FILECHANNEL_OPENED;
    m_bBlocked = true;
    FILEMP_LOG("Open File Send Channel,ChannelID = %d,KeepAlive = %d,SessionID = %d,StartTime = %u.\n", channelId,
               keepAlive ? 1 : 0, session, WBASELIB::GetTickCount());
    return true;
}

void CFileSendChannel::ReleaseBlock() {
    if (m_pBlock) m_pBlock->Release();
    m_pBlock = nullptr;
}

void CFileSendChannel::Close() {
    if (m_dwChannelID != 0) FILEMP_LOG("Close Send Channel,ChannelID = %d.\n", m_dwChannelID);
    ReleaseBlock();
    m_bBlocked = true;
    CloseFile();
    m_dwState = FILECHANNEL_CLOSED;
    CFileChannel::Close();
}

void CFileSendChannel::OnSessionCreated(uint16_t session) {
    if (!IsOwnSession(session) || !IsLive()) return;
    if (!OpenFile()) {
        FILEMP_LOG("CFileSendChannel::OnSessionCreated openfile faild\n");
        Fail(FILECHANNEL_ERR_OPEN_FILE);
        return;
    }
    m_bBlocked = false;
    m_dwState = FILECHANNEL_SEND_START;
    Step();
}

void CFileSendChannel::Step() {
    switch (m_dwState) {
        case FILECHANNEL_SEND_START:
            if (SUCCEEDED(m_pProcessor->WriteSendStart(m_dwChannelID, m_bKeepAlive, m_dwChannelParam, m_wSessionID)))
                m_dwState = FILECHANNEL_SEEK;
            break;
        case FILECHANNEL_SENDING:
            SendData();
            break;
        case FILECHANNEL_SEND_OK:
            if (SUCCEEDED(m_pProcessor->WriteSendOK(m_dwChannelID, m_wSessionID))) m_dwState = FILECHANNEL_DONE;
            break;
        default:
            break;
    }
}

void CFileSendChannel::OnSeek(uint32_t offset, uint16_t session) {
    if (!IsOwnSession(session) || !IsLive()) return;
    // Past the announced end there is nothing to send: the file cannot serve that offset.
    if (offset > m_dwFileSize || !Seek(offset)) {
        Fail(FILECHANNEL_ERR_READ);
        return;
    }
    m_dwCurOffset = offset;
    if (m_pBlock) m_pBlock->SetDataLen(0);
    m_dwState = FILECHANNEL_SENDING;
    Step();
}

void CFileSendChannel::SendData() {
    if (m_dwState != FILECHANNEL_SENDING || m_bBlocked) return;
    if (m_pBlock == nullptr) {
        IWBuffer* block = nullptr;
        if (FAILED(m_pAllocator->Alloc(FILECHANNEL_BLOCK_SIZE, &block)) || block == nullptr) {
            Fail(FILECHANNEL_ERR_NO_BUFFER);
            return;
        }
        uint32_t capacity = 0;
        block->GetBufferSize(&capacity);
        if (capacity < FILECHANNEL_BLOCK_SIZE) {
            block->Release();
            Fail(FILECHANNEL_ERR_NO_BUFFER);
            return;
        }
        block->SetDataLen(0);
        m_pBlock = block;
    }
    for (;;) {
        uint32_t length = m_pBlock->DataLen();
        uint64_t blockOffset = 0;
        // A block a full window refused is sent again as it was read.
        bool shortRead = false;
        if (length != 0) {
            m_pBlock->GetUserData(&blockOffset);
        } else {
            // Never past the announced size: the receiver ignores such data.
            const uint32_t want = FILECHANNEL_BLOCK_SIZE < m_dwFileSize - m_dwCurOffset
                                      ? FILECHANNEL_BLOCK_SIZE
                                      : m_dwFileSize - m_dwCurOffset;
            length = Read(m_pBlock->Buffer(), want);
            shortRead = length < want;
            blockOffset = m_dwCurOffset;
            m_pBlock->SetUserData(blockOffset);
            m_pBlock->SetDataLen(length);
            m_dwCurOffset += length;
        }
        if (length != 0) {
            const HRESULT hr = m_pProcessor->WriteFileData(m_dwChannelID, static_cast<uint32_t>(blockOffset),
                                                           m_pBlock->Buffer(), length, m_wSessionID);
            if (hr == E_PENDING) return;  // resumed by OnSend
            if (FAILED(hr)) {
                Fail(FILECHANNEL_ERR_SESSION);
                return;
            }
        }
        m_pBlock->SetDataLen(0);
        if (m_dwCurOffset == m_dwFileSize) {
            m_dwState = FILECHANNEL_SEND_OK;
            Step();
            return;
        }
        if (shortRead) {
            Fail(FILECHANNEL_ERR_READ);
            return;
        }
    }
}

void CFileSendChannel::OnRecvOK(uint16_t session) {
    if (!IsOwnSession(session) || !IsLive()) return;
    FILEMP_LOG("CFileSendChannel::OnRecvOK m_wSessionID %d, %d.\n", m_wSessionID, m_bKeepAlive ? 1 : 0);
    if (!m_bKeepAlive) {
        m_pSessionManager->CloseSession(m_wSessionID);
        m_wSessionID = 0;
    }
    m_dwState = FILECHANNEL_DONE;
    Notify(FILECHANNEL_EVENT_FINISHED);
}

void CFileSendChannel::OnSend(uint16_t session) {
    if (IsOwnSession(session) && IsLive()) Step();
}

void CFileSendChannel::OnSessionCreateFailed(uint16_t session) {
    if (IsOwnSession(session) && IsLive()) Fail(FILECHANNEL_ERR_SESSION_CREATE);
}

void CFileSendChannel::OnSessionReconnecting(uint16_t session) {
    if (IsOwnSession(session)) m_bBlocked = true;
}

void CFileSendChannel::OnSessionReconnected(uint16_t session) {
    if (!IsOwnSession(session)) return;
    m_bBlocked = false;
    if (IsLive()) Step();
}

void CFileSendChannel::OnSessionClosed(uint16_t session) {
    if (session != 0) m_pSessionManager->CloseSession(session);
    if (!IsOwnSession(session)) return;
    m_wSessionID = 0;
    if (IsLive()) Fail(FILECHANNEL_ERR_SESSION);
}

// ---- receive ----

CFileRecvChannel::~CFileRecvChannel() = default;

bool CFileRecvChannel::Open(uint32_t channelId, uint32_t channelParam, uint32_t fileSize, const char* path, bool read,
                            bool flag, bool keepAlive, uint16_t session, const WBASE_NOTIFY& notify) {
    if (read || path == nullptr || std::strlen(path) > 4095 || std::strchr(path, '/') == nullptr) return false;
    FILEMP_LOG("CFileRecvChannel::Open:%s\n", path);
    m_dwState = FILECHANNEL_OPENED;
    return CFileChannel::Open(channelId, channelParam, fileSize, path, read, flag, keepAlive, session, notify);
}

void CFileRecvChannel::Close() {
    CloseFile();
    m_dwState = FILECHANNEL_CLOSED;
    CFileChannel::Close();
}

void CFileRecvChannel::OnSessionCreated(uint16_t session) {
    if (!IsOwnSession(session) || !IsLive()) return;
    const int64_t size = OpenFile() ? GetFileSize() : -1;
    if (size < 0 || size > m_dwFileSize || !Seek(static_cast<uint32_t>(size))) {
        FILEMP_LOG("CFileRecvChannel::OnSessionCreated,Channel = %d,SessionID = %d.\n", m_dwChannelID, session);
        Fail(FILECHANNEL_ERR_OPEN_FILE);
        return;
    }
    m_dwCurOffset = static_cast<uint32_t>(size);
    m_dwState = FILECHANNEL_RECV_START;
    Step();
}

void CFileRecvChannel::Step() {
    if (m_dwState == FILECHANNEL_RECV_START) {
        if (FAILED(m_pProcessor->WriteRecvStart(m_dwChannelID, m_bKeepAlive, m_dwChannelParam, m_wSessionID))) return;
        m_dwState = FILECHANNEL_SEEK;
    }
    if (m_dwState == FILECHANNEL_SEEK) {
        if (FAILED(m_pProcessor->WriteFileSeek(m_dwChannelID, m_dwCurOffset, m_wSessionID))) return;
        m_dwState = FILECHANNEL_RECEIVING;
        // An empty sub-file is complete once asked for.
        if (m_dwCurOffset != m_dwFileSize) return;
        m_dwState = FILECHANNEL_RECV_OK;
    }
    if (m_dwState == FILECHANNEL_RECV_OK && SUCCEEDED(m_pProcessor->WriteRecvOK(m_dwChannelID, m_wSessionID))) {
        m_dwState = FILECHANNEL_DONE;
        Notify(FILECHANNEL_EVENT_FINISHED);
    }
}

void CFileRecvChannel::OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t session) {
    FILEMP_LOG("CFileRecvChannel::OnFileData,Channel = %d,SessionID = %d.\n", m_dwChannelID, session);
    if (!IsOwnSession(session) || !IsLive()) return;
    if (m_dwState != FILECHANNEL_RECEIVING && m_dwState != FILECHANNEL_SEEK) return;
    if (static_cast<uint64_t>(offset) + length > m_dwFileSize) return;
    if (offset != m_dwCurOffset) {
        // A gap or a repeat: ask again from what is stored.
        m_dwState = FILECHANNEL_SEEK;
        Step();
        return;
    }
    if (length != 0 && (data == nullptr || Write(data, length) < length)) {
        Fail(FILECHANNEL_ERR_WRITE);
        return;
    }
    m_dwCurOffset += length;
    if (m_dwCurOffset == m_dwFileSize) {
        m_dwState = FILECHANNEL_RECV_OK;
        Step();
    }
}

void CFileRecvChannel::OnSendOK(uint16_t session) {
    if (!IsOwnSession(session) || !IsLive()) return;
    if (m_dwState != FILECHANNEL_RECEIVING) return;
    if (m_dwCurOffset < m_dwFileSize) {
        m_dwState = FILECHANNEL_SEEK;
        Step();
    }
}

void CFileRecvChannel::OnSend(uint16_t session) {
    if (IsOwnSession(session) && IsLive()) Step();
}

void CFileRecvChannel::OnSessionCreateFailed(uint16_t session) {
    FILEMP_LOG("CFileRecvChannel::OnSessionCreateFailed,Channel = %d,SessionID = %d.\n", m_dwChannelID, session);
    if (IsOwnSession(session) && IsLive()) Fail(FILECHANNEL_ERR_SESSION_CREATE);
}

void CFileRecvChannel::OnSessionClosed(uint16_t session) {
    FILEMP_LOG("FileRecvChannel::Session Closed,Channel = %d,SessionID = %d,m_wSessionID = %d.\n", m_dwChannelID,
               session, m_wSessionID);
    if (session != 0) m_pSessionManager->CloseSession(session);
    if (!IsOwnSession(session)) return;
    m_wSessionID = 0;
    if (IsLive()) Fail(FILECHANNEL_ERR_SESSION);
}

}  // namespace filetransfer
