#include "multiwhiteboard/XMLDocMsgWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

// A block being written into the message buffer; the size is counted in 64 bits so that no
// text length can wrap it.
class BlockWriter {
public:
    explicit BlockWriter(uint8_t* out) : m_out(out) {}

    void U8(uint8_t v) { Put(&v, 1); }
    void U16(uint16_t v) {
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        Put(b, 2);
    }
    void U32(uint32_t v) {
        const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
        Put(b, 4);
    }
    // A count and the text with its NUL; count 0 for a null text.
    void Text(const char* text) {
        if (text == nullptr) {
            U16(0);
            return;
        }
        const uint64_t n = static_cast<uint64_t>(std::strlen(text)) + 1;
        if (n > 0xFFFF) {
            m_size += 2 + n;  // cannot be counted in a U16: the block is refused by its size
            return;
        }
        U16(static_cast<uint16_t>(n));
        Put(text, n);
    }
    bool Fits() const { return m_size <= WB_MAX_MSG_LEN; }
    uint32_t Size() const { return static_cast<uint32_t>(m_size); }

private:
    void Put(const void* data, uint64_t n) {
        if (m_size + n <= WB_MAX_MSG_LEN) std::memcpy(m_out + m_size, data, n);
        m_size += n;
    }

    uint8_t* m_out;
    uint64_t m_size = 0;
};

}  // namespace

XMLDocMsgWriter::~XMLDocMsgWriter() {
    if (m_buffer != nullptr) m_buffer->Release();
}

bool XMLDocMsgWriter::Init(ISessionManager2* sessions, IMemoryAllocator* allocator, uint16_t sessionId) {
    m_loggedIn = false;
    DropPending();
    if (sessions == nullptr || allocator == nullptr) return false;
    if (!m_codec.Init(sessions, 1)) return false;
    m_sessions = sessions;
    m_sessionId = sessionId;
    if (m_buffer == nullptr && FAILED(allocator->Alloc(WB_MAX_MSG_LEN, &m_buffer))) m_buffer = nullptr;
    return m_buffer != nullptr;
}

bool XMLDocMsgWriter::WriteLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& doc) {
    if (m_buffer == nullptr) return false;
    BlockWriter w(m_buffer->Buffer());
    w.U16(WB_MSG_LOGINREQ);
    w.U16(0);
    w.U32(userId);
    w.U32(checkCode);
    w.U32(doc.Data1);
    w.U16(doc.Data2);
    w.U16(doc.Data3);
    for (uint8_t b : doc.Data4) w.U8(b);
    return Send(w.Size());
}

bool XMLDocMsgWriter::WriteFixed(uint16_t type) {
    if (!m_loggedIn || m_buffer == nullptr) return false;
    BlockWriter w(m_buffer->Buffer());
    w.U16(type);
    w.U16(0);
    return Send(w.Size());
}

bool XMLDocMsgWriter::WriteBye() { return WriteFixed(WB_MSG_BYE); }
bool XMLDocMsgWriter::WriteGetDocReq() { return WriteFixed(WB_MSG_GETDOCREQ); }
bool XMLDocMsgWriter::WriteClearDoc() { return WriteFixed(WB_MSG_CLEARDOC); }

bool XMLDocMsgWriter::WriteInsertDocNode(uint8_t kind, uint8_t flag, const char* parent, const char* reference,
                                         const char* node) {
    if (!m_loggedIn || m_buffer == nullptr) return false;
    BlockWriter w(m_buffer->Buffer());
    w.U16(WB_MSG_INSERTDOCNODE);
    w.U8(kind);
    w.U8(flag);
    w.Text(parent);
    w.Text(reference);
    w.Text(node);
    if (!w.Fits()) {
        WB_LOG("XMLDocMsgWriter::WriteInsertDocNode Fail,too long:%u.\n", w.Size());
        return false;
    }
    return Send(w.Size());
}

bool XMLDocMsgWriter::WriteModifyDocNode(const char* path, const char* node) {
    if (!m_loggedIn || m_buffer == nullptr) return false;
    BlockWriter w(m_buffer->Buffer());
    w.U16(WB_MSG_MODIFYDOCNODE);
    w.Text(path);
    w.Text(node);
    if (!w.Fits()) {
        WB_LOG("XMLDocMsgWriter::WriteModifyDocNode Fail,too long:%u.\n", w.Size());
        return false;
    }
    return Send(w.Size());
}

bool XMLDocMsgWriter::WriteDelDocNode(const char* path) {
    if (!m_loggedIn || m_buffer == nullptr) return false;
    BlockWriter w(m_buffer->Buffer());
    w.U16(WB_MSG_DELDOCNODE);
    w.Text(path);
    if (!w.Fits()) {
        WB_LOG("XMLDocMsgWriter::WriteDelDocNode Fail,too long:%u.\n", w.Size());
        return false;
    }
    return Send(w.Size());
}

namespace {
constexpr HRESULT kSendWindowFull = static_cast<HRESULT>(0x8000000A);
}

bool XMLDocMsgWriter::Send(uint32_t length) {
    if (m_sessionId == 0 || m_sessions == nullptr) return false;
    unsigned char* frame = nullptr;
    uint32_t frameLen = 0;
    if (!m_codec.PackFrame(m_buffer->Buffer(), length, frame, frameLen)) return false;
    // Whatever waits for the window goes first.
    if (!m_pending.empty() && !Flush()) return false;
    if (m_pending.empty()) {
        const HRESULT hr = m_sessions->Send(m_sessionId, frame, frameLen);
        if (hr == S_OK) return true;
        if (hr != kSendWindowFull) return false;
    }
    if (frameLen > m_maxPendingBytes - std::min(m_pendingBytes, m_maxPendingBytes)) {
        WB_LOG("XMLDocMsgWriter::Send Fail,send queue full:%u blocks %u bytes.\n",
               static_cast<unsigned>(m_pending.size()), m_pendingBytes);
        return false;
    }
    m_pending.emplace_back(reinterpret_cast<const char*>(frame), frameLen);
    m_pendingBytes += frameLen;
    return true;
}

bool XMLDocMsgWriter::Flush() {
    while (!m_pending.empty()) {
        std::string& block = m_pending.front();
        const HRESULT hr = m_sessions->Send(m_sessionId, reinterpret_cast<unsigned char*>(block.data()),
                                            static_cast<uint32_t>(block.size()));
        if (hr == kSendWindowFull) return true;
        if (hr != S_OK) {
            WB_LOG("XMLDocMsgWriter::Flush Fail,%u blocks dropped.\n", static_cast<unsigned>(m_pending.size()));
            DropPending();
            return false;
        }
        m_pendingBytes -= static_cast<uint32_t>(block.size());
        m_pending.pop_front();
    }
    return true;
}

void XMLDocMsgWriter::OnSendReady() {
    if (m_sessionId != 0 && m_sessions != nullptr) Flush();
}

void XMLDocMsgWriter::DropPending() {
    m_pending.clear();
    m_pendingBytes = 0;
}

}  // namespace multiwhiteboard
