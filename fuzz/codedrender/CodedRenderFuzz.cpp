// Received coded video frames into the coded-video render proxy, as the media receiver writes
// them: each frame is queued through WriteFitAllType and decoded and drawn at once through
// DecAndDraw (the render buffer's own pacing is left to the clock), then the buffer is drained.
// Input: frames, each a 16-bit big-endian length and that many bytes (a shorter tail is one last
// frame); each frame is copied into a buffer of exactly its size, so a read past it is an ASan
// error. Every size is fed: the proxy refuses headers past 4096 pixels a side, and a decoder never
// allocates for a picture larger than its header announced.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ZODudu/WVideo/Render/render_proxy_coded_video.h"
#include "ZODudu/WVideo/VideoFrameHeader.h"

extern "C" {
#include <libavutil/log.h>
}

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
