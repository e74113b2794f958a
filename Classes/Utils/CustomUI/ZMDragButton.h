// Floating controls that a finger drags inside a rectangle of their host view and that go
// back to a fixed x when let go, so that in effect they move up and down:
// - ZMDragButton: a plain button;
// - DraggableButtonWithToolBar: a main button that unfolds a tool bar of further buttons to its
//   right over a background image (and folds it again); it drags only while folded.
//
// Dragging: at every change of the pan the control moves by the pan's translation in the host
// view only when it then stays inside the move range (x from 0, y from the range's y, right
// edge up to the range's width, bottom edge up to its height; the main button's size for the
// tool bar); the translation is reset after every step, so a refused step is dropped, not
// saved up. When the pan ends the control goes back to x = buttonOriginX in 0.2 s, keeping
// its y; a cancelled pan leaves it where it is.
//
// The host view is held weakly (it holds the control). Main-thread-only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Controls.h"
#include "platform/uikit/Gestures.h"

class ZMDragButton : public zmplatform::UIButton {
public:
    static constexpr double kReturnDuration = 0.2;
    // The layer's animation of the way back to buttonOriginX.
    static constexpr const char* kReturnAnimationKey = "dragReturn";

    explicit ZMDragButton(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    // Becomes the host view and adds the button to it.
    void setDragBtnSuperView(const zmplatform::UIViewRef& view);
    // The range (r.x, 40, r.width, r.height - 30): the top limit is always 40, the bottom one
    // 30 above the given height.
    void setButtonMoveRange(const zmplatform::CGRect& range);
    // p is the place of the button's bottom-right corner, 30 points lower.
    void setButtonPosition(zmplatform::CGPoint p);

    const zmplatform::CGRect& moveRange() const { return m_moveRange; }
    void setMoveRange(const zmplatform::CGRect& range) { m_moveRange = range; }
    zmplatform::UIViewRef dragInView() const { return m_dragInView.lock(); }
    void setDragInView(const zmplatform::UIViewRef& view) { m_dragInView = view; }
    int32_t buttonOriginX() const { return m_buttonOriginX; }
    void setButtonOriginX(int32_t x) { m_buttonOriginX = x; }
    zmplatform::UIPanGestureRecognizer* panGesture() const { return m_pan.get(); }

    void panButton(zmplatform::UIPanGestureRecognizer& pan);

private:
    std::shared_ptr<zmplatform::UIPanGestureRecognizer> m_pan;
    zmplatform::CGRect m_moveRange;
    std::weak_ptr<zmplatform::UIView> m_dragInView;
    int32_t m_buttonOriginX = 0;
};

class DraggableButtonWithToolBar : public zmplatform::UIView {
public:
    static constexpr double kUnfoldDuration = 0.5;

    // buttons: the main button, then the tool buttons. The start point is the control's
    // bottom-left corner; the tool bar lies firstBtnCap right of the main button and
    // toolBarTopCap down, its buttons buttonCap apart. toolBarRightCap is not used. The
    // control unfolds to the background image's width.
    DraggableButtonWithToolBar(const std::vector<std::shared_ptr<zmplatform::UIButton>>& buttons, float buttonCap,
                               float toolBarTopCap, float firstBtnCap, float toolBarRightCap,
                               const zmplatform::UIViewRef& dragInView, zmplatform::CGPoint beginInLocation,
                               zmplatform::UIImageRef backgroundImage);

    // Places the tool buttons in toolBar, side by side buttonCap apart (each keeps its y).
    static void addButtons(const std::vector<std::shared_ptr<zmplatform::UIButton>>& buttons, float buttonCap,
                           float toolBarTopCap, zmplatform::UIView& toolBar);
    // [0] the main button's normal image, [1] its highlighted one: put back at every fold.
    void setFirstBtnImage(const std::vector<std::string>& images) { m_firstBtnImageArray = images; }
    void setFirstBtnImage(const std::string& normal, const std::string& focused);
    // A rectangle of zero size is ignored.
    void setButtonMoveRange(const zmplatform::CGRect& range);
    void setButtonPosition(zmplatform::CGPoint p);
    // The main button's tap: unfolds (a spring of 0.5 s) or folds (at once).
    void toolBtnTapped();
    // Folds at once.
    void hideToolButtonView();
    void panView(zmplatform::UIPanGestureRecognizer& pan);

    bool isFolded() const { return m_isFolded; }
    zmplatform::UIButton* firstBtn() const { return m_firstBtn.get(); }
    zmplatform::UIView* toolBarButtonView() const { return m_toolBarButtonView.get(); }
    float viewWidth() const { return m_viewWidth; }
    const zmplatform::CGRect& moveRange() const { return m_moveRange; }
    void setMoveRange(const zmplatform::CGRect& range) { m_moveRange = range; }
    zmplatform::UIViewRef dragInView() const { return m_dragInView.lock(); }
    void setDragInView(const zmplatform::UIViewRef& view) { m_dragInView = view; }
    int32_t buttonOriginX() const { return m_buttonOriginX; }
    void setButtonOriginX(int32_t x) { m_buttonOriginX = x; }

private:
    void fold();

    std::shared_ptr<zmplatform::UIButton> m_firstBtn;
    std::shared_ptr<zmplatform::UIView> m_toolBarButtonView;
    std::shared_ptr<zmplatform::UIPanGestureRecognizer> m_pan;
    float m_viewWidth = 0;
    zmplatform::UIImageRef m_backgroundImage;
    std::vector<std::string> m_firstBtnImageArray;
    bool m_isFolded = true;
    // Moves on at every fold, so that an unfolding that a fold overtook does not finish.
    uint64_t m_foldCount = 0;
    zmplatform::CGRect m_moveRange;
    std::weak_ptr<zmplatform::UIView> m_dragInView;
    int32_t m_buttonOriginX = 0;
    // The main button is the caller's and may outlive the control: its tap and pan reach the
    // control only while this lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
