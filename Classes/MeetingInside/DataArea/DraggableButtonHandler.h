// The draggable share-tool button over the data area: a main button that unfolds a tool bar
// (annotate, new whiteboard, document, picture, photo, switch block, share screen) and that a
// finger moves up and down inside its move range. Each tool button tells the delegate, with the
// tapped button; the delegate folds the tools away (hideToolButtonView) and acts.
//
// Made plainly; setDraggableBtnSuperView places the control in its host view (held weakly, it
// holds the control). Position and move range may be set before or after the host.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "Classes/Utils/CustomUI/ZMDragButton.h"
#include "platform/uikit/Controls.h"

class DraggableButtonDelegate {
public:
    virtual ~DraggableButtonDelegate() = default;
    virtual void clickedMarkButton(zmplatform::UIButton& button) = 0;
    virtual void clickedCreateWbButton(zmplatform::UIButton& button) = 0;
    virtual void clickedFileButton(zmplatform::UIButton& button) = 0;
    virtual void clickedPictureButton(zmplatform::UIButton& button) = 0;
    virtual void clickedPhotoButton(zmplatform::UIButton& button) = 0;
    virtual void clickedSwithButton(zmplatform::UIButton& button) = 0;
    virtual void clickedShareScreenButton(zmplatform::UIButton& button) = 0;
};

class DraggableButtonHandler {
public:
    static constexpr zmplatform::CGFloat kButtonSize = 44;

    DraggableButtonHandler() = default;

    void setDraggableBtnSuperView(const zmplatform::UIViewRef& view);
    void setDelegate(const std::shared_ptr<DraggableButtonDelegate>& delegate) { *m_delegate = delegate; }
    // The control's bottom-left corner.
    void setDraggableBtnPosition(zmplatform::CGPoint p);
    void setDraggableBtnMoveRange(const zmplatform::CGRect& range);
    void hideToolButtonView();
    // The annotation button shows its normal images when on (or with the annotation right),
    // its disabled one otherwise.
    void markBtnImageSetting(bool on);

    zmplatform::CGPoint draggableBtnPosition() const { return m_position; }
    const zmplatform::CGRect& draggableBtnMoveRange() const { return m_moveRange; }
    bool markBtnEnabledLook() const { return m_markOn; }
    DraggableButtonWithToolBar* control() const { return m_control.get(); }

private:
    void place();

    std::weak_ptr<zmplatform::UIView> m_superView;
    // Shared with the tool buttons' actions, which may outlive the handler with their host view.
    std::shared_ptr<std::weak_ptr<DraggableButtonDelegate>> m_delegate =
        std::make_shared<std::weak_ptr<DraggableButtonDelegate>>();
    std::shared_ptr<DraggableButtonWithToolBar> m_control;
    std::shared_ptr<zmplatform::UIButton> m_markButton;
    zmplatform::CGPoint m_position{0, 0};
    zmplatform::CGRect m_moveRange = zmplatform::CGRectZero;
    bool m_markOn = false;
};
