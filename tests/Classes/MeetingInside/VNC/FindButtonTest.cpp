#include <gtest/gtest.h>

#include "Classes/MeetingInside/VNC/FindButton.h"

namespace {

using namespace zmplatform;
using zmvnc::zm_findButton;

TEST(FindButtonTest, FirstButtonWithSubviewsInDepthFirstOrder) {
    // A button with nothing inside is passed over.
    auto bare = make<UIButton>(CGRectMake(0, 0, 10, 10));
    while (!bare->subviews().empty()) bare->subviews().front()->removeFromSuperview();
    EXPECT_EQ(zm_findButton(bare), nullptr);
    EXPECT_EQ(zm_findButton(nullptr), nullptr);

    // The picker's tree: a container holding the bare button, then a wrapper whose button has
    // content; a later button is not reached.
    auto picker = make<UIView>(CGRectMake(0, 0, 44, 44));
    auto first = make<UIView>(CGRectMake(0, 0, 44, 44));
    first->addSubview(bare);
    auto wrapper = make<UIView>(CGRectMake(0, 0, 44, 44));
    auto button = make<UIButton>(CGRectMake(0, 0, 44, 44));
    button->addSubview(make<UIView>(CGRectMake(0, 0, 4, 4)));
    wrapper->addSubview(button);
    auto later = make<UIButton>(CGRectMake(0, 0, 44, 44));
    later->addSubview(make<UIView>(CGRectMake(0, 0, 4, 4)));
    picker->addSubview(first);
    picker->addSubview(wrapper);
    picker->addSubview(later);
    EXPECT_EQ(zm_findButton(picker), button);
}

}  // namespace
