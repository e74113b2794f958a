#include "tests/peers/vnc/VncViewer.h"

#include "ZODudu/rfb/CMsgWriter.h"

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

}  // namespace vncpeer
