// What the server's message reader calls for each client message. Holds the connection's
// parameters (version, framebuffer, pixel format, encodings).
#pragma once

#include "ZODudu/rfb/ConnParams.h"
#include "ZODudu/rfb/InputHandler.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

class SMsgHandler : public InputHandler {
public:
    ~SMsgHandler() override = default;
    // keyEvent, pointerEvent and clientCutText (from InputHandler) do nothing here.
    virtual void clientInit(bool shared);
    // Sets the pixel format of the parameters.
    virtual void setPixelFormat(const PixelFormat& pf);
    // Stores the list in the parameters, then calls supportsLocalCursor.
    virtual void setEncodings(int nEncodings, const rdr::U32* encodings);
    virtual void framebufferUpdateRequest(const Rect& r, bool incremental, bool fromClient);
    virtual void supportsLocalCursor();

    ConnParams cp;
};

}  // namespace rfb
