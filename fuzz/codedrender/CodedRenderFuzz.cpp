// Received coded video frames into the coded-video render proxy, as the media receiver writes
// them: each frame is queued through WriteFitAllType and decoded and drawn at once through
// DecAndDraw (the render buffer's own pacing is left to the clock), then the buffer is drained.
// Input: frames, each a 16-bit big-endian length and that many bytes (a shorter tail is one last
// frame); each frame is copied into a buffer of exactly its size, so a read past it is an ASan
// error. The proxy allocates the decode buffer a key frame's header asks for (up to 32760 x 32760
// pixels); frames stating more than 1024 x 1024 are skipped to stay inside the fuzzer's memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool Small(const std::vector<uint8_t>& frame) {
    VideoFrameHeaderV1 h;
    if (!VideoFrameHeaderV1::Read(frame.data(), frame.size(), &h)) return true;
    if (uint64_t(h.WidthDiv8()) * h.HeightDiv8() * 64 > 1024 * 1024) return false;
    // The SVC item's word, which states the top layer's size, lies inside the extension.
    const size_t end = std::min(frame.size(), size_t(8 + h.ExtLength()));
    for (size_t pos = 9; pos + 4 <= end; ++pos) {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i) word |= uint32_t(frame[pos + i]) << (8 * i);
        const VideoFrameExtSvcInfo svc{word};
        if (uint64_t(svc.WidthDiv8()) * svc.HeightDiv8() * 64 > 1024 * 1024) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    wvideo::BytesObjectPool pool;
    WBASE_NOTIFY notify{};
    wvideo::RenderProxyCodecVideo proxy(1, nullptr, notify, &pool, 7);
    proxy.Open();
    proxy.StartRecvStats();
    proxy.StartP2pRttStats(1000, 1);
    size_t i = 0;
    while (i < size) {
        size_t n = size - i;
        if (n >= 2) {
            n = std::min(size_t(data[i]) << 8 | data[i + 1], size - i - 2);
            i += 2;
        }
        std::vector<uint8_t> frame(data + i, data + i + n);
        i += n;
        if (!Small(frame)) continue;
        VideoFrame f{};
        f.data = frame.empty() ? nullptr : frame.data();
        f.length = uint32_t(frame.size());
        proxy.WriteFitAllType(&f);
        std::vector<uint8_t> copy(frame);
        if (!copy.empty()) proxy.DecAndDraw(copy.data(), uint32_t(copy.size()));
        uint32_t wait = 10;
        for (int take = 0; take < 2; ++take) {
            wvideo::BytesObject* o = proxy.Buffer().GetFrame(&wait);
            if (o != nullptr) o->Release();
        }
    }
    unsigned length = 0;
    std::vector<uint8_t> out(1 << 16);
    proxy.ReadLastFrame(out.data(), &length);
    tagBITMAPINFOHEADER format{};
    format.biCompression = MakeFourCC('N', 'V', '2', '1');
    proxy.ReadLastFrame2(out.data(), uint32_t(out.size()), &length, &format);
    unsigned a, b, c, d;
    proxy.GetRecvStats(&a, &b, &c, &d);
    return 0;
}
