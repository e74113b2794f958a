// Base64 texts of byte strings (RFC 4648, standard alphabet, "=" padding) for the stored forms
// of the foundation types.
#pragma once

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace zmplatform {

std::string Base64Encode(const Value::Bytes& bytes);
// False for a text whose length is not a multiple of 4, or with a character outside the
// alphabet or misplaced padding (whitespace included).
bool Base64Decode(std::string_view text, Value::Bytes& out);

}  // namespace zmplatform
