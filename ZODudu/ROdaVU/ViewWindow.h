// The viewer's drawing target: the window the viewer connection draws every decoded rectangle
// of the remote screen into, and that puts the finished picture on screen or hands it on.
//
// Windows: ios::CViewWindowIos (a GL view on the screen), mem::CViewWindowMem (I420 frames to
// an application's data sink) and mem::CViewWindowNull (draws nothing). A window and its pixel
// buffer belong to the viewer's thread; only the GL render hands work to the main thread.
#pragma once

#include <cstdint>

#include "ZODudu/rfb/InputHandler.h"
#include "ZODudu/rfb/PixelFormat.h"
#include "ZODudu/rfb/Rect.h"
#include "framecore/base/WRect.h"

namespace rfb {
class PixelBuffer;
}

namespace vncview {

// ImageRect's last argument for a picture that is an I420 frame: the four bytes "I420"
// followed by the planar picture of the rectangle's size. Any other value is an encoding
// number and the bytes are pixels of the input format, whatever they begin with.
inline constexpr int kImageRectI420 = 0x30323449;

class CViewWindow {
public:
    // The connection's input handler.
    class Callback : public rfb::InputHandler {};

    virtual ~CViewWindow() = default;
    virtual void* GetImage() = 0;
    virtual void SetZoomPercent(int percent) = 0;
    virtual void SetBumpScroll(bool on) = 0;
    virtual rfb::PixelFormat GetNativePF() = 0;
    virtual void* GetHandle() = 0;
    virtual void SetName(const char* name) = 0;
    virtual void SetEmulate3(bool on) = 0;
    virtual void SetPointerEventInterval(int ms) = 0;
    virtual void SetPF(const rfb::PixelFormat& pf) = 0;
    virtual rfb::PixelFormat GetPF() = 0;
    virtual void SetSize(int w, int h) = 0;
    virtual void SetColour(int index, int r, int g, int b) = 0;
    virtual void SetCursor(int w, int h, const rfb::Point& hotspot, void* data, void* mask) = 0;
    virtual void ShowCursor() = 0;
    virtual void ServerCutText(const char* text, int len) = 0;
    virtual void FillRect(const rfb::Rect& r, unsigned pixel) = 0;
    // n: the rectangle's encoding, or kImageRectI420 for an I420 frame.
    virtual void ImageRect(const rfb::Rect& r, void* data, int n) = 0;
    virtual void CopyRect(const rfb::Rect& r, int srcX, int srcY) = 0;
    virtual void RefreshWindowPalette(int first, int count) = 0;
    virtual void SetWindowRect(const tagRECT& r) = 0;
    virtual void GetWindowRect(tagRECT* r) = 0;
    virtual void SetParentWnd(void* parent) = 0;
    virtual void GetWindowSize(tagSIZE* size) = 0;
    // 1 when the picture's place in the view changed since the last report: out1 = (window
    // width << 16) | window height, out2 = (destination width << 16) | (destination height &
    // 0xFFFF). 0 otherwise, out-values untouched.
    virtual int CheckViewSize(unsigned long long* out1, long long* out2) = 0;
    virtual void OnDraw() = 0;
    // The connection passes a flag of its configuration at start; no window uses it.
    virtual void SetConfigFlag(bool) {}
    virtual rfb::PixelBuffer* GetPixelBuffer() { return nullptr; }
    virtual void Reserved() {}
};

}  // namespace vncview
