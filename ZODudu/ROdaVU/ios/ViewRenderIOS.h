// The native side's handle on the GL view: plain functions over a view handle (a
// GLRGBRenderer holding one reference for the handle). Creation, re-parenting and destruction
// run on the main thread, synchronously when called from another thread (inline on the main
// loop's own thread); the size query and the upload run on the calling thread.
#pragma once

namespace vncview::ios {

// A new view for parent (a zmplatform::UIView), added to it; null when there is no main loop
// or its GL objects could not be set up.
void* ViewRenderIOS_Create(void* parent);
void ViewRenderIOS_SetParent(void* view, void* parent);
void ViewRenderIOS_SetViewRect(void* view, int left, int top, int right, int bottom);
void ViewRenderIOS_SetVideoRect(void* view, int left, int top, int right, int bottom);
bool ViewRenderIOS_GetWindowSize(void* view, int* width, int* height);
void ViewRenderIOS_Draw(void* view, unsigned char* pixels, unsigned int length, int width, int height);
// Removes the view from its parent, deletes its GL objects and gives up the handle's reference.
void ViewRenderIOS_Destroy(void* view);

}  // namespace vncview::ios
