// Framing of conference command messages. One message is one session message whose payload is
// a flag byte followed by the XML text of one "cmd" element: flag 0 = the text as it is,
// flag 1 = the text compressed by zlib (RFC 1950 stream, default level). Texts of up to 256
// bytes always go plain; a payload holds at most 0xFFFF bytes.
//
// The codec reuses two 64 KB buffers, one 64 KB text stream and one zlib deflate and inflate
// state for every message, so framing allocates nothing per message. Frame and
// text pointers it hands out point into those buffers and stay valid only until the next
// operation on the same codec.
#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

#include "framecore/base/WLock.h"
#include "framecore/base/WTypes.h"

class ISessionManager2;
class TiXmlElement;

class CXmlMsgCodec {
public:
    static constexpr uint32_t kBufferSize = 0x10000;     // flag byte + largest payload
    static constexpr uint32_t kMaxPayload = 0xFFFF;      // largest text or compressed text
    static constexpr uint32_t kPlainThreshold = 256;     // texts up to this size go plain
    static constexpr uint8_t kFlagPlain = 0;
    static constexpr uint8_t kFlagZlib = 1;

    CXmlMsgCodec() = default;
    ~CXmlMsgCodec();
    CXmlMsgCodec(const CXmlMsgCodec&) = delete;
    CXmlMsgCodec& operator=(const CXmlMsgCodec&) = delete;

    // Binds the sender (not owned) and allocates and zero-fills both buffers; compress 1 turns
    // compression on. False for a null sender or when the buffers cannot be allocated.
    bool Init(ISessionManager2* pSender, int compress);

    // Serialises, frames and sends the element on the session, atomically for this codec.
    // The sender's result; E_POINTER before Init, E_FAIL when the element does not fit a
    // frame (nothing is sent then).
    HRESULT SendCmd(TiXmlElement& element, uint16_t wSessionID);

    // Serialises the element and frames it. False when it does not fit a frame.
    bool EncodeCmd(TiXmlElement& element, unsigned char*& pFrame, uint32_t& dwFrameLen);
    // Frames length bytes of text into the send buffer. False for a text above 0xFFFF bytes or
    // before Init. Takes no lock.
    bool PackFrame(const void* pText, uint32_t dwLength, unsigned char*& pFrame, uint32_t& dwFrameLen);

    // Unframes and parses a received payload; true when the root element is "cmd".
    bool DecodeCmd(const unsigned char* pData, uint32_t dwLength, TiXmlElement& element);
    // Unframes a received payload into the receive buffer. False for a null or too short
    // payload, an unknown flag, a plain text longer than the buffer, or data that does not
    // inflate within 64 KB. The text is NUL-terminated unless it fills the whole buffer.
    // Takes no lock.
    bool UnpackFrame(const unsigned char* pData, uint32_t dwLength, char*& pText, uint32_t& dwTextLen);

    void FreeBuffers();

    // Serialises the element the way it goes on the wire (compact form, no declaration).
    static void Serialize(const TiXmlElement& element, std::string& out);

private:
    ISessionManager2* m_pSender = nullptr;
    WBASELIB::WLock m_lock;
    std::string m_stream;
    unsigned char* m_pSendBuffer = nullptr;
    unsigned char* m_pRecvBuffer = nullptr;
    int m_nCompress = 0;
    // zlib states set up once and reset per message; their output is that of compress and
    // uncompress.
    z_stream m_deflate{};
    z_stream m_inflate{};
    bool m_bDeflate = false;
    bool m_bInflate = false;
};
