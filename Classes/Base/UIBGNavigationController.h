// The app's navigation controller: white opaque bar with "28282d" items, the title attributes
// (colour "28282d", Helvetica 18) put on the appearance of every bar (so bars made later take
// them), a 0.25-point "DDDEE1" bottom line, and a push rule: a controller already in the stack
// is not pushed again (a double tap), and from the second controller on the bottom bar hides.
// Main thread only.
#pragma once

#include "platform/uikit/UIViewController.h"

class UIBGNavigationController : public zmplatform::UINavigationController {
public:
    using zmplatform::UINavigationController::UINavigationController;

    void viewDidLoad() override;
    void pushViewController(const zmplatform::UIViewControllerRef& vc, bool animated) override;
    bool disablesAutomaticKeyboardDismissal() const { return false; }
};
