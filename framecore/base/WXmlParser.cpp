#include "framecore/base/WXmlParser.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <strings.h>
#include <tinyxml.h>

#include "framecore/base/WDirectory.h"
#include "framecore/base/WGuid.h"
#include "framecore/base/WTextConv.h"

namespace {

// Commands are a few levels deep; anything far deeper is refused before TinyXML's recursive
// parser sees it, so a hostile message cannot exhaust the stack.
constexpr int kMaxCommandDepth = 64;

// TinyXML aborts on a text whose markup is a lone '<' right before the end: after the white
// space and byte-order marks it skips, a '<' followed by the end of the text. Such a text is no
// command, so it is refused before parsing.
bool EndsInLoneBracket(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const size_t length = text.size();
    size_t i = 0;
    while (i < length && p[i] != 0) {
        if (i + 2 < length && p[i] == 0xEF &&
            ((p[i + 1] == 0xBB && p[i + 2] == 0xBF) || (p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)))) {
            i += 3;
            continue;
        }
        if (std::isspace(p[i]) == 0)
            break;
        ++i;
    }
    return i < length && p[i] == '<' && (i + 1 >= length || p[i + 1] == 0);
}

bool StartsWith(const char* p, size_t left, const char* token) {
    const size_t len = std::strlen(token);
    return left >= len && std::memcmp(p, token, len) == 0;
}

bool StartsWithNoCase(const char* p, size_t left, const char* token) {
    const size_t len = std::strlen(token);
    return left >= len && strncasecmp(p, token, len) == 0;
}

// TinyXML's test for the first character of an element name: ASCII letters, '_', and every
// byte from 127 up (it takes those for letters of other scripts).
bool IsNameStart(unsigned char c) {
    return c >= 127 || std::isalpha(c) != 0 || c == '_';
}

// Where a character reference ends the parse.
constexpr size_t kParseFails = SIZE_MAX;

// TinyXML reads "&#" as a character reference that runs to the first ';' after it, and checks
// only that digits (hexadecimal ones after "&#x") stand between that ';' and the nearest '#'
// (or 'x') before it. Whatever lies between the start of the reference and that '#' or 'x'
// (quotes, '<', whole elements) is read as part of the one character. Returns the position
// after such a reference, i + 1 for a '&' that starts none, or kParseFails for a reference the
// parser cannot read: the parse ends there with an error.
size_t AfterCharacterReference(const char* text, size_t n, size_t i) {
    if (i + 2 >= n || text[i + 1] != '#')
        return i + 1;
    const bool hex = text[i + 2] == 'x';
    const size_t from = hex ? i + 3 : i + 2;
    if (from >= n)
        return kParseFails;
    const void* semicolon = std::memchr(text + from, ';', n - from);
    if (semicolon == nullptr)
        return kParseFails;
    const size_t end = static_cast<size_t>(static_cast<const char*>(semicolon) - text);
    // Stops at the '#' or 'x' that opened the reference at the latest.
    for (size_t k = end - 1; text[k] != (hex ? 'x' : '#'); --k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if ((hex ? std::isxdigit(c) : std::isdigit(c)) == 0)
            return kParseFails;
    }
    return end + 1;
}

// Whether the elements of text nest at most limit deep, counted the way TinyXML will read the
// text, in one pass without recursion: an element opens at '<' and a name, and closes at "/>"
// ending its tag or at "</". Quoted attribute values, comments, CDATA sections and the
// "<!...>" and "<?...>" constructs open and close nothing. The count ends where the root
// element ends, as the parse does. Character references in text and quoted values are stepped
// over as the parser reads them (see AfterCharacterReference). Wherever TinyXML would refuse the text, the count may go
// either way: the parse stops there without going deeper.
//
// A declaration ("<?xml", any case) inside the text is refused: TinyXML reads its quoted
// values in a way this count does not follow, and no command carries one.
bool NestingWithin(const char* text, size_t n, int limit) {
    // The position right after the first token at or after from; n when there is none.
    auto after = [&](size_t from, const char* token) {
        const size_t len = std::strlen(token);
        for (size_t j = from; j + len <= n; ++j) {
            if (std::memcmp(text + j, token, len) == 0)
                return j + len;
        }
        return n;
    };
    int depth = 0;
    size_t i = 0;
    while (i < n) {
        if (text[i] != '<') {
            i = text[i] == '&' ? AfterCharacterReference(text, n, i) : i + 1;  // text content
            if (i == kParseFails)
                return true;
            continue;
        }
        const char* at = text + i;
        const size_t left = n - i;
        if (StartsWith(at, left, "</")) {
            if (--depth <= 0)
                return true;  // the root ended (or nothing was open: the parse refuses that)
            i = after(i + 2, ">");
        } else if (StartsWith(at, left, "<!--")) {
            i = after(i + 4, "-->");
        } else if (StartsWith(at, left, "<![CDATA[")) {
            i = after(i + 9, "]]>");
        } else if (StartsWithNoCase(at, left, "<?xml")) {
            return false;
        } else if (left > 1 && IsNameStart(static_cast<unsigned char>(at[1]))) {
            if (++depth > limit)
                return false;
            // The tag: up to '>' (children follow) or "/>" (none), quoted values stepped over.
            size_t j = i + 2;
            bool empty = false;
            while (j < n) {
                const char c = text[j];
                if (c == '"' || c == '\'') {
                    size_t k = j + 1;
                    while (k < n && text[k] != c)
                        k = text[k] == '&' ? AfterCharacterReference(text, n, k) : k + 1;
                    if (k >= n)
                        return true;  // unterminated value or unreadable reference: refused by the parse
                    j = k + 1;
                } else if (c == '>') {
                    ++j;
                    break;
                } else if (c == '/' && j + 1 < n && text[j + 1] == '>') {
                    j += 2;
                    empty = true;
                    break;
                } else {
                    ++j;
                }
            }
            if (empty && --depth <= 0)
                return true;
            i = j;
        } else {
            i = after(i + 1, ">");  // "<!DOCTYPE ...>", "<?pi ...>" and other unknown markup
        }
    }
    return true;
}

