#include "Classes/MeetingInside/DataArea/DraggableButtonHandler.h"

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace dragbtn {

enum Role { Mark, CreateWb, File, Picture, Photo, Switch, ShareScreen, RoleCount };

struct Look {
    const char* id;
    const char* normal;
    const char* focus;
    const char* disabled;  // nullptr: none
};
const Look kLooks[RoleCount] = {
    {"wbMarkBtn", "wb_mark_normal", "wb_mark_focus", "wb_mark_disable"},
    {"wbCreateWbBtn", "wb_createWB_normal", "wb_createWB_focus", "wb_createWB_disable"},
    {"wbFileBtn", "wb_file_normal", "wb_file_focus", "wb_file_disable"},
    {"wbPictureBtn", "wb_picture_normal", "wb_picture_focus", "wb_picture_disable"},
    {"wbPhotoBtn", "wb_photo_normal", "wb_photo_focus", "wb_photo_disable"},
    {"wbSwitchBtn", "wb_switch_normal", "wb_switch_focus", nullptr},
    {"wbShareScreenBtn", "share_tools_screen", "share_tools_screen_pressed", nullptr},
};

std::shared_ptr<SharePermissionHelper> Share() { return RolePermissionManager::shared().shareHelper(); }

}  // namespace dragbtn

struct DraggableButtonHandler::State : public Object {
    std::weak_ptr<DraggableButtonDelegate> delegate;
    std::shared_ptr<DraggableButtonWithToolBar> control;
    std::shared_ptr<UIButton> face;
    std::shared_ptr<UIButton> buttons[dragbtn::RoleCount];
    std::map<const UIButton*, std::pair<std::string, std::string>> names;
    CGFloat side = 42;
    std::string background;
    float topCap = 0, firstCap = 14, rightCap = 19;
    bool markOn = false;

    void setImages(UIButton& b, const std::string& normal, const std::string& focus) {
        b.setImage(UIImage::imageNamed(normal), UIControlState::Normal);
        b.setImage(UIImage::imageNamed(focus), UIControlState::Highlighted);
        names[&b] = {normal, focus};
    }
    UIButton* button(dragbtn::Role role, DraggableButtonHandler* handler);
    void refresh() {
        auto share = dragbtn::Share();
        const bool shareOn = share && share->whiteBoardShare();
        for (dragbtn::Role r : {dragbtn::CreateWb, dragbtn::File, dragbtn::Picture, dragbtn::Photo}) {
            if (!buttons[r]) continue;
            const dragbtn::Look& l = dragbtn::kLooks[r];
            setImages(*buttons[r], shareOn ? l.normal : l.disabled, shareOn ? l.focus : l.disabled);
        }
        mark(false);
    }
    void mark(bool own) {
        auto share = dragbtn::Share();
        markOn = own || (share && share->whiteBoardMark());
        if (!buttons[dragbtn::Mark]) return;
        const dragbtn::Look& l = dragbtn::kLooks[dragbtn::Mark];
        setImages(*buttons[dragbtn::Mark], markOn ? l.normal : l.disabled, markOn ? l.focus : l.disabled);
    }
};

UIButton* DraggableButtonHandler::State::button(dragbtn::Role role, DraggableButtonHandler* handler) {
    if (buttons[role]) return buttons[role].get();
    auto b = make<UIButton>(CGRectMake(0, 0, side, side));
    const dragbtn::Look& l = dragbtn::kLooks[role];
    b->setAccessibilityIdentifier(l.id);
    setImages(*b, l.normal, l.focus);
    if (role == dragbtn::Mark) b->setTag(kMarkTag);
    std::weak_ptr<State> weak = std::static_pointer_cast<State>(shared_from_this());
    b->addTarget(
        [weak, role](UIControl& c) {
            auto s = weak.lock();
            auto* tapped = dynamic_cast<UIButton*>(&c);
            if (!s || !tapped) return;
            auto d = s->delegate.lock();
            switch (role) {
                case dragbtn::Mark: if (d) d->clickedMarkButton(*tapped); break;
                case dragbtn::CreateWb: if (d) d->clickedCreateWbButton(*tapped); break;
                case dragbtn::File: if (d) d->clickedFileButton(*tapped); break;
                case dragbtn::Picture: if (d) d->clickedPictureButton(*tapped); break;
                case dragbtn::Photo: if (d) d->clickedPhotoButton(*tapped); break;
                case dragbtn::Switch:
                    if (s->control) s->control->hideToolButtonView();
                    if (d) d->clickedSwithButton(*tapped);
                    break;
                case dragbtn::ShareScreen: if (d) d->clickedShareScreenButton(*tapped); break;
                default: break;
            }
        },
        UIControlEventTouchUpInside);
    (void)handler;
    buttons[role] = b;
    return b.get();
}

