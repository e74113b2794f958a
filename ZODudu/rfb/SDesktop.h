// What the server needs of the desktop whose screen it serves: input from the clients, start
// and stop as the first client arrives and the last one goes, and the screen's pixel buffer
// (set through VNCServer::setPixelBuffer when started).
#pragma once

#include "ZODudu/rfb/InputHandler.h"
#include "ZODudu/rfb/Rect.h"

namespace rfb {

class VNCServer;

class SDesktop : public InputHandler {
public:
    ~SDesktop() override = default;
    // Must give the server a pixel buffer (VNCServer::setPixelBuffer).
    virtual void start(VNCServer* vs) { (void)vs; }
    virtual void stop() {}
    // A client has asked for an update while none was waiting.
    virtual void clientsWantUpdate() {}
    virtual Point getFbSize() { return Point(0, 0); }
};

}  // namespace rfb
