// String tables ("<table>.strings" in a language folder of a bundle): the translations of the
// texts the screens show, by key.
//
// Text: entries "key" = "value"; separated by whitespace and comments (/* */ and //). Keys and
// values are quoted texts, or bare words of letters, digits and "_.-:/$"; inside quotes a
// backslash escapes \" \' \\ \n \t \r and \UXXXX or \uXXXX (a UTF-16 unit, surrogate pairs
// joined). The bytes are UTF-8, or UTF-16 with a byte order mark; a UTF-8 byte order mark is
// skipped. A repeated key keeps its last value.
//
// Anything else is refused with an Error of kErrorDomain whose description begins with
// "line N:": a missing "=" or ";", an unterminated text or comment, a bad escape, invalid
// UTF-16.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace zmplatform {

using StringsTable = std::map<std::string, std::string, std::less<>>;

constexpr const char* kStringsErrorDomain = "zmplatform.Strings";

std::optional<StringsTable> ParseStringsFile(std::string_view bytes, Error* error = nullptr);

}  // namespace zmplatform
