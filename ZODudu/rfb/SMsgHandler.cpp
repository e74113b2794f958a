#include "ZODudu/rfb/SMsgHandler.h"

namespace rfb {

void SMsgHandler::clientInit(bool) {}

void SMsgHandler::setPixelFormat(const PixelFormat& pf) { cp.setPF(pf); }

void SMsgHandler::setEncodings(int nEncodings, const rdr::U32* encodings) {
    cp.setEncodings(nEncodings, encodings);
    supportsLocalCursor();
}

void SMsgHandler::framebufferUpdateRequest(const Rect&, bool, bool) {}

void SMsgHandler::supportsLocalCursor() {}

}  // namespace rfb
