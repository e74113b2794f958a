// Reads arbitrary bytes as the secrets file; whatever it yields must survive being written and
// read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/storage/SecretStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto secrets = zmplatform::SecretStore::Parse(text);
    if (zmplatform::SecretStore::Parse(zmplatform::SecretStore::Format(secrets)) != secrets)
        std::abort();
    return 0;
}
