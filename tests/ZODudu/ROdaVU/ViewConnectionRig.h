// The viewer's RFB connection joined in memory to the host's end (tests/peers/screenshare), each
// over a framing processor of its own, on the test's thread: the host's framed updates reach the
// viewer's connection exactly as they would over a session.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ZODudu/ROdaVU/VNCViewConnection.h"
#include "ZODudu/ROdaVU/mem/ViewWindowMem.h"
#include "ZODudu/rfb/Encodings.h"
#include "tests/peers/screenshare/FramedLink.h"

namespace viewtest {

// The owner's picture: 64 x 48, blocks of flat colour over a gradient, blue, green, red, unused.
inline constexpr int kW = 64;
inline constexpr int kH = 48;
inline std::vector<uint8_t>& OwnerPicture() {
    static std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                uint8_t* px = &v[(size_t(y) * kW + x) * 4];
                const bool block = ((x / 16) + (y / 16)) % 2 == 0;
                px[0] = block ? uint8_t(40 + 3 * x) : uint8_t(200);
                px[1] = uint8_t(30 + 4 * y);
                px[2] = block ? uint8_t(220) : uint8_t(20 + 2 * x + y);
                px[3] = 0;
            }
        return v;
    }();
    return p;
}
inline void* OwnerImageSource(int32_t* w, int32_t* h, int32_t* stride) {
    *w = kW;
    *h = kH;
    *stride = kW;
    return OwnerPicture().data();
}

// Hands the viewer's framed blocks to its connection.
class ViewerSide : public vncmp::IVncMPMsgReader {
public:
    ViewerSide() {
        if (!processor.Init(&allocator, this, &outbox, 8 << 20, true)) throw std::runtime_error("viewer processor");
    }
    HRESULT OnHostRep(const _GUID&, uint32_t, uint16_t, uint8_t) override { return 0; }
    HRESULT OnHostBye(const _GUID&, uint32_t) override { return 0; }
    HRESULT OnViewRep(const _GUID&, uint32_t, uint32_t, uint16_t) override { return 1; }
    HRESULT OnViewBye(const _GUID&, uint32_t, uint32_t) override { return 1; }
    HRESULT OnData(const uint8_t* data, uint32_t length) override { return conn.OnData(data, length); }
    void OnDataLost(uint16_t seq) override { conn.OnDataLost(seq); }
    HRESULT OnFeedBack(uint16_t, uint16_t, uint16_t, uint16_t) override { return 0; }

    sspeer::UnusedAllocator allocator;
    sspeer::Outbox outbox;
    vncmp::CVncMPMsgProcessor processor;
    vncview::CVNCViewConnection conn;
};

// Records what the connection hands a data sink.
class RecordingSink : public IVNCDataSink {
public:
    struct Video {
        std::vector<uint8_t> bytes;
        uint32_t width, height, flags;
        bool key;
    };
    void OnVncFrame(uint32_t w, uint32_t h, uint32_t bytes, unsigned char* data) override {
        frames++;
        lastW = w;
        lastH = h;
        last.assign(data, data + bytes);
    }
    void OnVncVideoData(unsigned char* data, uint32_t length, uint32_t w, uint32_t h, uint32_t, uint32_t flags,
                        bool key) override {
        video.push_back({std::vector<uint8_t>(data, data + length), w, h, flags, key});
    }
    void OnVncImageRect(unsigned char* data, uint32_t length) override { rects.emplace_back(data, data + length); }

    int frames = 0;
    uint32_t lastW = 0, lastH = 0;
    std::vector<uint8_t> last;
    std::vector<Video> video;
    std::vector<std::vector<uint8_t>> rects;
};

struct Rig {
    explicit Rig(uint32_t mode = 2, VNCHostConfig config = Config()) : host(config) {
        VNCViewConfig_S c;
        viewer.conn.SetConfig(c, mode, &sink);
        viewer.conn.Init(&viewer.processor);
        pump();
    }
    static VNCHostConfig Config() {
        VNCHostConfig c;
        c.nShareMode = kVncShareRect;
        c.rcShare = {0, 0, kW, kH};
        c.imageSource = &OwnerImageSource;
        return c;
    }
    bool inSession() const {
        return viewer.conn.state() == rfb::CConnection::RFBSTATE_NORMAL && host.conn &&
               host.conn->state() == rfb::SConnection::RFBSTATE_NORMAL;
    }
    // Delivers every waiting packet both ways; the host's blocks are kept as they pass.
    void pump() { sspeer::pump(host.outbox, viewer.processor, viewer.outbox, host.processor); }
    // The host encodes in `encoding` and pushes the whole screen.
    void push(rdr::S32 encoding, bool incremental = false) {
        const rdr::U32 list[] = {rdr::U32(encoding)};
        host.conn->setEncodings(1, list);
        host.conn->framebufferUpdateRequest(rfb::Rect(0, 0, kW, kH), incremental, false);
        pump();
    }
    vncview::mem::CViewWindowMem* memWindow() { return dynamic_cast<vncview::mem::CViewWindowMem*>(viewer.conn.window()); }

    sspeer::HostEnd host;
    ViewerSide viewer;
    RecordingSink sink;
};

// The owner's picture drawn straight into a window buffer like the viewer's.
inline std::vector<uint8_t> ReferencePicture(const rfb::PixelFormat& in) {
    vncview::mem::PixerBufferMem ref;
    tagBITMAPINFOHEADER header{};
    vncview::mem::CVncVideoRenderMem render;
    render.GetRenderFormat(&header);
    ref.setPF(in, vncview::NativeFormatFromHeader(header));
    ref.setSize(kW, kH);
    ref.imageRect(rfb::Rect(0, 0, kW, kH), OwnerPicture().data());
    return std::vector<uint8_t>(ref.pixels(), ref.pixels() + ref.byteSize());
}

// PSNR of two RGB565 pictures over their 8-bit channels.
inline double Psnr565(const uint8_t* a, const uint8_t* b, size_t pixels) {
    double se = 0;
    for (size_t i = 0; i < pixels; i++) {
        uint16_t pa, pb;
        std::memcpy(&pa, a + 2 * i, 2);
        std::memcpy(&pb, b + 2 * i, 2);
        const int ca[3] = {(pa >> 11) * 255 / 31, ((pa >> 5) & 63) * 255 / 63, (pa & 31) * 255 / 31};
        const int cb[3] = {(pb >> 11) * 255 / 31, ((pb >> 5) & 63) * 255 / 63, (pb & 31) * 255 / 31};
        for (int c = 0; c < 3; c++) se += double(ca[c] - cb[c]) * double(ca[c] - cb[c]);
    }
    const double mse = se / double(pixels * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Big-endian writers for hand-made blocks.
inline void be16(std::string& s, int v) {
    s += char(v >> 8);
    s += char(v);
}
inline void be32(std::string& s, uint32_t v) {
    be16(s, int(v >> 16));
    be16(s, int(v & 0xFFFF));
}
inline std::string rectHeader(int x, int y, int w, int h, rdr::S32 enc) {
    std::string s;
    be16(s, x);
    be16(s, y);
    be16(s, w);
    be16(s, h);
    be32(s, uint32_t(enc));
    return s;
}
inline std::string updateStart(int count) {
    std::string s{0, 0};
    be16(s, count);
    return s;
}

}  // namespace viewtest
