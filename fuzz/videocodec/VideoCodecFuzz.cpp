// Coded frames from the network into every decoder plug-in: FFmpeg's H.264, H.265, WMV9 (with its
// framing), VP8 and VP9 decoders and OpenH264's. Input: a decoder selector byte, a flags byte
// (bit 0: "YV12" output, bit 1: no write-out, bits 2 to 4: the output format and capacity, see
// kOutputs), then frames, each a 16-bit big-endian length and that many bytes; a shorter tail is
// one last frame. A write past the output's capacity stops the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "third/VCodecWrapper/ffmpeg/FFDecoder.h"
#include "third/VCodecWrapper/openh264/VideoDecoderOpenH264.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct DecoderRow {
    void* (*open)(void*, const tagBITMAPINFOHEADER*);
    int32_t (*decode)(void*, Video_Code_Frame*, bool);
    void (*close)(void*);
};

const DecoderRow kRows[] = {
    {FFSoftH264DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose},
    {FFSoftH265DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose},
    {FFWmv9DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose},
    {FFVp8DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose},
    {FFVp9DecoderOpen, FFSoftDecoderFrameDec, FFDecoderClose},
    {OpenH264DecoderOpen_VCodecWraper, OpenH264DecoderFrameDec_VCodecWraper, OpenH264DecoderClose_VCodecWraper},
};

constexpr int kFuzzWidth = 176;
constexpr int kFuzzHeight = 144;

// Output formats around the seeds' picture size and capacities around the picture's bytes.
struct OutputVariant {
    int dw, dh;            // added to the width and height
    int64_t capacityDelta;  // added to the format's picture bytes
    bool noImageSize;      // the format's image size left 0
};
const OutputVariant kOutputs[8] = {
    {0, 0, 0, false},  {0, 0, -1, false}, {-4, -4, 0, false}, {-8, -8, 0, false},
    {-1, -1, 0, false}, {0, 0, -1, true}, {8, 8, 0, false},   {0, 0, -200000, true},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    av_log_set_level(AV_LOG_QUIET);
    const DecoderRow& row = kRows[data[0] % (sizeof kRows / sizeof kRows[0])];
    const bool yv12 = (data[1] & 1) != 0;
    const bool output = (data[1] & 2) == 0;
    const OutputVariant& variant = kOutputs[(data[1] >> 2) & 7];
    tagBITMAPINFOHEADER format{};
    format.biSize = 40;
    format.biWidth = kFuzzWidth + variant.dw;
    format.biHeight = kFuzzHeight + variant.dh;
    format.biPlanes = 1;
    format.biBitCount = 12;
    format.biCompression = yv12 ? MakeFourCC('Y', 'V', '1', '2') : MakeFourCC('I', '4', '2', '0');
    const int64_t bytes = int64_t(format.biWidth) * format.biHeight * 3 / 2;
    format.biSizeImage = variant.noImageSize ? 0 : uint32_t(bytes);
    void* dec = row.open(nullptr, &format);
    if (dec == nullptr) return 0;
    // The output, then guard bytes: libyuv's writes are not instrumented, so a write past the
    // capacity is also looked for there.
    const size_t capacity = size_t(std::max<int64_t>(0, bytes + variant.capacityDelta));
    constexpr size_t kGuard = 64;
    constexpr uint8_t kGuardByte = 0xA5;
    std::vector<uint8_t> picture(capacity + kGuard, kGuardByte);
    size_t pos = 2;
    while (pos < size) {
        size_t len = size - pos;
        if (len >= 2) {
            const size_t declared = size_t(data[pos]) << 8 | data[pos + 1];
            if (declared <= len - 2) {
                pos += 2;
                len = declared;
            }
        }
        // Each frame in a buffer of its own size, so a read past it is seen.
        std::vector<uint8_t> frame(data + pos, data + pos + len);
        pos += len;
        Video_Code_Frame f{};
        f.pData = frame.empty() ? nullptr : frame.data();
        f.nDataLen = uint32_t(frame.size());
        f.pOutBuf = capacity > 0 ? picture.data() : nullptr;
        f.nOutDataLen = uint32_t(capacity);
        row.decode(dec, &f, output);
        for (size_t i = capacity; i < picture.size(); ++i)
            if (picture[i] != kGuardByte) __builtin_trap();
        if (len == 0) break;
    }
    row.close(dec);
    return 0;
}
