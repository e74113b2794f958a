#include "ZODudu/rfb/CMsgHandler.h"

#include "ZODudu/rfb/Exception.h"

namespace rfb {

void CMsgHandler::setDesktopSize(int w, int h) {
    cp.width = w;
    cp.height = h;
}

void CMsgHandler::setCursor(int, int, const Point&, void*, void*) {}

void CMsgHandler::setPixelFormat(const PixelFormat& pf) { cp.setPF(pf); }

void CMsgHandler::setName(const char* name) { cp.setName(name); }

void CMsgHandler::serverInit() { throw rdr::Exception("CMsgHandler::serverInit called"); }

bool CMsgHandler::beginRect(const Rect&, unsigned int) { return true; }

void CMsgHandler::endRect(const Rect&, unsigned int) {}

void CMsgHandler::setColourMapEntries(int, int, rdr::U16*) {
    throw rdr::Exception("CMsgHandler::setColourMapEntries called");
}

void CMsgHandler::serverCutText(const char*, int) {}

void CMsgHandler::fillRect(const Rect&, rdr::U32) {}

void CMsgHandler::imageRect(const Rect&, void*, const RectInfo&) {}

void CMsgHandler::copyRect(const Rect&, int, int) {}

}  // namespace rfb
