#include "ZODudu/ROdaVU/ios/ViewRenderIOS.h"

#include <climits>

#include "ZODudu/ROdaVU/ios/GLRGBRenderer.h"
#include "platform/dispatch/Dispatch.h"

namespace vncview::ios {

namespace {

GLRGBRenderer* AsView(void* view) { return static_cast<GLRGBRenderer*>(view); }

}  // namespace

void* ViewRenderIOS_Create(void* parent) {
    void* result = nullptr;
    zmplatform::DispatchQueue::main().sync([&] {
        auto* parentView = static_cast<zmplatform::UIView*>(parent);
        std::shared_ptr<GLRGBRenderer> view = GLRGBRenderer::initWithParentView(parentView, true);
        if (!view) return;
        view->setParentView(parentView);
        view->retainHandle();
        result = view.get();
    });
    return result;
}

void ViewRenderIOS_SetParent(void* view, void* parent) {
    if (view == nullptr) return;
    zmplatform::DispatchQueue::main().sync(
        [&] { AsView(view)->setParentView(static_cast<zmplatform::UIView*>(parent)); });
}

void ViewRenderIOS_SetViewRect(void*, int, int, int, int) {}

void ViewRenderIOS_SetVideoRect(void*, int, int, int, int) {}

bool ViewRenderIOS_GetWindowSize(void* view, int* width, int* height) {
    if (view == nullptr) return false;
    return AsView(view)->getWindowSize(width, height);
}

void ViewRenderIOS_Draw(void* view, unsigned char* pixels, unsigned int length, int width, int height) {
    if (view == nullptr) return;
    AsView(view)->render(pixels, {double(width), double(height)}, length > unsigned(INT_MAX) ? INT_MAX : int(length));
}

void ViewRenderIOS_Destroy(void* view) {
    if (view == nullptr) return;
    zmplatform::DispatchQueue::main().sync([&] {
        GLRGBRenderer* v = AsView(view);
        // Held for the call: the superview and the handle may hold the last references.
        std::shared_ptr<GLRGBRenderer> keep = std::static_pointer_cast<GLRGBRenderer>(v->ref());
        v->removeFromSuperview();
        v->clean();
        v->releaseHandle();
    });
}

}  // namespace vncview::ios
