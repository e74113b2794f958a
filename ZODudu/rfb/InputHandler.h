// Keyboard, pointer and clipboard input, as a client sends it and a server receives it.
#pragma once

#include "ZODudu/rfb/RdrTypes.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual void keyEvent(rdr::U32 key, bool down) { (void)key, (void)down; }
    virtual void pointerEvent(const Point& pos, int buttonMask) { (void)pos, (void)buttonMask; }
    // text holds len bytes and a terminating zero.
    virtual void clientCutText(const char* text, int len) { (void)text, (void)len; }
};

}  // namespace rfb
