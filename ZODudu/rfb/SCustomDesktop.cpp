#include "ZODudu/rfb/SCustomDesktop.h"

#include <algorithm>

#include "ZODudu/rfb/Region.h"
#include "ZODudu/rfb/VNCServer.h"

namespace rfb {

PixelFormat customDesktopFormat() { return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0); }

CustomFramePixelBuffer::CustomFramePixelBuffer(CustomImageSource source, const PixelFormat& pf, int width,
                                               int height)
    : ManagedPixelBuffer(pf, width, height), imageSource(source) {}

void CustomFramePixelBuffer::grabRegion(const Region&) {
    if (!imageSource) return;
    int32_t w = 0, h = 0, stride = 0;
    const void* pixels = imageSource(&w, &h, &stride);
    if (!pixels) return;
    const int cw = std::min(int(w), width_);
    const int ch = std::min(int(h), height_);
    // A picture whose rows would overlap cannot be read as the source describes it.
    if (cw <= 0 || ch <= 0 || stride < w) return;
    imageRect(Rect(0, 0, cw, ch), pixels, stride);
}

SCustomDesktop::~SCustomDesktop() { delete buffer; }

void SCustomDesktop::start(VNCServer* vs) {
    server = vs;
    RecreatePixelBuffer();
}

void SCustomDesktop::stop() {
    if (server) server->setPixelBuffer(nullptr);
    server = nullptr;
}

Point SCustomDesktop::getFbSize() { return buffer ? Point(buffer->width(), buffer->height()) : Point(0, 0); }

void SCustomDesktop::setShareRect(const Rect& r) {
    if (r.equals(shareRect)) return;
    shareRect = r;
    defaultWidth = r.br.x;
    defaultHeight = r.br.y;
    RecreatePixelBuffer();
}

void SCustomDesktop::setImageSource(CustomImageSource source) {
    if (source == imageSource) return;
    imageSource = source;
    if (buffer) buffer->SetImageSource(source);
}

void SCustomDesktop::RecreatePixelBuffer() {
    Rect wanted(0, 0, defaultWidth, defaultHeight);
    if (imageSource) {
        int32_t w = 0, h = 0, stride = 0;
        if (imageSource(&w, &h, &stride) && w >= 0 && h >= 0) {
            defaultWidth = w;
            defaultHeight = h;
            wanted = Rect(0, 0, w, h);
        }
    }
    shareRect = wanted;
    // The new buffer is made before the old one goes, so that a size the buffer refuses leaves
    // the server with the screen it has.
    CustomFramePixelBuffer* next = new CustomFramePixelBuffer(imageSource, customDesktopFormat(),
                                                              std::max(0, shareRect.width()),
                                                              std::max(0, shareRect.height()));
    next->grabRegion(Region(next->getRect()));
    CustomFramePixelBuffer* old = buffer;
    buffer = next;
    if (server) server->setPixelBuffer(buffer);
    delete old;
}

}  // namespace rfb
