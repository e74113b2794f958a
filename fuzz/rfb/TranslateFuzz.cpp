// A peer's pixel format meeting the pixel translation, on either side: byte 0 picks the role
// (bit 0: the peer's format is the screen's, else the client's; bit 1: economic tables; bit 2:
// bytes 17-32 give the other side's format too, in place of our own 32-bit one), bytes 1-16 are
// the peer's 16-byte pixel format, the rest fill the screen's pixels. Whatever the
// format, init either refuses it with rdr::Exception or every pixel translates inside the
// buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZODudu/rfb/ColourMap.h"
#include "ZODudu/rfb/Exception.h"
#include "ZODudu/rfb/MemInStream.h"
#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/SMsgWriter.h"
#include "ZODudu/rfb/TransImageGetter.h"

namespace {

class GreyMap : public rfb::ColourMap {
public:
    void getColour(int i, int* r, int* g, int* b) override { *r = *g = *b = i * 257; }
};

class NullWriter : public rfb::SMsgWriterV3 {
public:
    NullWriter() : rfb::SMsgWriterV3(nullptr, nullptr) {}
    void writeSetColourMapEntries(int first, int n, rfb::ColourMap* cm) override {
        for (int i = first; i < first + n; ++i) {
            int r, g, b;
            cm->getColour(i, &r, &g, &b);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 17) return 0;
    std::vector<uint8_t> wire(data + 1, data + 17);
    rdr::MemInStream in(wire.data(), int(wire.size()));
    rfb::PixelFormat peer;
    peer.read(&in);
    rfb::PixelFormat own(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    size_t pixelStart = 17;
    if ((data[0] & 4) && size >= 33) {
        rdr::MemInStream other(data + 17, 16);
        own.read(&other);
        pixelStart = 33;
    }
    const bool peerIsScreen = data[0] & 1;
    const rfb::PixelFormat& screenPF = peerIsScreen ? peer : own;
    const rfb::PixelFormat& clientPF = peerIsScreen ? own : peer;

    const int w = 7, h = 3;
    rfb::ManagedPixelBuffer pb(screenPF, w, h);
    GreyMap map;
    pb.setColourMap(&map, false);
    // A peer may name up to 255 bits per pixel.
    std::vector<uint8_t> pixels(size_t(w) * h * 32, 0);
    for (size_t i = pixelStart; i < size && i - pixelStart < pixels.size(); ++i) pixels[i - pixelStart] = data[i];
    pb.imageRect(pb.getRect(), pixels.data());

    rfb::TransImageGetter t(data[0] & 2);
    NullWriter writer;
    try {
        t.init(&pb, clientPF, &writer);
    } catch (rdr::Exception&) {
        return 0;
    }
    std::vector<uint8_t> out(size_t(w) * h * 4 + 1, 0xA5);
    t.getImage(out.data(), pb.getRect());
    if (out[size_t(w) * h * (clientPF.bpp / 8)] != 0xA5) __builtin_trap();
    t.setColourMapEntries(0, 0, &writer);
    t.translatePixels(pixels.data(), out.data(), w);
    return 0;
}
