// Channels: each carries the bytes of one sub-file over a session of its own, once the file
// server has granted it on the control session. CFileSendChannel reads a local file and sends
// it; CFileRecvChannel writes what the server sends into a local file.
//
// The owning transfer creates, opens, feeds (session events and decoded channel messages) and
// closes a channel, all on its one transfer thread; a channel takes no lock of its own. A
// channel reports its end once through the notify record given to Open: event
// FILECHANNEL_EVENT_FINISHED or FILECHANNEL_EVENT_FAILED (the error code set before), with the
// channel id as source. The record's callback runs on the transfer thread inside the channel's
// call and must not call back into the channel (it queues the report).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "framecore/base/WBaseMsg.h"
#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "filetransfer/FileMsgProcessor.h"

namespace filetransfer {

// Bytes of file data per FileData message.
constexpr uint32_t FILECHANNEL_BLOCK_SIZE = 49152;

// Reported events.
constexpr int FILECHANNEL_EVENT_FAILED = 1;
constexpr int FILECHANNEL_EVENT_FINISHED = 3;

// Channel states. The send channel goes 1, 2, 4, 5, 7, 9; the receive channel 1, 3, 4, 6, 8, 9.
enum FileChannelState : uint32_t {
    FILECHANNEL_CLOSED = 0,
    FILECHANNEL_OPENED = 1,         // waiting for its session
    FILECHANNEL_SEND_START = 2,     // SendStart to be sent
    FILECHANNEL_RECV_START = 3,     // RecvStart to be sent
    FILECHANNEL_SEEK = 4,           // send: waiting for FileSeek; receive: FileSeek to be sent
    FILECHANNEL_SENDING = 5,
    FILECHANNEL_RECEIVING = 6,      // FileSeek sent, receiving data
    FILECHANNEL_SEND_OK = 7,        // all data sent, SendOK to be sent
    FILECHANNEL_RECV_OK = 8,        // all data received, RecvOK to be sent
    FILECHANNEL_DONE = 9,
    FILECHANNEL_FAILED = 10,
};

// Error codes.
constexpr uint32_t FILECHANNEL_ERR_SESSION_CREATE = 2;
constexpr uint32_t FILECHANNEL_ERR_SESSION = 3;      // session closed, or sending data failed
constexpr uint32_t FILECHANNEL_ERR_OPEN_FILE = 4;
constexpr uint32_t FILECHANNEL_ERR_READ = 5;         // seek failed or the file ended early
constexpr uint32_t FILECHANNEL_ERR_WRITE = 6;
constexpr uint32_t FILECHANNEL_ERR_NO_BUFFER = 12;

class CFileChannel {
public:
    CFileChannel() = default;
    virtual ~CFileChannel();
    CFileChannel(const CFileChannel&) = delete;
    CFileChannel& operator=(const CFileChannel&) = delete;

    // False when any is null.
    virtual bool Init(IMemoryAllocator* allocator, ISessionManager* sessionManager, CFileMsgProcessor* processor);
    // Keeps the channel's grant, file and session; false for a null path. The flag after read
    // is kept and has no effect.
    virtual bool Open(uint32_t channelId, uint32_t channelParam, uint32_t fileSize, const char* path, bool read,
                      bool flag, bool keepAlive, uint16_t session, const WBASE_NOTIFY& notify);
    // Closes the session unless it is kept alive, and forgets the grant, file and session.
    virtual void Close();

    // Calls for the channel's session; calls naming another session are ignored.
    virtual void OnSeek(uint32_t offset, uint16_t session) = 0;
    virtual void OnSendOK(uint16_t session) = 0;
    virtual void OnRecvOK(uint16_t session) = 0;
    virtual void OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t session) = 0;
    virtual void OnSend(uint16_t session) = 0;  // the session can take data again
    virtual void OnSessionCreated(uint16_t session) = 0;
    virtual void OnSessionCreateFailed(uint16_t session) = 0;
    virtual void OnSessionReconnecting(uint16_t session) = 0;
    virtual void OnSessionReconnected(uint16_t session) = 0;
    virtual void OnSessionClosed(uint16_t session) = 0;

