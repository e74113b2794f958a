// The typing rule of the rename field: at most 20 UTF-16 units with public login, else 64; no
// emoji, no control or directional-override characters and nothing that is not UTF-8; text
// beyond the limit cut before the composed character that holds the limit's position, never
// splitting it.
//
// The placeholder characters the Chinese nine-key keyboard types while composing
// ("➋➌➏➎➍➐➑➒") pass the character test. A change that would leave more than the limit is
// refused and the field gets the result cut at the limit instead; this holds for a deletion in
// a field that was already over the limit too, so the field always ends at or below it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/Utf16.h"

namespace participant {

constexpr size_t kPublicNicknameLimit = 20;
constexpr size_t kNicknameLimit = 64;

struct NicknameEdit {
    // Let the field apply the change itself.
    bool accept = true;
    // When set, the field's text is replaced by this (and its undo history cleared).
    std::optional<std::string> replaceText;
};

// The decision for replacing `range` of `text` (UTF-16 units) by `replacement`.
NicknameEdit EditNickname(const std::string& text, zmplatform::Utf16Range range, const std::string& replacement,
                          size_t limit);

// The text cut before the composed character sequence holding unit `limit` (unchanged when it
// is not longer).
std::string CutNickname(const std::string& text, size_t limit);

}  // namespace participant
