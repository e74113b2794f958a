// The dispatch table of the conference message reader and the helpers every reader uses.
// Internal to the reader: included by ConfMsgParser.cpp and the ConfMsgRead*.cpp files.
//
// A new family of messages gets its own ConfMsgRead<Family>.cpp with a
// Register<Family>Readers function, declared below and called from ConfMsgParser.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/base/WTypes.h"
#include "meetingcore/protocol/ConfMsgParser.h"

class TiXmlElement;

// Reads one message (the "cmd" element) and calls the callback; returns a ConfMsgResult.
typedef ConfMsgResult (*ConfMsgReader)(ConfMsgParser& parser, const TiXmlElement& cmd,
                                       IConfMsgReadCallback& callback);

class ConfMsgReaderTable {
public:
    virtual void Add(uint16_t wCommandID, ConfMsgReader reader) = 0;

protected:
    ~ConfMsgReaderTable() = default;
};

// Entrance configuration and front server replies.
void RegisterFrontReaders(ConfMsgReaderTable& table);
// Room login reply, users, departments.
void RegisterUserReaders(ConfMsgReaderTable& table);
// Room state, rights, role and user permissions, video polling, recording, translation.
void RegisterRoomStateReaders(ConfMsgReaderTable& table);
// Window layout notices.
void RegisterLayoutReaders(ConfMsgReaderTable& table);
// User-to-user data and its sub-messages.
void RegisterUserDataReaders(ConfMsgReaderTable& table);
// Knocking, chat, captions, notices, mix and display parameters, group rooms, renaming, calls.
void RegisterRoomMiscReaders(ConfMsgReaderTable& table);

namespace confmsg {

// Fields are child elements carrying their value in "val". A child without "val" counts as
// absent, and so does an integer field whose value is not a whole decimal number within 32
// bits. Every reader states its own default for an absent field.

// True with value set when the field is present.
bool GetInt(const TiXmlElement* e, const char* name, int& value);
// The field's value, or def when absent.
int IntOr(const TiXmlElement* e, const char* name, int def);
bool Has(const TiXmlElement* e, const char* name);
// An attribute of the element itself read as a decimal int (as fields are); false when absent.
bool GetAttrInt(const TiXmlElement* e, const char* attribute, int& value);
// True with value set when the field is present.
bool GetString(const TiXmlElement* e, const char* name, std::string& value);
std::string StringOr(const TiXmlElement* e, const char* name, const char* def = "");
// For values kept in a fixed buffer of size bytes: a value of size bytes or more is absent.
bool GetBoundedString(const TiXmlElement* e, const char* name, uint32_t size, std::string& value);
bool GetGuid(const TiXmlElement* e, const char* name, _GUID& value);

// Low byte of an int, as the byte-sized members keep it.
inline uint8_t Low8(int v) {
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFF);
}
// An int field as the unsigned member that keeps it.
inline uint32_t U32(int v) {
    return static_cast<uint32_t>(v);
}

// The element as logged: compact text with the values of secret fields (passwords, tokens,
// check codes, GUIDs) masked.
std::string LogText(const TiXmlElement& element);
// Logs the element's LogText through format (one "%s"); the text is built only when the log
// is open (ConfProtocolLogOpen).
void LogElement(const char* format, const TiXmlElement& element);

}  // namespace confmsg
