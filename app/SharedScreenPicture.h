// The picture a screen-share view shows, for the script's checks: the screen-share viewer draws
// into a GL view of its own (ZODudu/ROdaVU/ios/GLRGBRenderer.h), the shared frame fitted into the
// view and centred on black.
#pragma once

#include <array>
#include <optional>

#include "platform/view/EAGLContext.h"

namespace zmplatform {
class UIView;
}

namespace kaldoapp {

struct SharedScreenPicture {
    zmplatform::PresentedImage image;  // the view's picture; sequence: the view's presents so far
    // Where the frame lies in it, as a video view's vertices say it (-1 to 1; x at 2, y at 5).
    std::array<float, 8> vertices{-1, -1, 1, -1, -1, 1, 1, 1};
};

// The picture of the first screen-share view at or inside view that has presented one (main
// thread); nothing without one.
std::optional<SharedScreenPicture> ReadSharedScreenPicture(zmplatform::UIView* view);

}  // namespace kaldoapp
