// The server as the desktop sees it: where the screen's pixels are, what changed or moved, and
// the clipboard, bell, cursor and name it shares with the clients.
#pragma once

#include "ZODudu/rfb/Rect.h"
#include "ZODudu/rfb/UpdateTracker.h"

namespace rfb {

class PixelBuffer;
class SSecurityFactory;

class VNCServer : public UpdateTracker {
public:
    ~VNCServer() override = default;
    // The screen (borrowed) and a second buffer the server owns; either may be null.
    virtual void setPixelBuffer(PixelBuffer* pb, PixelBuffer* second = nullptr) = 0;
    // The screen's colour map changed for colours first .. first + n - 1 (n 0: up to the end).
    virtual void setColourMapEntries(int first = 0, int n = 0) = 0;
    virtual void serverCutText(const char* str, int len) = 0;
    virtual void bell() = 0;
    // Some client has asked for an update.
    virtual bool clientsReadyForUpdate() = 0;
    virtual void closeClients(const char* reason) = 0;
    // Sends what changed to every client that has asked.
    virtual void tryUpdate() = 0;
    // data: width x height pixels of the screen's format; mask: rows of (width + 7) / 8 bytes.
    virtual void setCursor(int width, int height, const Point& hotspot, void* data, void* mask) = 0;
    virtual void setCursorPos(const Point& p) = 0;
    virtual void setSecurityFactory(SSecurityFactory* f) = 0;
    virtual void setDesktopName(const char* name) = 0;
};

}  // namespace rfb
