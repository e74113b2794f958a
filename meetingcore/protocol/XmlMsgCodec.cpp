#include "meetingcore/protocol/XmlMsgCodec.h"

#include <cstdlib>
#include <cstring>
#include <tinyxml.h>
#include <zlib.h>

#include "framecore/base/WXmlParser.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace {

// Writes elements in TinyXML's compact stream form (no declaration, no white space, an element
// without children closed with " />") into a caller's string, so the codec's reserved stream is
// reused instead of a printer buffer per message.
class CompactPrinter : public TiXmlVisitor {
public:
    explicit CompactPrinter(std::string& out) : m_out(out) {}

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* attribute) override {
        m_out += '<';
        m_out += element.Value();
        for (; attribute != nullptr; attribute = attribute->Next()) {
            m_out += ' ';
            attribute->Print(nullptr, 0, &m_out);
        }
        m_out += element.FirstChild() ? ">" : " />";
        return true;
    }

    bool VisitExit(const TiXmlElement& element) override {
        if (element.FirstChild()) {
            m_out += "</";
            m_out += element.Value();
            m_out += '>';
        }
        return true;
    }

    bool Visit(const TiXmlText& text) override {
        if (text.CDATA()) {
            m_out += "<![CDATA[";
            m_out += text.Value();
            m_out += "]]>";
        } else {
            TiXmlBase::EncodeString(text.ValueTStr(), &m_out);
        }
        return true;
    }

    bool Visit(const TiXmlComment& comment) override {
        m_out += "<!--";
        m_out += comment.Value();
        m_out += "-->";
        return true;
    }

private:
    std::string& m_out;
};

}  // namespace

CXmlMsgCodec::~CXmlMsgCodec() {
    FreeBuffers();
    if (m_bDeflate)
        deflateEnd(&m_deflate);
    if (m_bInflate)
        inflateEnd(&m_inflate);
}

bool CXmlMsgCodec::Init(ISessionManager2* pSender, int compress) {
    if (pSender == nullptr)
        return false;
    WBASELIB::WAutoLock guard(&m_lock);
    // Both buffers are always there: a codec with compression off still receives compressed
    // frames.
    if (m_pSendBuffer == nullptr)
        m_pSendBuffer = static_cast<unsigned char*>(std::malloc(kBufferSize));
    if (m_pRecvBuffer == nullptr)
        m_pRecvBuffer = static_cast<unsigned char*>(std::malloc(kBufferSize));
    if (m_pSendBuffer == nullptr || m_pRecvBuffer == nullptr) {
        FreeBuffers();
        return false;
    }
    if (!m_bDeflate)
        m_bDeflate = deflateInit(&m_deflate, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!m_bInflate)
        m_bInflate = inflateInit(&m_inflate) == Z_OK;
    if (!m_bDeflate || !m_bInflate) {
        FreeBuffers();
        return false;
    }
    std::memset(m_pSendBuffer, 0, kBufferSize);
    std::memset(m_pRecvBuffer, 0, kBufferSize);
    m_stream.reserve(kBufferSize);
    m_pSender = pSender;
    m_nCompress = compress == 1 ? 1 : 0;
    return true;
}

void CXmlMsgCodec::Serialize(const TiXmlElement& element, std::string& out) {
    CompactPrinter printer(out);
    element.Accept(&printer);
}

bool CXmlMsgCodec::EncodeCmd(TiXmlElement& element, unsigned char*& pFrame, uint32_t& dwFrameLen) {
    m_stream.clear();
    Serialize(element, m_stream);
    return PackFrame(m_stream.data(), static_cast<uint32_t>(m_stream.size()), pFrame, dwFrameLen);
}

