// Feeds arbitrary bytes to the NTLM authentication of the HTTP proxy tunnel as the Base64
// challenge a proxy sends, answered once with a domain of our own and once with the domain the
// challenge names; and to the Base64 decoder alone, with an exact-size output buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framecore/base/WBase64.h"
#include "framecore/wnetwork/NtlmAuth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<char> challenge(data, data + size);  // exact size: reads past it are caught
    const char* text = challenge.empty() ? nullptr : challenge.data();
    CNtlmAuth ntlm;
    unsigned char out[1020];
    for (const char* domain : {"", "CORP"}) {
        const int n = ntlm.MakeResponse("user", 4, "p\xc3\xa4ss", 6, domain, int(std::strlen(domain)),
                                        "HOST", 4, text, int(size), out, sizeof(out));
        if (n < 0 || n >= int(sizeof(out)) || (n > 0 && out[n] != 0)) std::abort();
    }

    std::vector<unsigned char> decoded(size * 3 / 4);
    const int n = CBase64::DecodeBase64(reinterpret_cast<const unsigned char*>(text), int(size),
                                        decoded.empty() ? nullptr : decoded.data(), int(decoded.size()));
    if (n > int(decoded.size())) std::abort();
    if (n > 0) {
        std::vector<unsigned char> again(size_t(CBase64::GetEncodeLen(n)) + 1);
        if (CBase64::EncodeBase64(decoded.data(), n, again.data(), int(again.size())) <= 0) std::abort();
    }
    return 0;
}
