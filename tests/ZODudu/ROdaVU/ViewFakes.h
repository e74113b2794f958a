// Helpers of the viewer-window suites: pixel formats, the module log bound to a capture, a sink
// that keeps the frames it gets, and the reference conversions the windows are checked against.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/DavEduzo/IVncMP.h"
#include "ZODudu/ROdaVU/VncMPLog.h"
#include "ZODudu/WVideo/TImageFilter.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "support/CaptureLogMgr.h"

namespace viewtest {

inline rfb::PixelFormat Rgb565() { return rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0); }
inline rfb::PixelFormat Rgb555() { return rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0); }
inline rfb::PixelFormat Rgb888() { return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0); }
inline rfb::PixelFormat Bgr233() { return rfb::PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6); }
inline rfb::PixelFormat ColourMapped8() { return rfb::PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0); }

inline uint16_t To565(int r, int g, int b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

class ModuleLog {
public:
    zmtest::CaptureLogMgr log;
    ModuleLog() {
        vncmp::g_vnc_logger_id.store(zmtest::CaptureLogMgr::kLoggerId);
        vncmp::g_vnc_log_mgr.store(&log);
    }
    ~ModuleLog() {
        vncmp::g_vnc_log_mgr.store(nullptr);
        vncmp::g_vnc_logger_id.store(0);
    }
    int Count(const std::string& text) {
        int n = 0;
        for (const std::string& line : log.Lines())
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
};

struct Frame {
    uint32_t width = 0, height = 0, bytes = 0;
    std::vector<uint8_t> data;
};

class CapturingSink : public IVNCDataSink {
public:
    std::vector<Frame> frames;
    void OnVncFrame(uint32_t width, uint32_t height, uint32_t bytes, unsigned char* data) override {
        frames.push_back({width, height, bytes, std::vector<uint8_t>(data, data + bytes)});
    }
    void OnVncVideoData(unsigned char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {}
    void OnVncImageRect(unsigned char*, uint32_t) override {}
};

inline tagBITMAPINFOHEADER Header(uint32_t compression, int bits, int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = uint16_t(bits);
    f.biCompression = compression;
    f.biSizeImage = uint32_t(uint64_t(w) * h * bits / 8);
    return f;
}

// One conversion with a converter of its own.
inline std::vector<uint8_t> Convert(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out, bool flip,
                                    std::vector<uint8_t> src, int srcStride, int dstStride, size_t dstSize) {
    void* c = TImage_Convert_Create();
    std::vector<uint8_t> dst(dstSize, 0xEE);
    if (TImage_Convert_SetFormat(c, in, out, flip) == 1)
        TImage_Convert_Convert(c, src.data(), unsigned(src.size()), srcStride, dst.data(), dstStride);
    else
        dst.clear();
    TImage_Convert_Destroy(c);
    return dst;
}

// An I420 picture with texture in every plane, so misplaced rows or planes show.
inline std::vector<uint8_t> I420Picture(int w, int h, int salt) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    for (size_t i = 0; i < size_t(w) * h; ++i) p[i] = uint8_t(16 + (i * 7 + i / w * 13 + salt) % 220);
    for (size_t i = size_t(w) * h; i < p.size(); ++i) p[i] = uint8_t(64 + (i * 5 + salt) % 128);
    return p;
}

}  // namespace viewtest
