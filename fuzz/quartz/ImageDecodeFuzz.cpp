// Feeds arbitrary bytes to the picture decoders (pictures arrive from peers, the whiteboard's
// files and the bundle). Whatever decodes must have the size it claims and encode again as a
// PNG that decodes to the same pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/Console.h"
#include "platform/quartz/Image.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zmplatform::ConsoleSetSink([](const char*) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zmplatform;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Both decoders on every input, whatever its signature says.
    for (bool png : {true, false}) {
        Bitmap bm;
        std::string error;
        const bool ok = png ? DecodePng(bytes, bm, error) : DecodeJpeg(bytes, bm, error);
        if (!ok) {
            if (error.empty()) std::abort();  // a refusal says why
            continue;
        }
        if (bm.width <= 0 || bm.height <= 0 || bm.pixels.size() != size_t(bm.width) * bm.height) std::abort();
        if (uint64_t(bm.width) * bm.height > UIImage::kMaxPixels) std::abort();
        Bitmap again;
        if (!DecodePng(EncodePng(bm), again, error) || !(again == bm)) std::abort();
    }
    UIImage::imageWithData(bytes);
    return 0;
}
