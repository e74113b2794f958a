// Two search bars of the app's look:
// - CustomSearchBar: no background of its own, its field on "F0F2F6" grey;
// - ZMCustomSearchBar: a white border of 1 point round the bar, its field on the grouped-table
//   background colour (set again at every layout).
//
// Main-thread-only.
#pragma once

#include "platform/uikit/TextInput.h"

class CustomSearchBar : public zmplatform::UISearchBar {
public:
    explicit CustomSearchBar(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

private:
    void setupUI();
};

class ZMCustomSearchBar : public zmplatform::UISearchBar {
public:
    // The grouped-table background colour (0xEFEFF4).
    static const zmplatform::UIColor kGroupedBackgroundColor;

    using UISearchBar::UISearchBar;
    void layoutSubviews() override;
};
