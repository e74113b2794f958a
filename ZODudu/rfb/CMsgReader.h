// The client's reader of server messages: each read takes one whole message (or, inside an
// update, one rectangle) from the input stream and calls the handler. Rectangles are read in the
// plain form (no length field).
#pragma once

#include "ZODudu/rfb/RdrTypes.h"
#include "ZODudu/rfb/Rect.h"

namespace rdr {
class InStream;
}

namespace rfb {

class CMsgHandler;
class Decoder;

class CMsgReader {
public:
    virtual ~CMsgReader();
    CMsgReader(const CMsgReader&) = delete;
    CMsgReader& operator=(const CMsgReader&) = delete;

    // A screen size beyond the bound below is refused before the handler hears of it.
    virtual void readServerInit() = 0;
    virtual void readMsg() = 0;

    rdr::InStream* getInStream() { return is; }
    CMsgHandler* getHandler() { return handler; }
    // A buffer owned by the reader for at least required pixels (requested when the ideal size
    // allows); it only grows. *nPixels gets the pixels it holds.
    rdr::U8* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    int bpp();
    int imageBufIdealSize = 0;

    // Longest server cut text delivered; longer ones are skipped.
    static const rdr::U32 maxServerCutText = 262144;

    // The largest screen a client takes from a server (ServerInit or a desktop-size rectangle):
    // each side up to 32768 pixels and 2^27 pixels in all (16384 x 8192, 512 MB at 32 bits per
    // pixel). Every real screen fits, walls of screens too (three 8K screens side by side are
    // 23040 x 4320); what the protocol's 16-bit sides allow beyond it (65535 x 65535 is 17 GB at
    // 32 bits per pixel, before any window's own buffers) is the server's bad data.
    static constexpr int maxScreenSide = 32768;
    static constexpr long long maxScreenPixels = 1LL << 27;
    // Throws rdr::BadDataException "screen size WxH beyond the viewer's bound" for a size beyond
    // the bound above (logged as an error too).
    static void checkScreenSize(int w, int h);

protected:
    CMsgReader(CMsgHandler* handler, rdr::InStream* is);

    virtual void readSetColourMapEntries();
    virtual void readBell();
    virtual void readServerCutText();
    virtual void readFramebufferUpdateStart();
    virtual void readFramebufferUpdateEnd();
    // LastRect does nothing; a rectangle outside the framebuffer throws "Rect too big"; an
    // encoding without a decoder throws "Unknown rect encoding".
    virtual void readRect(const Rect& r, unsigned int encoding);
    // A source rectangle outside the framebuffer throws "Rect too big".
    virtual void readCopyRect(const Rect& r);
    // A cursor wider or taller than the framebuffer throws "Cursor too big".
    virtual void readSetCursor(int width, int height, const Point& hotspot);

    CMsgHandler* handler;
    rdr::InStream* is;
    Decoder* decoders[256] = {};
    rdr::U8* imageBuf = nullptr;
    int imageBufSize = 0;
};

class CMsgReaderV3 : public CMsgReader {
public:
    CMsgReaderV3(CMsgHandler* handler, rdr::InStream* is) : CMsgReader(handler, is) {}
    void readServerInit() override;
    // One message, or one rectangle of the update being read.
    void readMsg() override;

protected:
    virtual void readFramebufferUpdate();
    int nUpdateRectsLeft = 0;
};

}  // namespace rfb