DraggableButtonHandler::DraggableButtonHandler() : m_state(make<State>()) {
    State& s = *m_state;
    const bool narrow = UIScreen::mainScreen().bounds().size.width < kNarrowScreen;
    if (narrow) {
        s.side = 36;
        s.background = "wb_toolBarBackground_5s";
        s.topCap = 3, s.firstCap = 7, s.rightCap = 12;
    } else {
        s.side = 42;
        s.background = "wb_toolBarBackground";
        s.topCap = 0, s.firstCap = 14, s.rightCap = 19;
    }
    s.face = make<UIButton>(CGRectMake(0, 0, kFaceSize, kFaceSize));
    s.face->setAccessibilityIdentifier("wbToolBtn");
    s.setImages(*s.face, "wb_toolBtn_normal", "wb_toolBtn_normal");
    std::vector<std::shared_ptr<UIButton>> list{s.face};
    auto share = dragbtn::Share();
    const std::vector<dragbtn::Role> roles = share && share->isWhiteBoard()
                                        ? std::vector<dragbtn::Role>{dragbtn::Mark, dragbtn::CreateWb, dragbtn::File, dragbtn::Picture, dragbtn::Photo, dragbtn::ShareScreen, dragbtn::Switch}
                                        : std::vector<dragbtn::Role>{dragbtn::Mark, dragbtn::Switch};
    for (dragbtn::Role r : roles) {
        s.button(r, this);
        list.push_back(s.buttons[r]);
    }
    s.control = std::make_shared<DraggableButtonWithToolBar>(list, 0, s.topCap, s.firstCap, s.rightCap, nullptr,
                                                             CGPointMake(0, 0), UIImage::imageNamed(s.background));
    s.control->setAccessibilityIdentifier("shareToolControl");
    s.control->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    s.control->setFirstBtnImage(std::vector<std::string>{"wb_toolBtn_normal", "wb_toolBtn_normal_focus",
                                                         "wb_toolBtn_selected", "wb_toolBtn_selected_focus"});
    s.refresh();
    std::weak_ptr<State> weak = m_state;
    auto notify = share ? share->shareToolNotifyName() : std::vector<int64_t>{31, 29, 30, 38};
    zm_addObserverWithPermissions(m_state, notify, [weak](const Notification&) {
        if (auto st = weak.lock()) st->refresh();
    });
}

DraggableButtonHandler::~DraggableButtonHandler() = default;

std::shared_ptr<DraggableButtonWithToolBar> DraggableButtonHandler::draggableBtn() const { return m_state->control; }
UIButton* DraggableButtonHandler::toolBtn() const { return m_state->face.get(); }
UIButton* DraggableButtonHandler::markBtn() { return m_state->button(dragbtn::Mark, this); }
UIButton* DraggableButtonHandler::createWbBtn() { return m_state->button(dragbtn::CreateWb, this); }
UIButton* DraggableButtonHandler::fileBtn() { return m_state->button(dragbtn::File, this); }
UIButton* DraggableButtonHandler::pictureBtn() { return m_state->button(dragbtn::Picture, this); }
UIButton* DraggableButtonHandler::photoBtn() { return m_state->button(dragbtn::Photo, this); }
UIButton* DraggableButtonHandler::switchBtn() { return m_state->button(dragbtn::Switch, this); }
UIButton* DraggableButtonHandler::shareScreenBtn() { return m_state->button(dragbtn::ShareScreen, this); }
long DraggableButtonHandler::draggableBtnWidth() const { return static_cast<long>(m_state->side); }
long DraggableButtonHandler::draggableBtnHeight() const { return static_cast<long>(m_state->side); }
const std::string& DraggableButtonHandler::toolBarBackgroundName() const { return m_state->background; }
std::vector<float> DraggableButtonHandler::caps() const {
    return {m_state->topCap, m_state->firstCap, m_state->rightCap};
}
bool DraggableButtonHandler::markBtnEnabledLook() const { return m_state->markOn; }

