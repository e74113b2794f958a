// The texts of a URL-scheme login: the URL's scheme and percent-decoded host, the host's items
// ("key(value)" one after the other), and the platform's number and truth readings of a value.
//
// The host is the URL's authority (after "//", up to the first "/", "?" or "#"); one whose
// escapes do not decode to UTF-8 counts as no host. Parsing is linear in the host's length.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace urllogin {

// The scheme as written (before the first ":"); empty when there is none.
std::string schemeOf(const std::string& url);
// The host, percent-decoded; nullopt without a host or when it is not UTF-8 once decoded.
std::optional<std::string> decodedHostOf(const std::string& url);
// Adds the host's items to items: split at every ")", the text after the last ")" unused; in
// each piece the text before the first "(" is the key, the rest the value; a piece without "("
// is skipped; a later key replaces an earlier one.
void getURLItemArray(const std::string& host, zmplatform::Value::Dict& items);
// The leading decimal number after white space and a sign, saturated to 32 bits; 0 without one.
int32_t integerValue(const std::string& text);
// The leading decimal number after white space and a sign as a room number: 0 without one,
// for a negative one and for one past 32 bits unsigned (no room rather than another room).
uint64_t roomNumberValue(const std::string& text);
// YES for a text whose first character after white space, a sign and leading zeros is one of
// Y, y, T, t or a digit 1 to 9.
bool boolValue(const std::string& text);
// The host as it may be written to a log: the values of "userPwd" and "roomPwd" masked.
std::string maskedHost(const std::string& host);

}  // namespace urllogin
