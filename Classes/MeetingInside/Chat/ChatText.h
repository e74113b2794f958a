// Chat text from outside (a peer's message or name): made safe to show and bounded.
//
// Bytes that are not UTF-8 become U+FFFD; control characters other than line feed and tab, the
// object-replacement character (it would pose as an inline image) and the directional
// embedding, override and isolate characters (they could reorder the rest of a line) are
// dropped. A text longer than the limit is cut at a character boundary and ends in "…".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace chat {

// The longest message text (bytes of server text) the chat sends or shows whole.
constexpr size_t kMaxMessageBytes = 8192;
// The longest name shown in a title.
constexpr size_t kMaxNameBytes = 256;

std::string SafeText(std::string_view text, size_t maxBytes);

// format with each "%@" replaced by the next value, in order (values left over are dropped, a
// placeholder without a value is left empty).
std::string FillFormat(const std::string& format, std::initializer_list<std::string> values);

// The localised text of key; fallback when the string tables have no such key.
std::string Text(const std::string& key, const std::string& fallback);

}  // namespace chat
