// XML property lists: the settings and resource description files of the application bundle
// and of the key-value stores, read into a Value (Value.h) and written back.
//
// Elements: <dict> of <key> and value pairs (a repeated key keeps its last value), <array>,
// <string>, <integer> (decimal, or hexadecimal after "0x"; signed when it fits, unsigned when
// only that fits), <real>, <true/>, <false/>, <data> (base64, whitespace ignored) and <date>
// (read as its text), all inside <plist>. Texts keep their whitespace as written.
//
// Reading refuses, with an Error of kErrorDomain whose description begins with "line N:" and
// whose "line" detail is N: bytes that are not UTF-8, XML that does not parse, another root than <plist> or not exactly
// one value in it, an unknown element, text where a value or key is expected, a bad or
// out-of-range integer, a bad real, bad base64, nesting deeper than kMaxDepth.
//
// Writing: UTF-8, an XML declaration, <plist version="1.0">, one element per line indented by
// tabs. A value a property list cannot hold (null, control characters other than tab, line
// feed and carriage return in a text or key, nesting deeper than kMaxDepth) is not written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace zmplatform {

class PropertyList {
public:
    static constexpr const char* kErrorDomain = "zmplatform.PropertyList";
    static constexpr int kMaxDepth = 64;

    static std::optional<Value> fromXml(std::string_view xml, Error* error = nullptr);
    static std::optional<std::string> toXml(const Value& value);

    // The file at path read as a property list; nullopt (error set) when it cannot be read.
    static std::optional<Value> readFile(const std::string& path, Error* error = nullptr);
};

}  // namespace zmplatform
