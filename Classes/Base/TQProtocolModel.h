// One message between a service web page and its page screen (ZMWebViewController): the page
// key, the operation ("identity"; the screen's handler is identity + ":"), the kind ("type",
// 0 in every reply) and the payload ("data").
//
// Read from a page's JSON text with initWithString: a text that is not a JSON object leaves
// every field empty; "type" is read as an integer (a number, or a text's leading digits), 0
// when absent; "data" is none when absent, null, or an empty object or array. A data class
// name other than "" makes the payload with the factory registered under that name (none when
// no factory has it).
//
// Written with toJson for PageMessageHandle(...): keys "page", "identity", "type" and "data",
// absent fields left out, and the line separators U+2028 and U+2029 written as \u escapes so
// that the text is also a valid script literal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

struct TQProtocolModel {
    std::optional<std::string> page;
    std::optional<std::string> identity;
    int64_t type = 0;
    std::optional<zmplatform::Value> data;

    static TQProtocolModel initWithString(std::string_view text, const std::string& dataClass = "");

    // A payload class: makes the payload from the message's parsed "data" (a dictionary or an
    // array); nullopt for none. Registered before pages run; any thread afterwards.
    using DataFactory = std::function<std::optional<zmplatform::Value>(const zmplatform::Value& parsed)>;
    static void registerDataClass(const std::string& name, DataFactory factory);

    // The message as a dictionary value (absent fields left out) and back.
    zmplatform::Value toValue() const;
    static TQProtocolModel fromValue(const zmplatform::Value& value);
    // The JSON text (see above); nullopt when the payload holds what JSON cannot.
    std::optional<std::string> toJson() const;
};

// JSON text with U+2028 and U+2029 written as escapes (both may only stand inside strings).
std::string EscapeLineSeparators(std::string json);
