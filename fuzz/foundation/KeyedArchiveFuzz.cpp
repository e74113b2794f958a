// Feeds arbitrary bytes to the keyed unarchiver (archives come back from the user defaults file,
// which anyone with the user's rights may edit). What it accepts must archive again to bytes
// that read back to the same archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zmplatform::KeyedArchiver;
    using zmplatform::KeyedUnarchiver;
    zmplatform::Error error;
    std::optional<zmplatform::Value> root = KeyedUnarchiver::unarchive(data, size, &error);
    if (!root) {
        if (error.domain() != KeyedUnarchiver::kErrorDomain) std::abort();  // a refusal says why
        return 0;
    }
    const zmplatform::Value::Bytes again = KeyedArchiver::archive(*root);
    std::optional<zmplatform::Value> back = KeyedUnarchiver::unarchive(again);
    if (!back || KeyedArchiver::archive(*back) != again) std::abort();
    if (root->type() == zmplatform::Value::Type::Dict) {
        KeyedUnarchiver record(root->asDict());
        for (const auto& [key, value] : root->asDict()) {
            record.decodeInt(key);
            record.decodeText(key);
            record.decodeRecords(key);
        }
    }
    return 0;
}
