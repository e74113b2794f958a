#include "Classes/MeetingInside/VNC/FindButton.h"

#include <vector>

namespace zmvnc {

std::shared_ptr<zmplatform::UIButton> zm_findButton(const std::shared_ptr<zmplatform::UIView>& view) {
    // Walks with a stack of its own, so a deep tree does not deepen the call stack.
    std::vector<std::shared_ptr<zmplatform::UIView>> pending;
    if (view) pending.push_back(view);
    while (!pending.empty()) {
        std::shared_ptr<zmplatform::UIView> current = std::move(pending.back());
        pending.pop_back();
        const auto& subviews = current->subviews();
        if (subviews.empty()) continue;
        if (auto button = std::dynamic_pointer_cast<zmplatform::UIButton>(current)) return button;
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) pending.push_back(*it);
    }
    return nullptr;
}

}  // namespace zmvnc
