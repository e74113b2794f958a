// Input: a list of operations on one in-memory viewer window, each an opcode byte and its
// arguments (cut short at the end of the input):
//   0 pixel format (16 bytes, the wire form)      1 size (U8 width, U8 height)
//   2 palette entry (U8 index, U16 r, g, b)       3 fill (rectangle, U32 pixel)
//   4 image (rectangle, then its pixels from the input; zero-filled when the input ends)
//   5 copy (rectangle, U8 source x, y)            6 cursor (U8 w, h, hotspot x, y; pixels and mask)
//   7 draw                                        8 I420 frame (rectangle; bytes from the input)
// A rectangle is U8 x, y, w, h; the window is at most 255 x 255 pixels. A refused pixel format
// (rdr::Exception) is what the connection would close on; the window carries on after it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZODudu/ROdaVU/mem/ViewWindowMem.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/MemInStream.h"

namespace {

class Sink : public IVNCDataSink {
public:
    void OnVncFrame(uint32_t width, uint32_t height, uint32_t bytes, unsigned char* data) override {
        if (bytes != width * height * 3 / 2) __builtin_trap();
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < bytes; ++i) sum = uint8_t(sum + data[i]);
    }
    void OnVncVideoData(unsigned char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, bool) override {}
    void OnVncImageRect(unsigned char*, uint32_t) override {}
};

struct Input {
    const uint8_t* p;
    size_t left;
    uint8_t u8() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
    uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
    void bytes(uint8_t* out, size_t n) {
        const size_t k = n < left ? n : left;
        if (k != 0) memcpy(out, p, k);
        if (n > k) memset(out + k, 0, n - k);
        p += k;
        left -= k;
    }
    rfb::Rect rect() {
        const int x = u8(), y = u8(), w = u8(), h = u8();
        return rfb::Rect(x, y, x + w, y + h);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Sink sink;
    vncview::mem::CViewWindowMem win(nullptr, nullptr, &sink);
    Input in{data, size};
    int ops = 0;
    while (in.left > 0 && ops++ < 64) {
        const uint8_t op = in.u8() % 9;
        try {
            switch (op) {
            case 0: {
                uint8_t wire[16];
                in.bytes(wire, sizeof wire);
                rdr::MemInStream s(wire, sizeof wire);
                rfb::PixelFormat pf;
                pf.read(&s);
                win.SetPF(pf);
                break;
            }
            case 1: {
                const int w = in.u8(), h = in.u8();
                win.SetSize(w, h);
                break;
            }
            case 2: {
                const int i = in.u8();
                const int r = in.u16(), g = in.u16(), b = in.u16();
                win.SetColour(i, r, g, b);
                break;
            }
            case 3: {
                const rfb::Rect r = in.rect();
                win.FillRect(r, in.u32());
                break;
            }
            case 4: {
                const rfb::Rect r = in.rect();
                const int bpp = win.GetPF().bpp;
                std::vector<uint8_t> px(size_t(r.width()) * r.height() * size_t(bpp > 0 ? (bpp + 7) / 8 : 1));
                in.bytes(px.data(), px.size());
                win.ImageRect(r, px.data(), 0);
                break;
            }
            case 5: {
                const rfb::Rect r = in.rect();
                const int sx = in.u8(), sy = in.u8();
                win.CopyRect(r, sx, sy);
                break;
            }
            case 6: {
                const int w = in.u8() % 32, h = in.u8() % 32;
                const rfb::Point hot(in.u8() % 32, in.u8() % 32);
                const int bpp = win.GetPF().bpp;
                std::vector<uint8_t> px(size_t(w) * h * size_t(bpp > 0 ? (bpp + 7) / 8 : 1));
                std::vector<uint8_t> mask(size_t((w + 7) / 8) * h);
                in.bytes(px.data(), px.size());
                in.bytes(mask.data(), mask.size());
                win.SetCursor(w, h, hot, px.data(), mask.data());
                break;
            }
            case 7:
                win.OnDraw();
                break;
            case 8: {
                const rfb::Rect r = in.rect();
                std::vector<uint8_t> frame(4 + size_t(r.width()) * r.height() * 3 / 2 + 4);
                memcpy(frame.data(), "I420", 4);
                in.bytes(frame.data() + 4, frame.size() - 4);
                win.ImageRect(r, frame.data(), vncview::kImageRectI420);
                break;
            }
            }
        } catch (const rdr::Exception&) {
        }
    }
    return 0;
}
