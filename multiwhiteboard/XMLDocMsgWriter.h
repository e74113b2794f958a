// The board message writer: builds each board message in one reused 65000-byte buffer, frames
// it with the conference codec (compression on) and sends it on the whiteboard session.
// A block the session refuses because its send window is full (0x8000000A) is kept, framed,
// and every later block queues behind it, so the order on the wire is kept; the queue is sent
// when the session reports it may send again (OnSendReady). The queue holds at most a set
// number of framed bytes: past that a block is refused (false, logged) and nothing queued is
// lost. A new session (Init) or another failure of the session drops what is queued.
// Used from the whiteboard's dispatcher thread only; no lock of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "meetingcore/protocol/XmlMsgCodec.h"
#include "multiwhiteboard/WBBoardMsg.h"

class ISessionManager2;
struct IMemoryAllocator;
struct IWBuffer;

namespace multiwhiteboard {

class XMLDocMsgWriter : public IXMLDocMsgWriter {
public:
    XMLDocMsgWriter() = default;
    ~XMLDocMsgWriter() override;
    XMLDocMsgWriter(const XMLDocMsgWriter&) = delete;
    XMLDocMsgWriter& operator=(const XMLDocMsgWriter&) = delete;

    // False when either pointer is null, the codec cannot be set up or the buffer cannot be
    // had. Clears the logged-in flag.
    bool Init(ISessionManager2* sessions, IMemoryAllocator* allocator, uint16_t sessionId);
    void SetLogin(bool loggedIn) { m_loggedIn = loggedIn; }
    bool IsLogin() const { return m_loggedIn; }
    // The session may send again: sends what is queued until the window fills again.
    void OnSendReady();
    // Framed bytes held back for a full send window, and their bound.
    uint32_t PendingBytes() const { return m_pendingBytes; }
    size_t PendingBlocks() const { return m_pending.size(); }
    void SetMaxPendingBytes(uint32_t bytes) { m_maxPendingBytes = bytes; }

    // Sent whether logged in or not.
    bool WriteLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& doc) override;
    // The rest send nothing (false) before the login reply, without a buffer, or when the
    // block would pass 65000 bytes.
    bool WriteBye() override;
    bool WriteGetDocReq() override;
    bool WriteClearDoc() override;
    bool WriteInsertDocNode(uint8_t kind, uint8_t flag, const char* parent, const char* reference,
                            const char* node) override;
    bool WriteModifyDocNode(const char* path, const char* node) override;
    bool WriteDelDocNode(const char* path) override;

private:
    bool WriteFixed(uint16_t type);
    // Frames and sends length bytes of the buffer, or queues them behind a full window.
    bool Send(uint32_t length);
    // Sends the queue's blocks in order until the window is full; false when the session
    // failed otherwise (the queue is then dropped).
    bool Flush();
    void DropPending();

    bool m_loggedIn = false;
    ISessionManager2* m_sessions = nullptr;
    IWBuffer* m_buffer = nullptr;
    uint16_t m_sessionId = 0;
    CXmlMsgCodec m_codec;
    std::deque<std::string> m_pending;  // framed blocks, oldest first
    uint32_t m_pendingBytes = 0;
    uint32_t m_maxPendingBytes = WB_DEFAULT_MAX_PENDING_BYTES;
};

}  // namespace multiwhiteboard
