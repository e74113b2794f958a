#include "Classes/Utils/CustomUI/CustomSearchBar.h"

#include "Classes/Utils/Category/ZMUIKitExtensions.h"

using namespace zmplatform;

const UIColor ZMCustomSearchBar::kGroupedBackgroundColor = UIColor::colorWithRGB24(0xEFEFF4);

CustomSearchBar::CustomSearchBar(const CGRect& frame) : UISearchBar(frame) { setupUI(); }

void CustomSearchBar::setupUI() {
    setBackgroundColor(UIColor::clearColor());
    searchTextField()->setBackgroundColor(zmext::zm_rgbByHexString("F0F2F6"));
}

void ZMCustomSearchBar::layoutSubviews() {
    UISearchBar::layoutSubviews();
    layer()->setBorderColor(UIColor::whiteColor());
    layer()->setBorderWidth(1);
    searchTextField()->setBackgroundColor(kGroupedBackgroundColor);
}
