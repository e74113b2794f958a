// A viewer's picture for the RFB tests: the drawing calls a client's message handler receives,
// applied to a pixel buffer in the client's pixel format, and a client connection that keeps such
// a picture of the server's screen.
#pragma once

#include <string>
#include <vector>

#include "ZODudu/rfb/PixelBuffer.h"
#include "tests/peers/vnc/VncPeers.h"

namespace vncpeer {

struct Picture {
    rfb::ManagedPixelBuffer fb;
    // Every imageRect call, in order (rectangle and what the decoder said about it).
    std::vector<std::pair<rfb::Rect, rfb::RectInfo>> images;
    int fills = 0;

    void reset(const rfb::PixelFormat& pf, int w, int h);
    void fillRect(const rfb::Rect& r, rdr::U32 pix);
    void imageRect(const rfb::Rect& r, const void* pixels, const rfb::RectInfo& info);
    void copyRect(const rfb::Rect& r, int srcX, int srcY);
};

// A message handler drawing into a picture of its parameters' size and pixel format.
class PictureHandler : public rfb::CMsgHandler {
public:
    PictureHandler(const rfb::PixelFormat& pf, int w, int h);
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override { pic.fillRect(r, pix); }
    void imageRect(const rfb::Rect& r, void* pixels, const rfb::RectInfo& info) override { pic.imageRect(r, pixels, info); }
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override { pic.copyRect(r, srcX, srcY); }
    Picture pic;
};

// A client connection that, once the server is known, asks for pixel format pf and the given
// encoding list, and keeps a picture of the framebuffer in that format. A colour-mapped format
// collects the server's colour map.
class ViewerConnection : public TestCConnection {
public:
    ViewerConnection(const rfb::PixelFormat& pf, std::vector<rdr::S32> encodings, std::vector<rdr::U8> types = {1},
                     std::string password = "");
    void serverInit() override;
    void setDesktopSize(int w, int h) override;
    void setColourMapEntries(int first, int n, rdr::U16* rgbs) override;
    void framebufferUpdateStart() override { updatesStarted++; }
    void framebufferUpdateEnd() override { updatesEnded++; }
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override { pic.fillRect(r, pix); }
    void imageRect(const rfb::Rect& r, void* pixels, const rfb::RectInfo& info) override { pic.imageRect(r, pixels, info); }
    void copyRect(const rfb::Rect& r, int srcX, int srcY) override { pic.copyRect(r, srcX, srcY); }
    // Asks for the whole framebuffer.
    void requestUpdate(bool incremental);

    rfb::PixelFormat wantedPF;
    std::vector<rdr::S32> wantedEncodings;
    Picture pic;
    std::vector<rdr::U16> colourMap;  // r, g, b per entry
    int updatesStarted = 0;
    int updatesEnded = 0;  // an update without rectangles starts and never ends
    std::vector<unsigned> rectEncodings;  // the encoding of every rectangle received
    bool beginRect(const rfb::Rect& r, unsigned int encoding) override;
};

// Whether pixels (rows strideBytes apart) hold truth's picture translated into pf, the way the
// server's image getter translates (true-colour pixels compared on their colour bits); *where gets
// the first pixel that differs.
bool samePicture(rfb::PixelBuffer& truth, const rfb::PixelFormat& pf, const void* pixels, int strideBytes,
                 std::string* where);

// The peak signal-to-noise ratio in dB of pixels (format pf, rows strideBytes apart) against
// truth translated into pf, over the colour components scaled to 8 bits; 99 when they are equal.
double pictureSnr(rfb::PixelBuffer& truth, const rfb::PixelFormat& pf, const void* pixels, int strideBytes);

// A photo-like picture over all of fb, in its format: slow shading with a grain whose steps are
// mostly small, as a lossy picture encoder expects of a photo.
void drawPhoto(rfb::ManagedPixelBuffer& fb, unsigned seed);

}  // namespace vncpeer
