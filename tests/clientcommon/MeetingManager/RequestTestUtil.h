// Helpers shared by the request-family suites: decoding form texts and writing replies.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace reqtest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Percent-decoding; a stray "%" or a reserved character left unescaped makes ok false.
inline std::string Decode(const std::string& text, bool* ok) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                *ok = false;
                return out;
            }
            out += (char)(hi * 16 + lo);
            i += 2;
        } else if (c == '&' || c == '=' || c == '+' || c == ' ' || (unsigned char)c >= 0x80) {
            *ok = false;
            return out;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a form text the way a server does: pieces at "&", one "=" per piece, both sides
// percent-decoded. ok turns false for a piece without exactly one "=" or a bad escape.
inline Pairs DecodeForm(const std::string& form, bool* ok) {
    *ok = true;
    Pairs out;
    if (form.empty()) return out;
    size_t start = 0;
    for (;;) {
        size_t amp = form.find('&', start);
        std::string piece = form.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = piece.find('=');
        if (eq == std::string::npos || piece.find('=', eq + 1) != std::string::npos) *ok = false;
        if (eq != std::string::npos)
            out.emplace_back(Decode(piece.substr(0, eq), ok), Decode(piece.substr(eq + 1), ok));
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return out;
}

// A success reply: the envelope followed by the given members (JSON text without braces).
inline std::string Ok(const std::string& members) {
    std::string out = R"({"resCode":1,"resMessage":"ok")";
    if (!members.empty()) out += "," + members;
    return out + "}";
}

}  // namespace reqtest
