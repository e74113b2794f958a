// The board message reader: unframes each data packet of the whiteboard session, checks the
// block against its type's layout and hands what it carries to the parser; GetDocRep blocks
// are assembled into one document first. Used from the whiteboard's dispatcher thread only; no
// lock of its own. The texts handed to the parser point into the codec's receive buffer (or
// into the assembled document) and live until the next block.
#pragma once

#include <cstdint>

#include "meetingcore/protocol/XmlMsgCodec.h"
#include "multiwhiteboard/WBBoardMsg.h"

class ISessionManager2;
struct IMemoryAllocator;
struct IWBuffer;

namespace multiwhiteboard {

class XMLDocMsgHandler {
public:
    XMLDocMsgHandler() = default;
    ~XMLDocMsgHandler();
    XMLDocMsgHandler(const XMLDocMsgHandler&) = delete;
    XMLDocMsgHandler& operator=(const XMLDocMsgHandler&) = delete;

    // False when the session manager or the allocator is null or the codec cannot be set up.
    // The parser is not owned.
    bool Init(IXMLDocMsgParser* parser, ISessionManager2* sessions, IMemoryAllocator* allocator, uint16_t sessionId);
    // Documents whose total passes this many bytes are dropped, never allocated.
    void SetMaxDocumentBytes(uint32_t bytes) { m_maxDocBytes = bytes; }
    // Drops a document being assembled (the session it came on is gone).
    void ResetAssembly();
    bool IsAssembling() const { return m_doc != nullptr; }

    // One data packet. False for null data, 2 bytes or fewer, a frame that does not unpack and
    // a block that fails its checks (nothing reaches the parser then).
    bool ProcessMsg(const uint8_t* data, uint32_t length);

private:
    bool ProcessBlock(uint8_t* block, uint32_t length);
    bool OnGetDocRep(uint8_t* block, uint32_t length);

    IXMLDocMsgParser* m_parser = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    IWBuffer* m_doc = nullptr;  // the document being assembled, or null
    uint32_t m_docTotal = 0;    // its total, as its first block gave it
    uint32_t m_maxDocBytes = WB_DEFAULT_MAX_DOC_BYTES;
    uint16_t m_sessionId = 0;
    CXmlMsgCodec m_codec;
};

}  // namespace multiwhiteboard
