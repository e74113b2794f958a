// The renderer's only road to the platform's views: a VideoRenderEx behind an opaque handle.
// The handle is owned by the caller of IOSRenderView_Create and ends with IOSRenderView_Destroy.
// Tree changes run on the main thread (at once on the calling thread when no main loop runs);
// draws wait until the view has drawn or refused the frame.
#pragma once

#include <memory>

namespace wvideo {
class VideoRenderEx;
// The view behind a handle (tests and diagnostics); null for a null handle.
std::shared_ptr<VideoRenderEx> IOSRenderView_View(void* view);
}  // namespace wvideo

extern "C" {
// A view filling parent (a zmplatform::UIView*), attached to it; null for a null parent.
void* IOSRenderView_Create(void* parent);
void IOSRenderView_SetParent(void* view, void* parent);
// Draws length bytes of an I420 frame of width x height (copied).
void IOSRenderView_Draw(void* view, unsigned char* data, unsigned int length, int width, int height);
// Takes the view out of its parent and releases the handle.
void IOSRenderView_Destroy(void* view);
// 0, 0 and the view's bounds size in points, truncated.
void IOSRenderView_GetRect(void* view, int* left, int* top, int* right, int* bottom);
// 0, 0 and the main screen's size in points.
void IOSRenderView_GetDisplayRect(int* left, int* top, int* right, int* bottom);
// The main screen's physical width and height in inches, from its pixels and the device's ppi.
void IOSRenderView_GetMonitorSize(double* width, double* height);
// Display mode 3 aspect fit (fill mode 2), 2 aspect fill (fill mode 1), anything else stretch.
void IOSRenderView_SetDisplayMode(void* view, int mode);
// Pixels per inch of the device's screen (the monitor size's divisor).
float IOSRenderView_PixelsPerInch();
}
