#include "Classes/MeetingInside/DataArea/DraggableButtonHandler.h"

#include "platform/quartz/Image.h"

using namespace zmplatform;

namespace {

// The tool buttons in order, with the delegate operation each calls.
struct Tool {
    const char* id;
    const char* image;
    void (DraggableButtonDelegate::*call)(UIButton&);
};
const Tool kTools[] = {
    {"shareToolMarkButton", "share_tool_mark", &DraggableButtonDelegate::clickedMarkButton},
    {"shareToolWhiteboardButton", "share_tool_whiteboard", &DraggableButtonDelegate::clickedCreateWbButton},
    {"shareToolDocButton", "share_tool_doc", &DraggableButtonDelegate::clickedFileButton},
    {"shareToolPictureButton", "share_tool_pic", &DraggableButtonDelegate::clickedPictureButton},
    {"shareToolPhotoButton", "share_tool_takephoto", &DraggableButtonDelegate::clickedPhotoButton},
    {"shareToolSwitchButton", "share_tool_switch", &DraggableButtonDelegate::clickedSwithButton},
    {"shareToolScreenButton", "share_tool_screen", &DraggableButtonDelegate::clickedShareScreenButton},
};

}  // namespace

void DraggableButtonHandler::setDraggableBtnSuperView(const UIViewRef& view) {
    if (!view) return;
    m_superView = view;
    if (!m_control) {
        std::vector<std::shared_ptr<UIButton>> buttons;
        auto main = make<UIButton>(CGRectMake(0, 0, kButtonSize, kButtonSize));
        main->setAccessibilityIdentifier("shareToolButton");
        main->setImage(UIImage::imageNamed("share_tool"));
        buttons.push_back(main);
        for (const Tool& tool : kTools) {
            auto button = make<UIButton>(CGRectMake(0, 0, kButtonSize, kButtonSize));
            button->setAccessibilityIdentifier(tool.id);
            button->setImage(UIImage::imageNamed(tool.image));
            auto call = tool.call;
            auto slot = m_delegate;
            button->addTarget(
                [slot, call](UIControl& control) {
                    auto delegate = slot->lock();
                    auto* tapped = dynamic_cast<UIButton*>(&control);
                    if (delegate && tapped) ((*delegate).*call)(*tapped);
                },
                UIControlEventTouchUpInside);
            if (std::string(tool.id) == "shareToolMarkButton") m_markButton = button;
            buttons.push_back(button);
        }
        m_control = std::make_shared<DraggableButtonWithToolBar>(buttons, 8, 0, 8, 0, view, m_position,
                                                                 UIImage::imageNamed("share_tool_background"));
        m_control->setAccessibilityIdentifier("shareToolControl");
        markBtnImageSetting(m_markOn);
    }
    view->addSubview(m_control);
    place();
}

void DraggableButtonHandler::setDraggableBtnPosition(CGPoint p) {
    m_position = p;
    place();
}

void DraggableButtonHandler::setDraggableBtnMoveRange(const CGRect& range) {
    m_moveRange = range;
    if (m_control) m_control->setButtonMoveRange(range);
}

void DraggableButtonHandler::hideToolButtonView() {
    if (m_control) m_control->hideToolButtonView();
}

void DraggableButtonHandler::markBtnImageSetting(bool on) {
    m_markOn = on;
    if (m_markButton) m_markButton->setImage(UIImage::imageNamed(on ? "share_tool_mark" : "share_tool_mark_disable"));
}

void DraggableButtonHandler::place() {
    if (!m_control) return;
    // The position names the control's bottom-left corner.
    CGRect f = m_control->frame();
    m_control->setButtonOriginX(static_cast<int32_t>(m_position.x));
    m_control->setButtonPosition(CGPointMake(m_position.x, m_position.y - f.size.height));
}