    uint32_t GetChannelID() const { return m_dwChannelID; }
    uint16_t GetSessionID() const { return m_wSessionID; }
    uint32_t GetState() const { return m_dwState; }
    uint32_t GetErrorCode() const { return m_dwErrorCode; }
    uint32_t GetCurrentOffset() const { return m_dwCurOffset; }
    uint32_t GetAnnouncedSize() const { return m_dwFileSize; }

protected:
    // Opens the path ("r" with the read flag, else "w+"); an open file is kept.
    bool OpenFile();
    void CloseFile();
    // Size of the path's file, -1 for an empty path or when it cannot be read.
    int64_t GetFileSize() const;
    bool Seek(uint32_t offset);
    uint32_t Read(uint8_t* buffer, uint32_t length);
    // The bytes written and flushed; 0 when they could not all be stored.
    uint32_t Write(const uint8_t* buffer, uint32_t length);
    // Reports the end once: FINISHED, or FAILED with the error code set before.
    void Notify(int event);
    // Sets the code, state FAILED, reports.
    void Fail(uint32_t code);
    // Neither closed nor ended.
    bool IsLive() const { return m_dwState != FILECHANNEL_CLOSED && !m_bReported; }
    bool IsOwnSession(uint16_t session) const { return session != 0 && session == m_wSessionID; }

    IMemoryAllocator* m_pAllocator = nullptr;
    ISessionManager* m_pSessionManager = nullptr;
    CFileMsgProcessor* m_pProcessor = nullptr;
    uint32_t m_dwChannelID = 0;
    uint32_t m_dwChannelParam = 0;
    uint32_t m_dwState = FILECHANNEL_CLOSED;
    uint32_t m_dwCurOffset = 0;
    uint32_t m_dwFileSize = 0;
    std::string m_strPath;
    bool m_bRead = false;
    bool m_bFlag = false;
    FILE* m_pFile = nullptr;
    WBASE_NOTIFY m_notify{};
    bool m_bKeepAlive = false;
    uint16_t m_wSessionID = 0;
    uint32_t m_dwErrorCode = 0;
    bool m_bReported = false;
};

class CFileSendChannel : public CFileChannel {
public:
    CFileSendChannel() = default;
    ~CFileSendChannel() override;
    // Refuses a clear read flag.
    bool Open(uint32_t channelId, uint32_t channelParam, uint32_t fileSize, const char* path, bool read, bool flag,
              bool keepAlive, uint16_t session, const WBASE_NOTIFY& notify) override;
    void Close() override;

    void OnSeek(uint32_t offset, uint16_t session) override;
    void OnSendOK(uint16_t) override {}
    void OnRecvOK(uint16_t session) override;
    void OnFileData(uint32_t, uint8_t*, uint32_t, uint16_t) override {}
    void OnSend(uint16_t session) override;
    void OnSessionCreated(uint16_t session) override;
    void OnSessionCreateFailed(uint16_t session) override;
    void OnSessionReconnecting(uint16_t session) override;
    void OnSessionReconnected(uint16_t session) override;
    void OnSessionClosed(uint16_t session) override;

private:
    void Step();
    void SendData();
    void ReleaseBlock();

    // The block still to be sent: data length = its length, user value = its file offset.
    IWBuffer* m_pBlock = nullptr;
    bool m_bBlocked = true;  // until the session is up, and while it reconnects
};

class CFileRecvChannel : public CFileChannel {
public:
    CFileRecvChannel() = default;
    ~CFileRecvChannel() override;
    // Refuses a set read flag, a null path, a path of more than 4095 bytes or without "/".
    bool Open(uint32_t channelId, uint32_t channelParam, uint32_t fileSize, const char* path, bool read, bool flag,
              bool keepAlive, uint16_t session, const WBASE_NOTIFY& notify) override;
    void Close() override;

    void OnSeek(uint32_t, uint16_t) override {}
    void OnSendOK(uint16_t session) override;
    void OnRecvOK(uint16_t) override {}
    void OnFileData(uint32_t offset, uint8_t* data, uint32_t length, uint16_t session) override;
    // Sends a control message that a full window held back.
    void OnSend(uint16_t session) override;
    void OnSessionCreated(uint16_t session) override;
    void OnSessionCreateFailed(uint16_t session) override;
    void OnSessionReconnecting(uint16_t) override {}
    void OnSessionReconnected(uint16_t) override {}
    void OnSessionClosed(uint16_t session) override;

private:
    void Step();
};

}  // namespace filetransfer
