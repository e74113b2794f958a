// The whiteboard server protocol: board message types, their size limits and the interfaces
// the board message writer, the reader and the whiteboard session meet at.
//
// A board message is a byte block of at most 65000 bytes, little-endian, starting with its U16
// type; a text field is a U16 count n and n bytes (the text and its NUL; n = 0: no text). Each
// block travels framed by the conference codec (flag byte 0 plain, 1 zlib) as one data packet of
// the whiteboard session.
#pragma once

#include <cstdint>

#include "framecore/base/WTypes.h"

namespace multiwhiteboard {

constexpr uint16_t WB_MSG_LOGINREQ = 0x1500;       // user id, check code, document GUID
constexpr uint16_t WB_MSG_BYE = 0x1501;
constexpr uint16_t WB_MSG_GETDOCREQ = 0x1503;
constexpr uint16_t WB_MSG_CLEARDOC = 0x1504;
constexpr uint16_t WB_MSG_INSERTDOCNODE = 0x1505;  // kind, flag, parent, reference, node
constexpr uint16_t WB_MSG_MODIFYDOCNODE = 0x1506;  // path, node
constexpr uint16_t WB_MSG_DELDOCNODE = 0x1507;     // path
constexpr uint16_t WB_MSG_LOGINREP = 0x1510;       // U16 result, 2 bytes not read
constexpr uint16_t WB_MSG_GETDOCREP = 0x1513;      // U32 total, U16 continuation, U16 c, c bytes

constexpr uint32_t WB_MAX_MSG_LEN = 65000;
constexpr uint32_t WB_LOGINREQ_LEN = 28;
constexpr uint32_t WB_FIXED_MSG_LEN = 4;
constexpr uint32_t WB_LOGINREP_LEN = 6;
constexpr uint32_t WB_GETDOCREP_HEADER = 10;
// The largest document the reader assembles unless told otherwise.
constexpr uint32_t WB_DEFAULT_MAX_DOC_BYTES = 64u << 20;
// The most framed bytes the writer holds back for a full send window unless told otherwise.
constexpr uint32_t WB_DEFAULT_MAX_PENDING_BYTES = 8u << 20;

// Writes board messages on the whiteboard session. Each returns true when the block was
// handed to the session, or held back in order for a full send window; only the login request
// goes out before the login reply.
class IXMLDocMsgWriter {
public:
    virtual bool WriteLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& doc) = 0;
    virtual bool WriteBye() = 0;
    virtual bool WriteGetDocReq() = 0;
    virtual bool WriteClearDoc() = 0;
    virtual bool WriteInsertDocNode(uint8_t kind, uint8_t flag, const char* parent, const char* reference,
                                    const char* node) = 0;
    virtual bool WriteModifyDocNode(const char* path, const char* node) = 0;
    virtual bool WriteDelDocNode(const char* path) = 0;
    virtual ~IXMLDocMsgWriter() = default;
};

// Receives what the reader decodes from the server. Texts are NUL-terminated, writable and
// valid only during the call; an absent text is null.
class IXMLDocMsgParser {
public:
    virtual void OnLoginRep(uint16_t result) = 0;
    virtual void OnBye() = 0;
    virtual void OnClearDoc() = 0;
    // The whole document: length bytes of text followed by a NUL.
    virtual void OnGetDocRep(char* text, uint32_t length) = 0;
    virtual void OnInsertDocNode(uint8_t kind, uint8_t flag, char* parent, char* reference, char* node) = 0;
    virtual void OnModifyDocNode(char* path, char* node) = 0;
    virtual void OnDelDocNode(char* path) = 0;
    virtual ~IXMLDocMsgParser() = default;
};

// What the whiteboard session reports of its own session, on the dispatcher thread.
class ISessionEventNotify {
public:
    virtual void OnSessionCreated() = 0;
    virtual void OnSessionCreateFailed() = 0;
    virtual void OnSessionClosed() = 0;
    virtual ~ISessionEventNotify() = default;
};

}  // namespace multiwhiteboard
