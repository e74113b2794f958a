// Coded frames from the network into every decoder plug-in: FFmpeg's H.264, H.265, WMV9 (with its
// framing), VP8 and VP9 decoders and OpenH264's. Input: a decoder selector byte, a flags byte
// (bit 0: "YV12" output, bit 1: no write-out), then frames, each a 16-bit big-endian length and
// that many bytes; a shorter tail is one last frame.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    av_log_set_level(AV_LOG_QUIET);
    const DecoderRow& row = kRows[data[0] % (sizeof kRows / sizeof kRows[0])];
    const bool yv12 = (data[1] & 1) != 0;
    const bool output = (data[1] & 2) == 0;
    tagBITMAPINFOHEADER format{};
    format.biSize = 40;
    format.biWidth = kFuzzWidth;
    format.biHeight = kFuzzHeight;
    format.biPlanes = 1;
    format.biBitCount = 12;
    format.biCompression = yv12 ? MakeFourCC('Y', 'V', '1', '2') : MakeFourCC('I', '4', '2', '0');
    format.biSizeImage = kFuzzWidth * kFuzzHeight * 3 / 2;
    void* dec = row.open(nullptr, &format);
    if (dec == nullptr) return 0;
    std::vector<uint8_t> picture(format.biSizeImage);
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
        f.pOutBuf = picture.data();
        f.nOutDataLen = uint32_t(picture.size());
        row.decode(dec, &f, output);
        if (len == 0) break;
    }
    row.close(dec);
    return 0;
}
