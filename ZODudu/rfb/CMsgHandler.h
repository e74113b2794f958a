// What the client's message reader calls for each server message. Holds the connection's
// parameters.
#pragma once

#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/Decoder.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

class CMsgHandler {
public:
    virtual ~CMsgHandler() = default;
    // Stores the size in the parameters.
    virtual void setDesktopSize(int w, int h);
    virtual void setCursor(int width, int height, const Point& hotspot, void* data, void* mask);
    // The parameters' setPF.
    virtual void setPixelFormat(const PixelFormat& pf);
    virtual void setName(const char* name);
    // Throws "CMsgHandler::serverInit called".
    virtual void serverInit();
    virtual void framebufferUpdateStart() {}
    virtual void framebufferUpdateEnd() {}
    // False: the rectangle's payload is not decoded.
    virtual bool beginRect(const Rect& r, unsigned int encoding);
    virtual void endRect(const Rect& r, unsigned int encoding);
    // Throws "CMsgHandler::setColourMapEntries called".
    virtual void setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs);
    virtual void bell() {}
    // text holds len bytes and a terminating zero.
    virtual void serverCutText(const char* text, int len);
    virtual void fillRect(const Rect& r, rdr::U32 pix);
    virtual void imageRect(const Rect& r, void* pixels, const RectInfo& info);
    virtual void copyRect(const Rect& r, int srcX, int srcY);

    ConnParams cp;
};

}  // namespace rfb
