#include "platform/foundation/StringsFile.h"

#include <cstdint>

#include "platform/foundation/Utf16.h"

namespace zmplatform {

namespace {

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 with a byte order mark to UTF-8; false for an odd length or a lone surrogate.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
    if (bytes.size() % 2 != 0)
        return false;
    auto unitAt = [&](size_t i) {
        const uint8_t a = static_cast<uint8_t>(bytes[i]), b = static_cast<uint8_t>(bytes[i + 1]);
        return bigEndian ? uint32_t(a << 8 | b) : uint32_t(b << 8 | a);
    };
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t unit = unitAt(i);
        if (IsHighSurrogate(unit)) {
            if (i + 2 >= bytes.size() || !IsLowSurrogate(unitAt(i + 2)))
                return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        } else if (IsLowSurrogate(unit)) {
            return false;
        }
        AppendUtf8(out, unit);
    }
    return true;
}

bool IsBareWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-' || c == ':' || c == '/' || c == '$';
}

class StringsParser {
public:
    explicit StringsParser(std::string_view text) : m_text(text) {}

    std::optional<StringsTable> Parse(Error* error) {
        StringsTable table;
        for (;;) {
            if (!SkipSpaceAndComments())
                return Failed(error);
            if (m_pos == m_text.size())
                return table;
            std::string key, value;
            if (!Token(key) || !Expect('=') || !Token(value) || !Expect(';'))
                return Failed(error);
            table[std::move(key)] = std::move(value);
        }
    }

private:
    std::optional<StringsTable> Failed(Error* error) {
        if (error)
            *error = Error::atLine(kStringsErrorDomain, 1, m_line, m_why);
        return std::nullopt;
    }

    bool Fail(const char* why) {
        m_why = why;
        return false;
    }

    void Advance() {
        if (m_text[m_pos] == '\n')
            ++m_line;
        ++m_pos;
    }

    bool SkipSpaceAndComments() {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                Advance();
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    Advance();
            } else if (m_text.compare(m_pos, 2, "/*") == 0) {
                const int startLine = m_line;
                size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos) {
                    m_line = startLine;
                    return Fail("comment not closed");
                }
                while (m_pos < end + 2)
                    Advance();
            } else {
                return true;
            }
        }
        return true;
    }

    bool Expect(char c) {
        if (!SkipSpaceAndComments())
            return false;
        if (m_pos == m_text.size() || m_text[m_pos] != c)
            return Fail(c == '=' ? "\"=\" expected" : "\";\" expected");
        Advance();
        return true;
    }

    bool Hex4(uint32_t& unit) {
        if (m_text.size() - m_pos < 4)
            return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos + i];
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= uint32_t(c - 'A' + 10);
            else return false;
        }
        m_pos += 4;
        return true;
    }

    bool UnicodeEscape(std::string& out) {
        uint32_t unit;
        if (!Hex4(unit))
            return Fail("bad \\U escape");
        if (IsHighSurrogate(unit)) {
            uint32_t low;
            if (m_text.compare(m_pos, 2, "\\U") != 0 && m_text.compare(m_pos, 2, "\\u") != 0)
                return Fail("lone surrogate in a \\U escape");
            m_pos += 2;
            if (!Hex4(low) || !IsLowSurrogate(low))
                return Fail("lone surrogate in a \\U escape");
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (IsLowSurrogate(unit)) {
            return Fail("lone surrogate in a \\U escape");
        }
        AppendUtf8(out, unit);
        return true;
    }

    bool Quoted(std::string& out) {
        const int startLine = m_line;
        Advance();  // the opening quote
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '"') {
                Advance();
                return true;
            }
            if (c != '\\') {
                out += c;
                Advance();
                continue;
            }
            if (++m_pos == m_text.size())
                break;
            const char e = m_text[m_pos++];
            switch (e) {
                case '"': out += '"'; break;
                case '\'': out += '\''; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'U':
                case 'u':
                    if (!UnicodeEscape(out))
                        return false;
                    break;
                default:
                    return Fail("bad escape");
            }
        }
        m_line = startLine;
        return Fail("text not closed");
    }

    bool Token(std::string& out) {
        if (!SkipSpaceAndComments())
            return false;
        if (m_pos == m_text.size())
            return Fail("text expected");
        if (m_text[m_pos] == '"')
            return Quoted(out);
        while (m_pos < m_text.size() && IsBareWordChar(m_text[m_pos]))
            out += m_text[m_pos++];
        return out.empty() ? Fail("text expected") : true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
    int m_line = 1;
    std::string m_why;
};

}  // namespace

std::optional<StringsTable> ParseStringsFile(std::string_view bytes, Error* error) {
    std::string converted;
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        if (!Utf16ToUtf8(bytes.substr(2), bytes[0] == '\xFE', converted)) {
            if (error)
                *error = Error::atLine(kStringsErrorDomain, 1, 1, "invalid UTF-16");
            return std::nullopt;
        }
        bytes = converted;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    return StringsParser(bytes).Parse(error);
}

}  // namespace zmplatform
