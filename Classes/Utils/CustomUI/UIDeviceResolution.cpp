#include "Classes/Utils/CustomUI/UIDeviceResolution.h"

#include <cstdlib>
#include <string>

#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace zmext {

long currentResolution() {
    const UIScreen& screen = UIScreen::mainScreen();
    const CGFloat scale = screen.scale();
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad) return scale > 1 ? 7 : 6;
    if (scale <= 1) return 1;
    const std::string version = UIDevice::currentDevice().systemVersion();
    const double major = std::strtod(version.c_str(), nullptr);
    const CGRect b = screen.bounds();
    const long length = static_cast<long>((major < 8 ? b.size.height : b.size.width) * scale);
    switch (length) {
        case 960: return 2;
        case 1136: return 3;
        case 1334: return 4;
        case 2208: return 5;
        default: return 0;
    }
}

}  // namespace zmext
