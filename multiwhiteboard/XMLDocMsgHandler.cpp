#include "multiwhiteboard/XMLDocMsgHandler.h"

#include "framecore/framework/IMemoryAllocator.h"
#include "multiwhiteboard/WBLog.h"

namespace multiwhiteboard {

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Reads the texts of a block in order: each a U16 count checked before its bytes are taken.
class TextReader {
public:
    TextReader(uint8_t* block, uint32_t length, uint32_t offset) : m_block(block), m_length(length), m_pos(offset) {}

    // The next text with its last byte made NUL, null for count 0; false when the count or
    // its bytes do not fit the block.
    bool Next(char** text) {
        if (m_pos > m_length || m_length - m_pos < 2) return false;
        const uint32_t n = ReadU16(m_block + m_pos);
        m_pos += 2;
        if (n > m_length - m_pos) return false;
        *text = nullptr;
        if (n > 0) {
            m_block[m_pos + n - 1] = 0;
            *text = reinterpret_cast<char*>(m_block + m_pos);
        }
        m_pos += n;
        return true;
    }
    uint32_t Pos() const { return m_pos; }

private:
    uint8_t* m_block;
    uint32_t m_length;
    uint32_t m_pos;
};

}  // namespace

XMLDocMsgHandler::~XMLDocMsgHandler() { ResetAssembly(); }

bool XMLDocMsgHandler::Init(IXMLDocMsgParser* parser, ISessionManager2* sessions, IMemoryAllocator* allocator,
                            uint16_t sessionId) {
    if (sessions == nullptr || allocator == nullptr) return false;
    if (!m_codec.Init(sessions, 1)) return false;
    ResetAssembly();
    m_parser = parser;
    m_allocator = allocator;
    m_sessionId = sessionId;
    return true;
}

void XMLDocMsgHandler::ResetAssembly() {
    if (m_doc == nullptr) return;
    WB_LOG("XMLDocMsgHandler: unfinished document dropped:%u of %u.\n", m_doc->DataLen(), m_docTotal);
    m_doc->Release();
    m_doc = nullptr;
    m_docTotal = 0;
}

bool XMLDocMsgHandler::ProcessMsg(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length <= 2 || m_parser == nullptr) return false;
    char* text = nullptr;
    uint32_t textLen = 0;
    if (!m_codec.UnpackFrame(data, length, text, textLen)) return false;
    return ProcessBlock(reinterpret_cast<uint8_t*>(text), textLen);
}

bool XMLDocMsgHandler::ProcessBlock(uint8_t* block, uint32_t length) {
    if (length < 2) return false;
    switch (ReadU16(block)) {
        case WB_MSG_BYE:
            if (length != WB_FIXED_MSG_LEN) return false;
            m_parser->OnBye();
            return true;
        case WB_MSG_CLEARDOC:
            if (length != WB_FIXED_MSG_LEN) return false;
            m_parser->OnClearDoc();
            return true;
        case WB_MSG_LOGINREP:
            if (length != WB_LOGINREP_LEN) return false;
            m_parser->OnLoginRep(ReadU16(block + 2));
            return true;
        case WB_MSG_INSERTDOCNODE: {
            if (length <= 5) return false;
            TextReader r(block, length, 4);
            char* parent = nullptr;
            char* reference = nullptr;
            char* node = nullptr;
            if (!r.Next(&parent) || !r.Next(&reference) || !r.Next(&node)) return false;
            m_parser->OnInsertDocNode(block[2], block[3], parent, reference, node);
            return true;
        }
        case WB_MSG_MODIFYDOCNODE: {
            if (length <= 3) return false;
            TextReader r(block, length, 2);
            char* path = nullptr;
            char* node = nullptr;
            if (!r.Next(&path) || !r.Next(&node)) return false;
            m_parser->OnModifyDocNode(path, node);
            return true;
        }
        case WB_MSG_DELDOCNODE: {
            if (length < 4 || length != 4u + ReadU16(block + 2)) return false;
            TextReader r(block, length, 2);
            char* path = nullptr;
            if (!r.Next(&path)) return false;
            m_parser->OnDelDocNode(path);
            return true;
        }
        case WB_MSG_GETDOCREP:
            return OnGetDocRep(block, length);
        default:
            return false;
    }
}

bool XMLDocMsgHandler::OnGetDocRep(uint8_t* block, uint32_t length) {
    if (length <= WB_GETDOCREP_HEADER) return false;
    const uint32_t total = ReadU32(block + 2);
    const uint16_t continuation = ReadU16(block + 6);
    const uint32_t chunk = ReadU16(block + 8);
    if (length != WB_GETDOCREP_HEADER + chunk) return false;
    if (m_doc == nullptr) {
        if (continuation != 0) return false;
        if (total > m_maxDocBytes) {
            WB_LOG("XMLDocMsgHandler::GetDocRep Fail,document too large:%u.\n", total);
            return false;
        }
        if (chunk > total) return false;
        IWBuffer* doc = nullptr;
        if (FAILED(m_allocator->Alloc(total + 1, &doc)) || doc == nullptr) {
            WB_LOG("XMLDocMsgHandler::GetDocRep Fail,no buffer:%u.\n", total);
            return false;
        }
        doc->SetDataLen(0);
        m_doc = doc;
        m_docTotal = total;
    } else {
        // Every later block names the total of the first one; the buffer holds that total and
        // its NUL, nothing more is taken.
        if (continuation == 0 || total != m_docTotal || chunk > m_docTotal - m_doc->DataLen()) return false;
    }
    m_doc->AppendData(block + WB_GETDOCREP_HEADER, chunk);
    if (m_doc->DataLen() != m_docTotal) return true;
    IWBuffer* doc = m_doc;
    m_doc = nullptr;
    m_docTotal = 0;
    doc->Buffer()[total] = 0;
    m_parser->OnGetDocRep(reinterpret_cast<char*>(doc->Buffer()), total);
    doc->Release();
    return true;
}

}  // namespace multiwhiteboard