// TinyXML steps over a multi-byte character by the length its first byte claims, so a character
// cut short by the end makes it read past the text: only UTF-8 texts it can read safely pass.
// Read byte by byte (utf8 false), a text needs no such check.
bool SafeForParser(const std::string& text, bool utf8 = true) {
    return (!utf8 || WBASELIB::IsValidUtf8(text.data(), text.size())) && !EndsInLoneBracket(text) &&
           NestingWithin(text.c_str(), std::strlen(text.c_str()), kMaxCommandDepth);  // TinyXML stops at a NUL
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of the "encoding" pseudo-attribute among [p, end), the inside of a declaration;
// empty when there is none. Stops at the first thing that is no name="value" pair.
std::string DeclaredEncoding(const char* p, const char* end) {
    for (;;) {
        while (p < end && IsXmlSpace(*p))
            ++p;
        const char* name = p;
        while (p < end && *p != '=' && !IsXmlSpace(*p))
            ++p;
        const std::string key(name, p);
        while (p < end && IsXmlSpace(*p))
            ++p;
        if (key.empty() || p >= end || *p != '=')
            return {};
        ++p;
        while (p < end && IsXmlSpace(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return {};
        const char quote = *p++;
        const char* value = p;
        while (p < end && *p != quote)
            ++p;
        if (p >= end)
            return {};
        if (key == "encoding")
            return std::string(value, p);
        ++p;
    }
}

// "\r\n" and a lone "\r" become "\n", as an XML reader takes line ends.
void NormaliseLineEnds(std::string& text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            text[out++] = '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            text[out++] = text[i];
        }
    }
    text.resize(out);
}

// Leading decimal number as the C library reads it (white space, sign, digits); end is set
// after the digits. Values up to 4294967295 wrap into int as unsigned 32-bit fields written
// that way expect. False for no number or one out of that range.
bool LeadingDecimal(const char* text, int& v, const char*& end) {
    errno = 0;
    char* stop = nullptr;
    long long n = std::strtoll(text, &stop, 10);
    end = stop;
    if (stop == text || errno == ERANGE || n < INT_MIN || n > static_cast<long long>(UINT32_MAX))
        return false;
    v = static_cast<int>(static_cast<uint32_t>(n));
    return true;
}

// The leading number; anything else out of range, or no number at all, gives 0.
int DecimalToInt(const char* text) {
    int v = 0;
    const char* end = nullptr;
    return LeadingDecimal(text, v, end) ? v : 0;
}

const TiXmlElement* Field(const TiXmlElement* element, const char* name) {
    if (element == nullptr || name == nullptr)
        return nullptr;
    return element->FirstChildElement(name);
}

// The "val" of the first child named name; null when the child or the attribute is absent.
const char* FieldVal(const TiXmlElement* element, const char* name) {
    const TiXmlElement* child = Field(element, name);
    return child != nullptr ? child->Attribute("val") : nullptr;
}

// Copies text with its terminator into out when it has fewer than size characters; returns
// text, or null (out untouched) when it does not fit.
const char* CopyWhole(const char* text, char* out, uint32_t size) {
    size_t len = std::strlen(text);
    if (len >= size)
        return nullptr;
    std::memcpy(out, text, len + 1);
    return text;
}

TiXmlElement* AppendChild(TiXmlElement* element, const char* name) {
    auto* child = new TiXmlElement(name);
    element->LinkEndChild(child);
    return child;
}

}  // namespace

