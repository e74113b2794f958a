// The annotation tool bar: a full-screen controller presented over the meeting screen with the
// active data block's view, which it moves into its own container. It offers a pen, an eraser,
// eight pen colours (buttons tagged 101 to 108) and a done button, and publishes the choice on
// the data area service: markTool (0 none, 1 pen, 2 eraser), currentPenColor and isInMaringVc
// (the bar is open). The page canvases read them; the bar draws nothing.
//
// Every opening starts with the pen and colour 101, whatever was chosen before. Two view sets,
// one per orientation (the room service's isLandscape), each with its container, pen, eraser,
// colour and done buttons; the tool and colour carry over when the orientation changes and the
// block view moves into the new set's container.
//
// Closing: the done button, and these room events (which also drop a whiteboard's unfinished
// stroke): a change of the layout model's active data block or main layout after the bar
// opened, any data-state event of the local user, the local user's mark state turning 0, and
// the mark-whiteboard permission's notifications (with the general permission change). Once
// closed, later events do nothing.
//
// Views for tests (those of the shown set): "penBtn", "eraserBtn", "doneBtn", the colour buttons
// "colorBtn101" to "colorBtn108" (tagged 101 to 108), the containers "markContainerView".
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/quartz/Color.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/UIViewController.h"

class DataBlockView;

class WhiteBoardMarkViewController : public zmplatform::UIViewController {
public:
    static constexpr int kFirstColorTag = 101;
    static constexpr int kLastColorTag = 108;

    // The bar for a block view (held weakly); make it with make<WhiteBoardMarkViewController>.
    explicit WhiteBoardMarkViewController(const std::shared_ptr<DataBlockView>& block);
    ~WhiteBoardMarkViewController() override;

    // The eight pen colours; index = tag - 101.
    static const std::array<zmplatform::UIColor, 8>& penColors();

    // Actions.
    void onPenButtonTap(zmplatform::UIButton& sender);
    void onEraserBtnTap(zmplatform::UIButton& sender);
    void onColorBtnTap(zmplatform::UIButton& sender);
    void onDoneButtonTap();

    bool isMarking() const;
    bool isClosed() const { return m_closed; }
    unsigned selectedColorTag() const { return m_selectedColorTag; }
    std::shared_ptr<DataBlockView> contentView() const { return m_contentView.lock(); }
    zmplatform::UIButton* penBtn() const { return m_penBtn.get(); }
    zmplatform::UIButton* eraserBtn() const { return m_eraserBtn.get(); }
    zmplatform::UIView* markContainerView() const { return m_markContainerView; }
    // The root of the shown view set.
    zmplatform::UIView* currentRootView() const { return m_currentRoot; }
    zmplatform::UIView* verticalWBMarkView() const { return m_verticalWBMarkView.get(); }
    zmplatform::UIView* landscapeWBMarkView() const { return m_landscapeWBMarkView.get(); }
    zmplatform::UIView* verticalContainView() const { return m_verticalContainView.get(); }
    zmplatform::UIView* landscapeContainView() const { return m_landscapeContainView.get(); }
    zmplatform::UIView* titleView() const { return m_titleView.get(); }
    zmplatform::UILabel* titleLabel() const { return m_titleLabel.get(); }
    zmplatform::UIButton* doneBtn() const { return m_doneBtn.get(); }
    zmplatform::UIButton* landscapeDoneBtn() const { return m_landscapeDoneBtn.get(); }
    // The pen button's image names now ("penColor_selected_N", "penColor_normal_N").
    const std::string& penSelectedImageName() const { return m_penSelectedImage; }
    const std::string& penNormalImageName() const { return m_penNormalImage; }

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return 30; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // Internal steps.
    void initPenAndEraserBtn();
    void initPenButtonImage();
    void defaultSelectPen();
    void screenOrientationChange();

private:
    struct ViewSet;
    std::shared_ptr<WhiteBoardMarkViewController> self();
    std::shared_ptr<zmplatform::UIView> makeSet(bool landscape);
    void bindCloseTriggers();
    void closeForRoomEvent();
    void setColorButtonsEnabled(bool on);
    void setPenImage(bool selected);
    zmplatform::UIButton* colorButton(zmplatform::UIView* root, int tag) const;

    std::weak_ptr<DataBlockView> m_contentView;
    unsigned m_selectedColorTag = kFirstColorTag;
    bool m_closed = false;
    std::shared_ptr<zmplatform::UIView> m_verticalWBMarkView, m_landscapeWBMarkView;
    std::shared_ptr<zmplatform::UIView> m_verticalContainView, m_landscapeContainView;
    std::shared_ptr<zmplatform::UIButton> m_verticalPenBtn, m_landscapePenBtn;
    std::shared_ptr<zmplatform::UIButton> m_verticalEraserBtn, m_landscapeEraserBtn;
    std::shared_ptr<zmplatform::UIButton> m_doneBtn, m_landscapeDoneBtn;
    std::shared_ptr<zmplatform::UIView> m_titleView, m_verticalBottomView, m_landscapeToolView;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UIButton> m_penBtn, m_eraserBtn;
    zmplatform::UIView* m_markContainerView = nullptr;
    zmplatform::UIView* m_currentRoot = nullptr;
    std::string m_penSelectedImage, m_penNormalImage;
    zmplatform::rx::CompositeDisposable m_bindings;
};
