// Builders and readers of NTLM messages shared by the NTLM and proxy tests.
#pragma once

#include <cstdint>
#include <string>

namespace ntlmtest {

inline std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

inline std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

inline void Put16(std::string& m, size_t at, uint32_t v) {
    m[at] = char(v);
    m[at + 1] = char(v >> 8);
}
inline void Put32(std::string& m, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + i] = char(v >> (8 * i));
}
inline uint32_t Get16(const std::string& m, size_t at) { return uint8_t(m[at]) | (uint32_t(uint8_t(m[at + 1])) << 8); }
inline uint32_t Get32(const std::string& m, size_t at) { return Get16(m, at) | (Get16(m, at + 2) << 16); }

// The challenge of the worked example: server challenge 0123456789abcdef, target "DOMAIN".
inline std::string Challenge(const std::string& target = Utf16("DOMAIN"), uint32_t type = 2) {
    std::string m(48, '\0');
    m.replace(0, 8, std::string("NTLMSSP\0", 8));
    Put32(m, 8, type);
    Put16(m, 12, uint32_t(target.size()));
    Put16(m, 14, uint32_t(target.size()));
    Put32(m, 16, 48);
    Put32(m, 20, 0x00810201);
    const unsigned char chal[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    m.replace(24, 8, std::string(reinterpret_cast<const char*>(chal), 8));
    return m + target;
}

// Field of a message's security buffer at offset at: its bytes.
inline std::string Field(const std::string& m, size_t at) {
    uint32_t len = Get16(m, at), off = Get32(m, at + 4);
    if (off + len > m.size()) return "<out of bounds>";
    return m.substr(off, len);
}

// Published values of the worked example (user "user", password "SecREt01", domain "DOMAIN").
constexpr const char* kLmHash = "ff3750bcc2b22412c2265b23734e0dac";
constexpr const char* kNtHash = "cd06ca7c7e10c99b1d33b7485a2ed808";
constexpr const char* kLmResponse = "c337cd5cbd44fc9782a667af6d427c6de67c20c2d3e77c56";
constexpr const char* kNtResponse = "25a98c1c31e81847466b29b2df4680f39958fb8c213a9cc6";

}  // namespace ntlmtest
