// An error: a domain that names who defines the codes, a code, and a dictionary of details
// (the text to show under kLocalizedDescriptionKey, other keys as the domain defines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zmplatform {

class Error {
public:
    static constexpr const char* kLocalizedDescriptionKey = "localizedDescription";

    Error() = default;
    Error(std::string domain, int64_t code, Value::Dict userInfo = {})
        : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)) {}

    // An error about line of a text: described as "line <line>: <why>", with the detail "line".
    static Error atLine(std::string domain, int64_t code, int line, const std::string& why) {
        Value::Dict info;
        info.emplace(kLocalizedDescriptionKey, Value("line " + std::to_string(line) + ": " + why));
        info.emplace("line", Value(line));
        return Error(std::move(domain), code, std::move(info));
    }

    const std::string& domain() const { return m_domain; }
    int64_t code() const { return m_code; }
    const Value::Dict& userInfo() const { return m_userInfo; }
    // The detail under key; null when there is none.
    const Value& info(std::string_view key) const;
    // The text under kLocalizedDescriptionKey, or "<domain> error <code>" without one.
    std::string localizedDescription() const;

    bool operator==(const Error& other) const {
        return m_domain == other.m_domain && m_code == other.m_code && m_userInfo == other.m_userInfo;
    }

private:
    std::string m_domain;
    int64_t m_code = 0;
    Value::Dict m_userInfo;
};

}  // namespace zmplatform
