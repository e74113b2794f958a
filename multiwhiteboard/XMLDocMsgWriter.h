// The board message writer: builds each board message in one reused 65000-byte buffer, frames
// it with the conference codec (compression on) and sends it on the whiteboard session.
// Used from the whiteboard's dispatcher thread only; no lock of its own.
#pragma once

#include <cstdint>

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
    // Frames and sends length bytes of the buffer.
    bool Send(uint32_t length);

    bool m_loggedIn = false;
    ISessionManager2* m_sessions = nullptr;
    IWBuffer* m_buffer = nullptr;
    uint16_t m_sessionId = 0;
    CXmlMsgCodec m_codec;
};

}  // namespace multiwhiteboard
