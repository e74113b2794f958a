// Feeds each input, as it is, to the video frame header reader and to every H.264 / H.265
// bitstream helper. The input is copied into a buffer of exactly its size, so a read past it is
// an ASan error. The readers' results must be consistent: a frame's payload ends at the input's
// end, a picture size is never 0, and a refused size leaves the outputs as they were.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZODudu/WVideo/H264Bitstream.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The H.264 size reader prints a line for every cropping window.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::vector<unsigned char> buf(data, data + size);
    unsigned char* const p = buf.data();
    const int n = int(size);

    VideoFrameInfo info;
    if (ReadVideoFrame(p, size, &info)) {
        if (info.payloadOffset < 8 || info.payloadOffset + info.payloadLength != size) std::abort();
        if (info.width == 0 || info.height == 0) std::abort();
        if (info.hasSvcInfo == info.badItem && info.hasSvcInfo) std::abort();
        if (!info.hasSvcInfo && (info.temporalLayers != 1 || info.spatialLayers != 1)) std::abort();
    }

    NalInfo nal;
    std::memset(&nal, 0, sizeof nal);
    read_nal_unit(&nal, p, n);
    int d = -1, t = -1, q = -1;
    if (get_svc_id(p, n, &d, &t, &q) == 0 && (d < 0 || d > 7 || t < 0 || t > 7 || q < 0 || q > 15)) std::abort();
    get_dependency_id(p, n);
    get_temporal_id(p, n);
    be_svc_frame(p, n);
    h264_search_idr(p, n);
    h265_search_irap(p, n);

    using SizeReader = int (*)(unsigned char*, int, unsigned int*, unsigned int*);
    for (SizeReader read : {&h264_read_video_size, &h265_read_video_size}) {
        unsigned w = 0xA5A5, h = 0x5A5A;
        if (read(p, n, &w, &h) == 1) {
            if (w == 0 || h == 0) std::abort();
        } else if (w != 0xA5A5 || h != 0x5A5A) {
            std::abort();
        }
    }

    Tag_bs_t s{p, p, p + n, 8};
    for (int i = 0; i < 16; ++i) bs_read_ue(&s);
    bs_read(&s, n % 40);
    if (s.p > p + n) std::abort();
    return 0;
}
