#include "app/SharedScreenPicture.h"

#include <algorithm>

#include "ZODudu/ROdaVU/ios/GLRGBRenderer.h"
#include "platform/uikit/UIView.h"

namespace kaldoapp {

namespace {

vncview::ios::GLRGBRenderer* ShareViewIn(zmplatform::UIView* view) {
    if (view == nullptr) return nullptr;
    if (auto* gl = dynamic_cast<vncview::ios::GLRGBRenderer*>(view); gl != nullptr && gl->presentations() > 0) return gl;
    for (const zmplatform::UIViewRef& child : view->subviews())
        if (auto* found = ShareViewIn(child.get())) return found;
    return nullptr;
}

}  // namespace

std::optional<SharedScreenPicture> ReadSharedScreenPicture(zmplatform::UIView* view) {
    vncview::ios::GLRGBRenderer* gl = ShareViewIn(view);
    if (gl == nullptr) return std::nullopt;
    SharedScreenPicture out;
    const int presented = gl->presentations();
    int vw = 0, vh = 0;
    gl->videoSize(&vw, &vh);
    if (!gl->readPixels(&out.image.rgba, &out.image.width, &out.image.height) || vw <= 0 || vh <= 0 ||
        out.image.width <= 0 || out.image.height <= 0)
        return std::nullopt;
    out.image.sequence = uint64_t(presented);
    // The renderer's default scaling: the whole frame, its aspect kept.
    const float u = std::min(float(out.image.width) / float(vw), float(out.image.height) / float(vh));
    out.vertices[2] = float(vw) * u / float(out.image.width);
    out.vertices[5] = float(vh) * u / float(out.image.height);
    return out;
}

}  // namespace kaldoapp
