// The floating share-tool button of the data area: a face button ("wbToolBtn") that a finger
// drags inside its move range and that unfolds a tool bar of share tools over a background
// picture: annotate ("wbMarkBtn"), new whiteboard ("wbCreateWbBtn"), document ("wbFileBtn"),
// picture ("wbPictureBtn"), photo ("wbPhotoBtn"), share screen ("wbShareScreenBtn") and switch
// block ("wbSwitchBtn"). The control itself is "shareToolControl".
//
// Sizes: tool buttons are 42 x 42, or 36 x 36 on a screen narrower than 375 points (with the
// narrow bar picture and its caps); the face stays 42 x 42. The bar's list is chosen once, at
// creation, from the whiteboard permission (29): with it all eight buttons, without it the
// face, annotate and switch for the rest of the meeting.
//
// Pictures follow the permissions (29, 30, 31 and 38, and every general permission change):
// the four share buttons show their normal pictures with the whiteboard share permission (29
// and 30), else their disabled one; the annotate button with the mark permission (29 and 31)
// or after markBtnImageSetting(true) (the owner of the active block) until the next change.
// Buttons stay enabled in the disabled look: the operations check for themselves. The picture
// names shown are kept for tests (imageNames).
//
// Clicks go to the delegate (held weakly); its methods do nothing unless it overrides them.
// Switch folds the bar before it tells the delegate.
//
// Made plainly (the main screen's width is read then); setDraggableBtnSuperView places the
// control in its host view (held weakly by the control). Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Utils/CustomUI/ZMDragButton.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/Controls.h"

class DraggableButtonDelegate {
public:
    virtual ~DraggableButtonDelegate() = default;
    virtual void clickedMarkButton(zmplatform::UIButton& button) {}
    virtual void clickedCreateWbButton(zmplatform::UIButton& button) {}
    virtual void clickedFileButton(zmplatform::UIButton& button) {}
    virtual void clickedPictureButton(zmplatform::UIButton& button) {}
    virtual void clickedPhotoButton(zmplatform::UIButton& button) {}
    virtual void clickedSwithButton(zmplatform::UIButton& button) {}
    virtual void clickedShareScreenButton(zmplatform::UIButton& button) {}
};

class DraggableButtonHandler {
public:
    static constexpr zmplatform::CGFloat kFaceSize = 42;
    static constexpr zmplatform::CGFloat kNarrowScreen = 375;
    static constexpr int kMarkTag = 10001;

    DraggableButtonHandler();
    ~DraggableButtonHandler();

    std::shared_ptr<DraggableButtonWithToolBar> draggableBtn() const;
    zmplatform::UIButton* toolBtn() const;
    // Made on first read.
    zmplatform::UIButton* markBtn();
    zmplatform::UIButton* createWbBtn();
    zmplatform::UIButton* fileBtn();
    zmplatform::UIButton* pictureBtn();
    zmplatform::UIButton* photoBtn();
    zmplatform::UIButton* switchBtn();
    zmplatform::UIButton* shareScreenBtn();
    long draggableBtnWidth() const;
    long draggableBtnHeight() const;
    int draggableButtonOriginX = 0;
    // The buttons of the bar, face first.
    std::vector<zmplatform::UIButton*> barButtons() const;
    // The bar's picture and caps (top, first button, right) chosen at creation.
    const std::string& toolBarBackgroundName() const;
    std::vector<float> caps() const;

    void setDraggableBtnSuperView(const zmplatform::UIViewRef& view);
    void setDelegate(const std::shared_ptr<DraggableButtonDelegate>& delegate);
    // p.y is the bottom edge the button keeps 30 points above.
    void setDraggableBtnPosition(zmplatform::CGPoint p);
    void setDraggableBtnMoveRange(const zmplatform::CGRect& range);
    void hideToolButtonView();
    void markBtnImageSetting(bool own);
    void setBtnsImage();
    void isHiddenDraggableBtn(bool hidden);
    void bringDraggableBtnToFront();
    bool needResetPosition() const;

    // The actions of the tool buttons.
    void onClickedMarkBtn(zmplatform::UIButton& b);
    void onClickedCreateWbBtn(zmplatform::UIButton& b);
    void onClickedFileBtn(zmplatform::UIButton& b);
    void onClickedPictureBtn(zmplatform::UIButton& b);
    void onClickedPhotoBtn(zmplatform::UIButton& b);
    void onClickedSwithBtn(zmplatform::UIButton& b);
    void onClickedShareScreenBtn(zmplatform::UIButton& b);

    zmplatform::CGPoint draggableBtnPosition() const { return m_position; }
    const zmplatform::CGRect& draggableBtnMoveRange() const { return m_moveRange; }
    // The annotate button shows its enabled pictures.
    bool markBtnEnabledLook() const;
    DraggableButtonWithToolBar* control() const { return draggableBtn().get(); }
    // The picture names a button shows: normal, highlighted ("" for a button never made).
    std::pair<std::string, std::string> imageNames(const zmplatform::UIButton* button) const;

    // The shared state of the handler, which the buttons' actions and the permission observers
    // reach weakly.
    struct State;

private:
    std::shared_ptr<State> m_state;
    zmplatform::CGPoint m_position{0, 0};
    zmplatform::CGRect m_moveRange = zmplatform::CGRectZero;
};