const char* WXmlParser_LoadCommand(TiXmlElement& into, const char* text, int length) {
    if (text == nullptr || length <= 0)
        return nullptr;
    // The caller's bytes need not be terminated: parse a terminated copy.
    std::string copy(text, static_cast<size_t>(length));
    if (!SafeForParser(copy))
        return nullptr;
    into.Clear();
    while (const TiXmlAttribute* a = into.FirstAttribute())
        into.RemoveAttribute(a->Name());
    const char* end = into.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (end == nullptr || std::strcmp(into.Value(), "cmd") != 0)
        return nullptr;
    return text + (end - copy.c_str());
}

bool WXmlParser_ParseInt(const char* text, int& v) {
    if (text == nullptr)
        return false;
    int n = 0;
    const char* end = nullptr;
    if (!LeadingDecimal(text, n, end))
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)) != 0)
        ++end;
    if (*end != '\0')
        return false;
    v = n;
    return true;
}

const char* WXmlParser_GetCommand(const TiXmlElement* element, uint16_t& id) {
    if (element == nullptr)
        return nullptr;
    const char* text = element->Attribute("id");
    int v = 0;
    if (text != nullptr && WXmlParser_ParseInt(text, v) && v >= 0 && v <= 0xFFFF)
        id = static_cast<uint16_t>(v);
    return text;
}

int WXmlParser_SetCommand(TiXmlElement* element, uint16_t id) {
    if (element == nullptr)
        return 0;
    element->SetAttribute("id", static_cast<int>(id));
    return 1;
}

const char* WXmlParser_GetVersion(const TiXmlElement* element) {
    return element != nullptr ? element->Attribute("ver") : nullptr;
}

int WXmlParser_SetVersion(TiXmlElement* element, const char* version) {
    if (element == nullptr || version == nullptr)
        return 0;
    element->SetAttribute("ver", version);
    return 1;
}

const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, char* out, uint32_t size) {
    const char* value = FieldVal(element, name);
    if (value == nullptr || out == nullptr)
        return value;
    return CopyWhole(value, out, size);
}

const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, wchar_t* out, uint32_t chars) {
    if (out == nullptr || chars == 0 || chars > INT_MAX / sizeof(wchar_t))
        return nullptr;
    const char* value = FieldVal(element, name);
    if (value == nullptr)
        return nullptr;
    if (WBASELIB::ConvertUtf8ToUnicode(value, out, static_cast<int>(chars)) < 1)
        return nullptr;
    return value;
}

const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, int& v) {
    const TiXmlElement* child = Field(element, name);
    if (child == nullptr)
        return nullptr;
    const char* value = child->Attribute("val");
    v = value != nullptr ? DecimalToInt(value) : 0;
    return value;
}

const char* WXmlParser_GetFieldValue(const TiXmlElement* element, const char* name, _GUID& g) {
    const char* value = FieldVal(element, name);
    if (value == nullptr)
        return nullptr;
    wchar_t wide[65];
    if (WBASELIB::ConvertUtf8ToUnicode(value, wide, 65) < 1)
        return nullptr;
    if (WBASELIB::GUIDFromString(wide, &g) != 0)
        return nullptr;
    return value;
}

int WXmlParser_SetFieldValue(TiXmlElement* element, const char* name, const char* value) {
    if (element == nullptr || name == nullptr || value == nullptr)
        return 0;
    TiXmlElement* child = element->FirstChildElement(name);
    if (child == nullptr)
        return 0;
    child->SetAttribute("val", value);
    return 1;
}

int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, const char* value) {
    if (element == nullptr || name == nullptr || value == nullptr)
        return 0;
    AppendChild(element, name)->SetAttribute("val", value);
    return 1;
}

int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, const wchar_t* value) {
    if (element == nullptr || name == nullptr || value == nullptr)
        return 0;
    TiXmlElement* child = AppendChild(element, name);
    // One UTF-32 character takes at most 4 bytes of UTF-8.
    size_t len = std::wcslen(value);
    if (len > (INT_MAX - 1) / 4)
        return 0;
    std::string utf8(len * 4 + 1, '\0');
    if (WBASELIB::ConvertUnicodeToUtf8(value, utf8.data(), static_cast<int>(utf8.size())) < 1)
        return 0;
    child->SetAttribute("val", utf8.c_str());
    return 1;
}

int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, int value) {
    if (element == nullptr || name == nullptr)
        return 0;
    AppendChild(element, name)->SetAttribute("val", value);
    return 1;
}