bool CXmlMsgCodec::PackFrame(const void* pText, uint32_t dwLength, unsigned char*& pFrame,
                             uint32_t& dwFrameLen) {
    if (m_pSendBuffer == nullptr || !m_bDeflate || dwLength > kMaxPayload || (pText == nullptr && dwLength != 0))
        return false;
    if (m_nCompress == 1 && dwLength > kPlainThreshold) {
        deflateReset(&m_deflate);
        m_deflate.next_in = static_cast<Bytef*>(const_cast<void*>(pText));
        m_deflate.avail_in = dwLength;
        m_deflate.next_out = m_pSendBuffer + 1;
        m_deflate.avail_out = kMaxPayload;
        if (deflate(&m_deflate, Z_FINISH) == Z_STREAM_END) {
            m_pSendBuffer[0] = kFlagZlib;
            pFrame = m_pSendBuffer;
            dwFrameLen = static_cast<uint32_t>(m_deflate.total_out) + 1;
            return true;
        }
        // zlib could not do it (for instance the output would not fit): send the text plain.
    }
    if (dwLength != 0)
        std::memcpy(m_pSendBuffer + 1, pText, dwLength);
    m_pSendBuffer[0] = kFlagPlain;
    pFrame = m_pSendBuffer;
    dwFrameLen = dwLength + 1;
    return true;
}

HRESULT CXmlMsgCodec::SendCmd(TiXmlElement& element, uint16_t wSessionID) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (m_pSender == nullptr || m_pSendBuffer == nullptr)
        return E_POINTER;
    unsigned char* pFrame = nullptr;
    uint32_t dwFrameLen = 0;
    if (!EncodeCmd(element, pFrame, dwFrameLen))
        return E_FAIL;
    return m_pSender->Send(wSessionID, pFrame, dwFrameLen);
}

bool CXmlMsgCodec::UnpackFrame(const unsigned char* pData, uint32_t dwLength, char*& pText,
                               uint32_t& dwTextLen) {
    if (pData == nullptr || dwLength < 2 || m_pRecvBuffer == nullptr || !m_bInflate)
        return false;
    const uint32_t payload = dwLength - 1;
    if (pData[0] == kFlagPlain) {
        // A plain text larger than the receive buffer is refused, never cut or copied past it.
        if (payload > kBufferSize)
            return false;
        std::memcpy(m_pRecvBuffer, pData + 1, payload);
        if (payload < kBufferSize)
            m_pRecvBuffer[payload] = 0;
        pText = reinterpret_cast<char*>(m_pRecvBuffer);
        dwTextLen = payload;
        return true;
    }
    if (pData[0] == kFlagZlib) {
        inflateReset(&m_inflate);
        m_inflate.next_in = const_cast<Bytef*>(pData + 1);
        m_inflate.avail_in = payload;
        m_inflate.next_out = m_pRecvBuffer;
        m_inflate.avail_out = kBufferSize;
        // Anything but a complete stream that fits 64 KB is refused.
        if (inflate(&m_inflate, Z_FINISH) != Z_STREAM_END)
            return false;
        const uLong unpacked = m_inflate.total_out;
        if (unpacked < kBufferSize)
            m_pRecvBuffer[unpacked] = 0;
        pText = reinterpret_cast<char*>(m_pRecvBuffer);
        dwTextLen = static_cast<uint32_t>(unpacked);
        return true;
    }
    return false;
}

bool CXmlMsgCodec::DecodeCmd(const unsigned char* pData, uint32_t dwLength, TiXmlElement& element) {
    WBASELIB::WAutoLock guard(&m_lock);
    char* pText = nullptr;
    uint32_t dwTextLen = 0;
    if (!UnpackFrame(pData, dwLength, pText, dwTextLen))
        return false;
    return WXmlParser_LoadCommand(element, pText, static_cast<int>(dwTextLen)) != nullptr;
}

void CXmlMsgCodec::FreeBuffers() {
    WBASELIB::WAutoLock guard(&m_lock);
    std::free(m_pSendBuffer);
    std::free(m_pRecvBuffer);
    m_pSendBuffer = nullptr;
    m_pRecvBuffer = nullptr;
}
