#include "tests/peers/vnc/VncViewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "ZODudu/rfb/CMsgWriter.h"
#include "ZODudu/rfb/TransImageGetter.h"

namespace vncpeer {

void Picture::reset(const rfb::PixelFormat& pf, int w, int h) {
    fb.setPF(pf);
    fb.setSize(w, h);
    fb.fillRect(fb.getRect(), 0);
}

void Picture::fillRect(const rfb::Rect& r, rdr::U32 pix) {
    fills++;
    fb.fillRect(r, pix);
}

void Picture::imageRect(const rfb::Rect& r, const void* pixels, const rfb::RectInfo& info) {
    images.emplace_back(r, info);
    fb.imageRect(r, pixels);
}

void Picture::copyRect(const rfb::Rect& r, int srcX, int srcY) {
    fb.copyRect(r, rfb::Point(r.tl.x - srcX, r.tl.y - srcY));
}

PictureHandler::PictureHandler(const rfb::PixelFormat& pf, int w, int h) {
    cp.setPF(pf);
    cp.width = w;
    cp.height = h;
    pic.reset(pf, w, h);
}

ViewerConnection::ViewerConnection(const rfb::PixelFormat& pf, std::vector<rdr::S32> encodings,
                                   std::vector<rdr::U8> types, std::string password)
    : TestCConnection(std::move(types), std::move(password)), wantedPF(pf), wantedEncodings(std::move(encodings)) {}

void ViewerConnection::serverInit() {
    rfb::CConnection::serverInit();
    cp.setPF(wantedPF);
    writer()->writeSetPixelFormat(wantedPF);
    std::vector<rdr::U32> list(wantedEncodings.begin(), wantedEncodings.end());
    writer()->writeSetEncodings(int(list.size()), list.data());
    pic.reset(wantedPF, cp.width, cp.height);
}

void ViewerConnection::setDesktopSize(int w, int h) {
    rfb::CConnection::setDesktopSize(w, h);
    if (state() == RFBSTATE_NORMAL) pic.reset(cp.pf(), w, h);
}

void ViewerConnection::setColourMapEntries(int first, int n, rdr::U16* rgbs) {
    if (colourMap.size() < size_t(first + n) * 3) colourMap.resize(size_t(first + n) * 3);
    for (int i = 0; i < n * 3; i++) colourMap[size_t(first) * 3 + size_t(i)] = rgbs[i];
}

void ViewerConnection::requestUpdate(bool incremental) {
    writer()->writeFramebufferUpdateRequest(rfb::Rect(0, 0, cp.width, cp.height), incremental);
}

bool ViewerConnection::beginRect(const rfb::Rect&, unsigned int encoding) {
    rectEncodings.push_back(encoding);
    return true;
}

bool samePicture(rfb::PixelBuffer& truth, const rfb::PixelFormat& pf, const void* pixels, int strideBytes,
                 std::string* where) {
    rfb::TransImageGetter expect;
    expect.init(&truth, pf);
    const int w = truth.width(), h = truth.height(), bytes = pf.bpp / 8;
    std::vector<rdr::U8> want(size_t(w) * h * bytes);
    expect.getImage(want.data(), truth.getRect());
    // Only the colour bits count in a true-colour pixel: the others carry nothing.
    rdr::U8 mask[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (pf.trueColour && bytes > 1) {
        const rdr::U32 m = rdr::U32(pf.redMax) << pf.redShift | rdr::U32(pf.greenMax) << pf.greenShift |
                           rdr::U32(pf.blueMax) << pf.blueShift;
        for (int i = 0; i < bytes; i++) mask[i] = rdr::U8(m >> (pf.bigEndian ? 8 * (bytes - 1 - i) : 8 * i));
    }
    const rdr::U8* got = static_cast<const rdr::U8*>(pixels);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const rdr::U8* a = &want[(size_t(y) * w + x) * bytes];
            const rdr::U8* b = got + size_t(y) * strideBytes + size_t(x) * bytes;
            for (int i = 0; i < bytes; i++)
                if ((a[i] ^ b[i]) & mask[i]) {
                    *where = std::to_string(x) + "," + std::to_string(y);
                    return false;
                }
        }
    return true;
}

namespace {

// A pixel's value in its format from its bytes in memory order (this host is little-endian).
rdr::U32 valueOf(const rfb::PixelFormat& pf, const rdr::U8* p) {
    rdr::U32 v = 0;
    std::memcpy(&v, p, size_t(pf.bpp / 8));
    if (pf.bigEndian && pf.bpp == 32) v = v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
    if (pf.bigEndian && pf.bpp == 16) v = (v >> 8 & 0xFF) | (v << 8 & 0xFF00);
    return v;
}

}  // namespace

double pictureSnr(rfb::PixelBuffer& truth, const rfb::PixelFormat& pf, const void* pixels, int strideBytes) {
    rfb::TransImageGetter expect;
    expect.init(&truth, pf);
    const int w = truth.width(), h = truth.height(), bytes = pf.bpp / 8;
    std::vector<rdr::U8> want(size_t(w) * h * bytes);
    expect.getImage(want.data(), truth.getRect());
    const int shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    const int max[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    double sum = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const rdr::U32 a = valueOf(pf, &want[(size_t(y) * w + x) * bytes]);
            const rdr::U32 b = valueOf(pf, static_cast<const rdr::U8*>(pixels) + size_t(y) * strideBytes + size_t(x) * bytes);
            for (int c = 0; c < 3; c++) {
                if (!max[c]) continue;
                const double d = (double((a >> shift[c]) & rdr::U32(max[c])) - double((b >> shift[c]) & rdr::U32(max[c]))) *
                                 255.0 / max[c];
                sum += d * d;
            }
        }
    const double mse = sum / (3.0 * w * h);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

void drawPhoto(rfb::ManagedPixelBuffer& fb, unsigned seed) {
    std::mt19937 rng(seed);
    const rfb::PixelFormat& pf = fb.getPF();
    auto grain = [&] {
        int k = 0;
        while (rng() % 10 < 4) k++;
        return rng() % 2 ? k : -k;
    };
    const int max[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    for (int y = 0; y < fb.height(); y++) {
        for (int x = 0; x < fb.width(); x++) {
            const double base[3] = {0.5 + 0.2 * std::sin(x / 60.0) + 0.1 * std::cos(y / 45.0),
                                    0.4 + 0.2 * std::cos((x + y) / 80.0), 0.35 + 0.2 * std::sin(y / 50.0) + x / 1200.0};
            int c[3];
            for (int i = 0; i < 3; i++) c[i] = std::clamp(int(base[i] * max[i]) + grain(), 0, max[i]);
            rdr::U32 v = rdr::U32(c[0]) << pf.redShift | rdr::U32(c[1]) << pf.greenShift | rdr::U32(c[2]) << pf.blueShift;
            if (pf.bigEndian && pf.bpp == 32) v = v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
            if (pf.bigEndian && pf.bpp == 16) v = (v >> 8 & 0xFF) | (v << 8 & 0xFF00);
            fb.fillRect(rfb::Rect(x, y, x + 1, y + 1), v);
        }
    }
}

}  // namespace vncpeer