std::vector<UIButton*> DraggableButtonHandler::barButtons() const {
    std::vector<UIButton*> out{m_state->face.get()};
    if (UIView* bar = m_state->control->toolBarButtonView())
        for (const auto& v : bar->subviews())
            if (auto* b = dynamic_cast<UIButton*>(v.get())) out.push_back(b);
    return out;
}

std::pair<std::string, std::string> DraggableButtonHandler::imageNames(const UIButton* button) const {
    auto it = m_state->names.find(button);
    return it == m_state->names.end() ? std::pair<std::string, std::string>{} : it->second;
}

void DraggableButtonHandler::setDraggableBtnSuperView(const UIViewRef& view) {
    if (!view) return;
    view->addSubview(m_state->control);
    view->bringSubviewToFront(m_state->control.get());
    m_state->control->setDragInView(view);
}

void DraggableButtonHandler::setDelegate(const std::shared_ptr<DraggableButtonDelegate>& delegate) {
    m_state->delegate = delegate;
}

void DraggableButtonHandler::setDraggableBtnPosition(CGPoint p) {
    m_position = p;
    const CGRect f = m_state->control->frame();
    m_state->control->setButtonPosition(CGPointMake(p.x, p.y - f.size.height - 30));
}

void DraggableButtonHandler::setDraggableBtnMoveRange(const CGRect& r) {
    m_moveRange = r;
    m_state->control->setButtonOriginX(static_cast<int32_t>(r.origin.x));
    m_state->control->setButtonMoveRange(CGRectMake(r.origin.x, 40, r.size.width, r.size.height - 30));
}

void DraggableButtonHandler::hideToolButtonView() { m_state->control->hideToolButtonView(); }
void DraggableButtonHandler::markBtnImageSetting(bool own) { m_state->mark(own); }
void DraggableButtonHandler::setBtnsImage() { m_state->refresh(); }
void DraggableButtonHandler::isHiddenDraggableBtn(bool hidden) { m_state->control->setHidden(hidden); }

void DraggableButtonHandler::bringDraggableBtnToFront() {
    if (UIView* parent = m_state->control->superview()) parent->bringSubviewToFront(m_state->control.get());
}

bool DraggableButtonHandler::needResetPosition() const {
    const CGRect f = m_state->control->frame();
    return f.origin.x <= 0 || f.origin.y <= 0;
}

void DraggableButtonHandler::onClickedMarkBtn(UIButton& b) {
    if (auto d = m_state->delegate.lock()) d->clickedMarkButton(b);
}
void DraggableButtonHandler::onClickedCreateWbBtn(UIButton& b) {
    if (auto d = m_state->delegate.lock()) d->clickedCreateWbButton(b);
}
void DraggableButtonHandler::onClickedFileBtn(UIButton& b) {
    if (auto d = m_state->delegate.lock()) d->clickedFileButton(b);
}
void DraggableButtonHandler::onClickedPictureBtn(UIButton& b) {
    if (auto d = m_state->delegate.lock()) d->clickedPictureButton(b);
}
void DraggableButtonHandler::onClickedPhotoBtn(UIButton& b) {
    if (auto d = m_state->delegate.lock()) d->clickedPhotoButton(b);
}
void DraggableButtonHandler::onClickedSwithBtn(UIButton& b) {
    hideToolButtonView();
    if (auto d = m_state->delegate.lock()) d->clickedSwithButton(b);
}
void DraggableButtonHandler::onClickedShareScreenBtn(UIButton& b) {
    if (auto d = m_state->delegate.lock()) d->clickedShareScreenButton(b);
}
