#pragma once
// Finds the button inside the system broadcast picker, whose actions the meeting screen sends
// to open the broadcast sheet.
#include <memory>

#include "platform/uikit/Controls.h"
#include "platform/uikit/UIView.h"

namespace zmvnc {

// The first button of a depth-first walk from view: a view without subviews yields null (a
// button too); a view with subviews that is a button yields itself; otherwise the subviews are
// searched in order.
std::shared_ptr<zmplatform::UIButton> zm_findButton(const std::shared_ptr<zmplatform::UIView>& view);

}  // namespace zmvnc
