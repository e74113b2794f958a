// Field accessors over TinyXML elements, in two styles.
//
// Command style (WXmlParser_*), the shape of the conference protocol's messages: one element
// named "cmd" with the attribute "id" (command number, decimal) and "ver" (version text), and one
// child element per field whose attribute "val" holds the value. Fields are appended in the
// order written; reading takes the first child of that name. Wide texts travel as UTF-8, GUIDs
// in their text form.
//
// Configuration style (WBASELIB::TiXml*): a value is the text content of a child element whose
// name is the key; integers are written with "%d".
//
// Every accessor answers 0/null/false for a null element or name. Copies into a caller's buffer
// are bounded and terminated: a value that does not fit is reported as absent and the buffer
// is left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framecore/base/WTypes.h"

class TiXmlElement;

// Parses length bytes of text (it need not be terminated) into `into`, replacing its content.
// Returns the position in text right after the parsed element when the parse succeeded and the
// element is named "cmd"; null for a null text, a length of 0 or below, a parse error, elements
// nested more than 64 deep, a declaration ("<?xml") inside the text, or another element name.
// Nesting is counted by element tags only: "/>" or "<" inside attribute values, comments and
// CDATA sections counts for nothing, as for the parser, and neither does markup that a
// character reference ("&#...;") swallows as the parser reads it.
const char* WXmlParser_LoadCommand(TiXmlElement& into, const char* text, int length);

// Reads attribute "id" into id when it is a decimal number from 0 to 65535 (id is left alone
// for any other text, so a larger number never wraps onto another command); returns the
// attribute text (null when absent).
const char* WXmlParser_GetCommand(const TiXmlElement* element, uint16_t& id);
int WXmlParser_SetCommand(TiXmlElement* element, uint16_t id);
const char* WXmlParser_GetVersion(const TiXmlElement* element);
int WXmlParser_SetVersion(TiXmlElement* element, const char* version);

// The "val" of the first child named name, or null when the child or "val" is absent. With out
// given: null (out untouched) when the value has size characters or more, else copied with its
// terminator.
const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, char* out = nullptr,
                                     uint32_t size = 0);
// The value converted from UTF-8 into out (chars wide characters, terminator included); null for
// a null out, a size of 0, or when the value is not valid UTF-8 or does not fit.
const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, wchar_t* out, uint32_t chars);
// A whole decimal number (white space around it allowed) from -2147483648 to 4294967295,
// values above 2147483647 wrapping as unsigned 32-bit fields written that way expect. False,
// v untouched, for a null text, no number, anything after the number, or a number out of range.
bool WXmlParser_ParseInt(const char* text, int& v);

// The value as a decimal int (texts up to 4294967295 wrap as unsigned 32-bit values do; other
// out-of-range or non-numeric texts read as 0). v is set to 0 when the child has no "val" and is
// left alone when there is no such child. Returns the text or null.
const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, int& v);
// The value parsed as a GUID text; null (g unchanged) when absent or not a GUID text.
const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, _GUID& g);

// Sets "val" of the first child named name; 0 when there is none.
int WXmlParser_SetFieldValue(TiXmlElement* element, const char* name, const char* value);
// Append a child named name with "val" set; 1, or 0 when the value cannot be written (null text,
// a wide text that is not valid UTF-32: the child then stays without "val").
int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, const char* value);
int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, const wchar_t* value);
int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, int value);
int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, const _GUID& value);

class TiXmlDocument;

namespace WBASELIB {

// How TiXmlLoadFile reads a file's text.
enum class XmlFileText {
    Utf8,        // as UTF-8 whatever a declaration says; a text that is not UTF-8 is refused
    AsDeclared,  // as TinyXML reads a file itself: as UTF-8, unless a leading declaration names
                 // another encoding and no byte-order mark says UTF-8; such a text is read byte
                 // by byte (each byte one character) and need not be UTF-8
};

// Files larger than this are refused unread: no XML file the client reads comes near it.
constexpr size_t kMaxXmlFileBytes = size_t(16) << 20;

// Reads the XML file at path into doc. Its text is held to what the command reader holds a
// message to, since TinyXML reads past the end of other texts or recurses without bound: a
// leading byte-order mark is allowed, a UTF-8 text must be valid UTF-8, and no text may hold NUL
// characters, end in a lone '<' or nest deeper than 64 elements. A leading declaration is read
// for its encoding only (see XmlFileText); line ends are read as XML reads them ("\r\n" and a
// lone "\r" are "\n"). False for a missing or unreadable file, anything but a regular file, a
// file of more than kMaxXmlFileBytes, a text so refused, or one that does not parse.
bool TiXmlLoadFile(TiXmlDocument& doc, const char* path, XmlFileText reading = XmlFileText::Utf8);
// The same for a text already read: doc holds its parse when true. False for a text so refused
// (doc is then left as it was) or one that does not parse.
bool TiXmlParseText(TiXmlDocument& doc, std::string text, XmlFileText reading = XmlFileText::Utf8);

// The text of the first child element named name; null when there is none or its first node is
// not text (an empty element has no content).
const char* TiXmlGetValue(const TiXmlElement* element, const char* name);
// No such child: appends one. A child whose first node is text: that text is replaced.
// Otherwise a text node is appended to the child. False for null arguments.
bool TiXmlSetValue(TiXmlElement* element, const char* name, const char* text);
// Appends a child element named name holding one text node. False for null arguments.
bool TiXmlAddValue(TiXmlElement* element, const char* name, const char* text);

// Copies the child's text with its terminator into out; null (out untouched) when absent, for a
// null out, or when the text has size characters or more. Returns the text.
const char* TiXmlGetElementValue(const TiXmlElement* element, const char* name, char* out, uint32_t size);
// The child's text as a decimal int (as for WXmlParser_GetFieldValue) or a double (non-numeric
// text reads as 0); v unchanged when absent. Returns the text or null.
const char* TiXmlGetElementValue(const TiXmlElement* element, const char* name, int& v);
const char* TiXmlGetElementValue(const TiXmlElement* element, const char* name, double& v);

bool TiXmlSetElementValue(TiXmlElement* element, const char* name, const char* text);
bool TiXmlSetElementValue(TiXmlElement* element, const char* name, int value);
bool TiXmlAddElementValue(TiXmlElement* element, const char* name, const char* text);
bool TiXmlAddElementValue(TiXmlElement* element, const char* name, int value);

}  // namespace WBASELIB
