#include "Classes/MeetingInside/Participant/NicknameEditRule.h"

#include <algorithm>

#include "Classes/Utils/Category/ZMUIKitExtensions.h"

namespace participant {

using zmplatform::Utf16;
using zmplatform::Utf16Range;

namespace {

constexpr const char* kNineKeyPlaceholders = "➋➌➏➎➍➐➑➒";

// Characters a name may not take beside emoji: bytes that are no UTF-8 (the room and every
// peer would get a name they cannot read), control characters, line separators, the
// directional controls that reorder how a name and the text after it read on other screens,
// and pictographs of the later emoji blocks that the emoji test does not know.
bool HasRefusedCharacter(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const zmplatform::Utf8Step step = zmplatform::DecodeUtf8(text, i);
        const char32_t c = step.codePoint;
        if (c == 0xFFFD && step.bytes == 1) return true;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return true;
        if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return true;
        if ((c >= 0x1F7E0 && c <= 0x1F7EB) || (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x1FA70 && c <= 0x1FAFF))
            return true;
        i += step.bytes;
    }
    return false;
}

}  // namespace

std::string CutNickname(const std::string& text, size_t limit) {
    if (Utf16::length(text) <= limit) return text;
    const Utf16Range holding = Utf16::rangeOfComposedCharacterSequence(text, limit);
    return Utf16::substring(text, Utf16Range{0, holding.location});
}

NicknameEdit EditNickname(const std::string& text, Utf16Range range, const std::string& replacement, size_t limit) {
    const bool placeholder =
        !replacement.empty() && std::string(kNineKeyPlaceholders).find(replacement) != std::string::npos;
    if (!placeholder && (zmext::stringContainsEmoji(replacement) || HasRefusedCharacter(replacement)))
        return NicknameEdit{false, std::nullopt};
    const size_t length = Utf16::length(text);
    const size_t start = std::min(range.location, length);
    const size_t end = std::min(range.end(), length);
    const std::string result = Utf16::substring(text, Utf16Range{0, start}) + replacement +
                               Utf16::substring(text, Utf16Range{end, length - end});
    if (Utf16::length(result) > limit) return NicknameEdit{false, CutNickname(result, limit)};
    return NicknameEdit{};
}

}  // namespace participant
