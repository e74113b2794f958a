#include "Classes/App/URLLoginParser.h"

#include <climits>

#include "platform/foundation/Utf16.h"

namespace urllogin {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Whether bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsUtf8(const std::string& bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(bytes[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The first "(" at or after a position, for positions that only grow: each byte is looked at
// once, so a host of many pieces without "(" is still read in linear time.
class OpenFinder {
public:
    explicit OpenFinder(const std::string& text) : m_text(text) {}
    size_t from(size_t start) {
        if (m_found == std::string::npos && m_searched) return std::string::npos;
        if (!m_searched || m_found < start) {
            m_found = m_text.find('(', start);
            m_searched = true;
        }
        return m_found;
    }

private:
    const std::string& m_text;
    size_t m_found = std::string::npos;
    bool m_searched = false;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string schemeOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos) return std::string();
    return url.substr(0, colon);
}

std::optional<std::string> decodedHostOf(const std::string& url) {
    const size_t colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0) return std::nullopt;
    const size_t start = colon + 3;
    const size_t end = url.find_first_of("/?#", start);
    const std::string raw = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (raw.empty()) return std::nullopt;
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '%') {
            out += raw[i];
            continue;
        }
        if (i + 2 >= raw.size()) return std::nullopt;
        const int hi = HexDigit(raw[i + 1]), lo = HexDigit(raw[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    if (!IsUtf8(out)) return std::nullopt;
    return out;
}

void getURLItemArray(const std::string& host, zmplatform::Value::Dict& items) {
    size_t start = 0;
    OpenFinder opens(host);
    for (;;) {
        const size_t close = host.find(')', start);
        if (close == std::string::npos) break;  // the text after the last ")" is never used
        const size_t open = opens.from(start);
        if (open != std::string::npos && open < close)
            items[host.substr(start, open - start)] = zmplatform::Value(host.substr(open + 1, close - open - 1));
        start = close + 1;
    }
}

int32_t integerValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (value <= int64_t(INT32_MAX) + 1) value = value * 10 + (text[i] - '0');
    }
    if (!any) return 0;
    if (negative) return value > int64_t(INT32_MAX) + 1 ? INT32_MIN : static_cast<int32_t>(-value);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

uint64_t roomNumberValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > UINT32_MAX) return 0;
    }
    return negative ? 0 : value;
}

bool boolValue(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::string maskedHost(const std::string& host) {
    std::string out;
    out.reserve(host.size());
    size_t start = 0;
    OpenFinder opens(host);
    for (;;) {
        const size_t close = host.find(')', start);
        if (close == std::string::npos) {
            out.append(host, start, std::string::npos);
            return out;
        }
        const size_t open = opens.from(start);
        if (open != std::string::npos && open < close) {
            const std::string key = host.substr(start, open - start);
            if (key == "userPwd" || key == "roomPwd") {
                out.append(key).append("(***)");
                start = close + 1;
                continue;
            }
        }
        out.append(host, start, close + 1 - start);
        start = close + 1;
    }
}

}  // namespace urllogin
