// Where the pen screens' content starts: below the navigation bar when one shows over the view.
#pragma once

#include <algorithm>

#include "platform/uikit/UIViewController.h"

inline double PeripheralContentTop(zmplatform::UIViewController& screen) {
    zmplatform::UINavigationController* nav = screen.navigationController();
    if (!nav || nav->isNavigationBarHidden()) return 0;
    zmplatform::UIView* bar = nav->navigationBar();
    if (!bar || bar->isHidden()) return 0;
    const zmplatform::CGRect r = bar->convertRectToView(bar->bounds(), screen.view());
    return std::max(0.0, static_cast<double>(r.origin.y + r.size.height));
}