int WXmlParser_AddFieldValue(TiXmlElement* element, const char* name, const _GUID& value) {
    if (element == nullptr || name == nullptr)
        return 0;
    TiXmlElement* child = AppendChild(element, name);
    char text[WBASELIB::GUID_STRING_LEN + 1];
    if (WBASELIB::StringFromGUID2(value, text, sizeof(text)) < 1)
        return 0;
    child->SetAttribute("val", text);
    return 1;
}

namespace WBASELIB {

bool TiXmlLoadFile(TiXmlDocument& doc, const char* path, XmlFileText reading) {
    if (path == nullptr || *path == '\0')
        return false;
    std::string text;
    return ReadRegularFile(path, kMaxXmlFileBytes, text) && TiXmlParseText(doc, std::move(text), reading);
}

bool TiXmlParseText(TiXmlDocument& doc, std::string text, XmlFileText reading) {
    if (text.find('\0') != std::string::npos)
        return false;
    NormaliseLineEnds(text);
    // A leading declaration ends at its first "?>" and is not handed on: the parser reads its
    // quoted values past the text, and the nesting count takes no declaration. Only its
    // encoding is kept; a byte-order mark says UTF-8 whatever it names.
    TiXmlEncoding encoding = TIXML_ENCODING_UTF8;
    bool marked = false;
    size_t start = 0;
    while (start < text.size()) {
        if (text.compare(start, 3, "\xEF\xBB\xBF") == 0) {
            marked = true;
            start += 3;
        } else if (std::isspace(static_cast<unsigned char>(text[start])) != 0) {
            ++start;
        } else {
            break;
        }
    }
    if (text.size() - start >= 5 && strncasecmp(text.c_str() + start, "<?xml", 5) == 0) {
        const size_t close = text.find("?>", start + 5);
        if (close == std::string::npos)
            return false;
        if (reading == XmlFileText::AsDeclared && !marked) {
            const std::string declared = DeclaredEncoding(text.c_str() + start + 5, text.c_str() + close);
            if (!declared.empty() && strcasecmp(declared.c_str(), "UTF-8") != 0 && strcasecmp(declared.c_str(), "UTF8") != 0)
                encoding = TIXML_ENCODING_LEGACY;
        }
        text.erase(0, close + 2);
    }
    if (!SafeForParser(text, encoding == TIXML_ENCODING_UTF8))
        return false;
    doc.Parse(text.c_str(), nullptr, encoding);
    return !doc.Error();
}

const char* TiXmlGetValue(const TiXmlElement* element, const char* name) {
    const TiXmlElement* child = Field(element, name);
    return child != nullptr ? child->GetText() : nullptr;
}

bool TiXmlAddValue(TiXmlElement* element, const char* name, const char* text) {
    if (element == nullptr || name == nullptr || text == nullptr)
        return false;
    AppendChild(element, name)->LinkEndChild(new TiXmlText(text));
    return true;
}

bool TiXmlSetValue(TiXmlElement* element, const char* name, const char* text) {
    if (element == nullptr || name == nullptr || text == nullptr)
        return false;
    TiXmlElement* child = element->FirstChildElement(name);
    if (child == nullptr)
        return TiXmlAddValue(element, name, text);
    TiXmlNode* first = child->FirstChild();
    if (first != nullptr && first->ToText() != nullptr)
        first->SetValue(text);
    else
        child->LinkEndChild(new TiXmlText(text));
    return true;
}

const char* TiXmlGetElementValue(const TiXmlElement* element, const char* name, char* out, uint32_t size) {
    if (out == nullptr)
        return nullptr;
    const char* text = TiXmlGetValue(element, name);
    return text != nullptr ? CopyWhole(text, out, size) : nullptr;
}

const char* TiXmlGetElementValue(const TiXmlElement* element, const char* name, int& v) {
    const char* text = TiXmlGetValue(element, name);
    if (text != nullptr)
        v = DecimalToInt(text);
    return text;
}

const char* TiXmlGetElementValue(const TiXmlElement* element, const char* name, double& v) {
    const char* text = TiXmlGetValue(element, name);
    if (text != nullptr) {
        char* end = nullptr;
        double d = std::strtod(text, &end);
        v = end == text ? 0.0 : d;
    }
    return text;
}

bool TiXmlSetElementValue(TiXmlElement* element, const char* name, const char* text) {
    return TiXmlSetValue(element, name, text);
}

bool TiXmlSetElementValue(TiXmlElement* element, const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return TiXmlSetValue(element, name, text);
}

bool TiXmlAddElementValue(TiXmlElement* element, const char* name, const char* text) {
    return TiXmlAddValue(element, name, text);
}

bool TiXmlAddElementValue(TiXmlElement* element, const char* name, int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return TiXmlAddValue(element, name, text);
}

}  // namespace WBASELIB
