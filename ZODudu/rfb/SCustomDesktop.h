// The desktop of a screen-share host that has no screen of its own: the shared area is a
// rectangle its owner sets, and its pixels, when there are any, come from the owner's image
// source, pulled as one whole picture whenever the server brings its pixels up to date. Viewer
// input never reaches the device: key, pointer and cut-text events are dropped here.
//
// Without an image source (the host's ready H.264 frames) the pixel buffer only fixes the
// framebuffer size the session announces.
//
// Used by the host's thread only, like the server it serves; nothing is locked.
#pragma once

#include <cstdint>

#include "ZODudu/rfb/PixelBuffer.h"
#include "ZODudu/rfb/SDesktop.h"

namespace rfb {

// The owner's picture: writes its width, height and row stride in pixels and returns its pixels
// (4 bytes each, blue, green, red, unused in memory), or null when it has no picture.
typedef void* (*CustomImageSource)(int32_t* width, int32_t* height, int32_t* stride);

// 32 bits per pixel, depth 24, little-endian true colour, red in bits 16 to 23.
PixelFormat customDesktopFormat();

class CustomFramePixelBuffer : public ManagedPixelBuffer {
public:
    CustomFramePixelBuffer(CustomImageSource source, const PixelFormat& pf, int width, int height);

    void SetImageSource(CustomImageSource source) { imageSource = source; }
    // Copies the source's whole picture, cut to the buffer's size, whatever region is asked for;
    // nothing without a source or a picture.
    void grabRegion(const Region& region) override;

private:
    CustomImageSource imageSource;
};

class SCustomDesktop : public SDesktop {
public:
    SCustomDesktop() = default;
    ~SCustomDesktop() override;
    SCustomDesktop(const SCustomDesktop&) = delete;
    SCustomDesktop& operator=(const SCustomDesktop&) = delete;

    void keyEvent(rdr::U32, bool) override {}
    void pointerEvent(const Point&, int) override {}
    void clientCutText(const char*, int) override {}
    // Makes a new pixel buffer and gives it to vs.
    void start(VNCServer* vs) override;
    void stop() override;
    void clientsWantUpdate() override {}
    // The buffer's size, (0, 0) without one.
    Point getFbSize() override;

    // A rectangle other than the current one becomes the share rectangle, its bottom-right corner
    // the default size, and a new pixel buffer is made.
    void setShareRect(const Rect& r);
    void setImageSource(CustomImageSource source);
    // Replaces the pixel buffer: the source's picture size when it gives one, else the default
    // size, becomes the share rectangle (from 0, 0) and the buffer's size; the picture is copied
    // in and a started server is handed the buffer.
    void RecreatePixelBuffer();

    const Rect& getShareRect() const { return shareRect; }
    CustomFramePixelBuffer* getPixelBuffer() const { return buffer; }

private:
    VNCServer* server = nullptr;
    CustomFramePixelBuffer* buffer = nullptr;
    Rect shareRect;
    CustomImageSource imageSource = nullptr;
    int defaultWidth = 360;
    int defaultHeight = 640;
};

}  // namespace rfb
