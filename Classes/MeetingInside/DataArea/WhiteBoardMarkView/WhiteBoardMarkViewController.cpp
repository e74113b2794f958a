#include "Classes/MeetingInside/DataArea/WhiteBoardMarkView/WhiteBoardMarkViewController.h"

#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/PermissionHelpers.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"
#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/LayoutModels.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/Layer.h"
#include "platform/quartz/Path.h"
#include "platform/uikit/Constraints.h"

using namespace zmplatform;

namespace {

constexpr CGFloat kTitleHeight = 64, kBottomHeight = 110, kToolWidth = 420, kToolHeight = 64;
constexpr unsigned kFlexibleSize = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;

UIColor Rgb(int r, int g, int b) { return UIColor(r / 255.0, g / 255.0, b / 255.0, 1); }

std::string PenImage(const char* kind, unsigned tag) {
    char name[48];
    std::snprintf(name, sizeof name, "penColor_%s_%u", kind, tag - 100);
    return name;
}

bool IsColorTag(int tag) {
    return tag >= WhiteBoardMarkViewController::kFirstColorTag && tag <= WhiteBoardMarkViewController::kLastColorTag;
}

bool Landscape() {
    const auto room = MeetingRoomService::shareInstance();
    return room && room->isLandscape();
}

std::shared_ptr<UIButton> MakeButton(const std::string& id, const CGRect& frame) {
    auto button = std::make_shared<UIButton>(frame);
    button->setAccessibilityIdentifier(id);
    return button;
}

// The look of a colour button: its colour, a ring while chosen, faded while the pen is off.
void PaintColorButton(UIButton& button) {
    button.layer()->setCornerRadius(button.bounds().size.height / 2);
    button.layer()->setBorderColor(button.isSelected() ? Rgb(20, 103, 196) : Rgb(210, 212, 216));
    button.layer()->setBorderWidth(button.isSelected() ? 3 : 1);
    button.setAlpha(button.isEnabled() ? 1.0 : 0.4);
}

}  // namespace

const std::array<UIColor, 8>& WhiteBoardMarkViewController::penColors() {
    static const std::array<UIColor, 8> colors = {Rgb(30, 30, 30),  Rgb(255, 255, 255), Rgb(20, 103, 196),
                                                  Rgb(20, 172, 228), Rgb(25, 181, 62),   Rgb(245, 200, 19),
                                                  Rgb(255, 91, 11),  Rgb(239, 52, 52)};
    return colors;
}

WhiteBoardMarkViewController::WhiteBoardMarkViewController(const std::shared_ptr<DataBlockView>& block)
    : m_contentView(block) {
    setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
}

WhiteBoardMarkViewController::~WhiteBoardMarkViewController() { m_bindings.dispose(); }

std::shared_ptr<WhiteBoardMarkViewController> WhiteBoardMarkViewController::self() {
    return std::static_pointer_cast<WhiteBoardMarkViewController>(ref());
}

// ---- the two view sets ----

std::shared_ptr<UIView> WhiteBoardMarkViewController::makeSet(bool landscape) {
    const CGRect screen = UIScreen::mainScreen().bounds();
    CGFloat w = screen.size.width, h = screen.size.height;
    if (landscape && w < h) std::swap(w, h);
    if (!landscape && w > h) std::swap(w, h);
    auto root = std::make_shared<UIView>(CGRect{{0, 0}, {w, h}});
    root->setAccessibilityIdentifier(landscape ? "landscapeWBMarkView" : "verticalWBMarkView");
    root->setBackgroundColor(Rgb(240, 242, 246));
    root->setAutoresizingMask(kFlexibleSize);
    std::weak_ptr<WhiteBoardMarkViewController> weak = self();

    auto container = std::make_shared<UIView>(landscape ? CGRect{{0, 0}, {w, h}}
                                                        : CGRect{{0, kTitleHeight}, {w, h - kTitleHeight - kBottomHeight}});
    container->setAccessibilityIdentifier("markContainerView");
    container->setAutoresizingMask(kFlexibleSize);
    container->setClipsToBounds(true);
    root->addSubview(container);

    // The tool area: pen and eraser, then the eight colours.
    auto tools = std::make_shared<UIView>(landscape ? CGRect{{(w - kToolWidth) / 2, h - kToolHeight}, {kToolWidth, kToolHeight}}
                                                    : CGRect{{0, h - kBottomHeight}, {w, kBottomHeight}});
    tools->setBackgroundColor(UIColor::whiteColor());
    tools->setAutoresizingMask(landscape ? (UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                            UIViewAutoresizingFlexibleTopMargin)
                                         : (UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin));
    root->addSubview(tools);
    const CGFloat toolsW = tools->bounds().size.width;
    const CGFloat rowY = landscape ? 10 : 12;
    auto pen = MakeButton("penBtn", landscape ? CGRect{{12, rowY}, {44, 44}} : CGRect{{toolsW / 2 - 56, rowY}, {44, 44}});
    auto eraser = MakeButton("eraserBtn", landscape ? CGRect{{64, rowY}, {44, 44}} : CGRect{{toolsW / 2 + 12, rowY}, {44, 44}});
    eraser->setImage(UIImage::imageNamed("eraser_normal"), UIControlState::Normal);
    eraser->setImage(UIImage::imageNamed("eraser_selected"), UIControlState::Selected);
    pen->addTarget([weak](UIControl& c) {
        if (auto s = weak.lock()) s->onPenButtonTap(static_cast<UIButton&>(c));
    }, UIControlEventTouchUpInside);
    eraser->addTarget([weak](UIControl& c) {
        if (auto s = weak.lock()) s->onEraserBtnTap(static_cast<UIButton&>(c));
    }, UIControlEventTouchUpInside);
    tools->addSubview(pen);
    tools->addSubview(eraser);
    const CGFloat size = 28, gap = landscape ? 9 : 12;
    const CGFloat startX = landscape ? 124 : (toolsW - (8 * size + 7 * gap)) / 2;
    const CGFloat colorY = landscape ? rowY + 8 : rowY + 56;
    for (int i = 0; i < 8; ++i) {
        const int tag = kFirstColorTag + i;
        auto color = MakeButton("colorBtn" + std::to_string(tag), CGRect{{startX + i * (size + gap), colorY}, {size, size}});
        color->setTag(tag);
        color->setBackgroundColor(penColors()[size_t(i)]);
        color->addTarget([weak](UIControl& c) {
            if (auto s = weak.lock()) s->onColorBtnTap(static_cast<UIButton&>(c));
        }, UIControlEventTouchUpInside);
        if (!landscape) color->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        tools->addSubview(color);
    }
    if (!landscape) {
        pen->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
        eraser->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    }

    auto done = MakeButton("doneBtn", landscape ? CGRect{{w - 80, 16}, {64, 36}} : CGRect{{w - 70, 20}, {60, 44}});
    done->setTitleColor(landscape ? UIColor::whiteColor() : Rgb(20, 103, 196));
    done->addTarget([weak](UIControl&) {
        if (auto s = weak.lock()) s->onDoneButtonTap();
    }, UIControlEventTouchUpInside);
    done->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);

    if (landscape) {
        done->setBackgroundColor(Rgb(20, 103, 196));
        root->addSubview(done);
        m_landscapeWBMarkView = root;
        m_landscapeContainView = container;
        m_landscapePenBtn = pen;
        m_landscapeEraserBtn = eraser;
        m_landscapeDoneBtn = done;
        m_landscapeToolView = tools;
    } else {
        auto title = std::make_shared<UIView>(CGRect{{0, 0}, {w, kTitleHeight}});
        title->setBackgroundColor(UIColor::whiteColor());
        title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto label = std::make_shared<UILabel>(CGRect{{80, 20}, {w - 160, 44}});
        label->setAccessibilityIdentifier("titleLabel");
        label->setTextAlignment(NSTextAlignment::Center);
        label->setFont(UIFont::boldSystemFontOfSize(17));
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        title->addSubview(label);
        title->addSubview(done);
        root->addSubview(title);
        m_verticalWBMarkView = root;
        m_verticalContainView = container;
        m_verticalPenBtn = pen;
        m_verticalEraserBtn = eraser;
        m_doneBtn = done;
        m_titleView = title;
        m_titleLabel = label;
        m_verticalBottomView = tools;
    }
    return root;
}

void WhiteBoardMarkViewController::loadView() {
    auto root = make<UIView>(UIScreen::mainScreen().bounds());
    root->setBackgroundColor(UIColor::blackColor());
    setView(root);
    makeSet(false);
    makeSet(true);
    m_penBtn = m_verticalPenBtn;
    m_eraserBtn = m_verticalEraserBtn;
    m_markContainerView = m_verticalContainView.get();
}

UIButton* WhiteBoardMarkViewController::colorButton(UIView* root, int tag) const {
    return root ? dynamic_cast<UIButton*>(root->viewWithTag(tag)) : nullptr;
}

// ---- opening ----

void WhiteBoardMarkViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    m_titleLabel->setText(ZMCommonString::getCommonStringByKey("Mark"));
    m_doneBtn->setTitle(ZMCommonString::getCommonStringByKey("done"), UIControlState::Normal);
    m_landscapeDoneBtn->setTitle(ZMCommonString::getCommonStringByKey("done"), UIControlState::Normal);
    m_landscapeDoneBtn->layer()->setCornerRadius(10);
    m_landscapeWBMarkView->bringSubviewToFront(m_landscapeDoneBtn.get());

    m_selectedColorTag = kFirstColorTag;
    initPenAndEraserBtn();

    m_landscapeToolView->layer()->setCornerRadius(10);
    m_landscapeToolView->layer()->setMaskedCorners(kCGRectMinXMinYCorner | kCGRectMaxXMinYCorner);

    if (GlobalMethods::isiPhoneX()) {
        CGRect c = m_verticalContainView->frame();
        c.size.height -= 10;
        m_verticalContainView->setFrame(c);
        CGRect b = m_verticalBottomView->frame();
        b.origin.y -= 10;
        b.size.height += 10;
        m_verticalBottomView->setFrame(b);
    }

    std::weak_ptr<WhiteBoardMarkViewController> weak = self();
    if (const auto room = MeetingRoomService::shareInstance())
        m_bindings.add(room->isLandscapeSignal().distinctUntilChanged().subscribe([weak](const bool&) {
            if (auto s = weak.lock()) s->screenOrientationChange();
        }));
    bindCloseTriggers();

    DataAreaService::instance()->isInMaringVc.set(true);
    defaultSelectPen();
    screenOrientationChange();

    const auto helper = RolePermissionManager::shared().shareHelper();
    if (helper)
        zm_addObserverWithPermissions(self(), helper->shareMarkWhiteBoardNotifyName(), [weak](const Notification&) {
            if (auto s = weak.lock()) s->onDoneButtonTap();
        });
}

void WhiteBoardMarkViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (!GlobalMethods::isiPhoneX()) return;
    const CGFloat width = UIScreen::mainScreen().bounds().size.width;
    m_titleView->setFrame(CGRect{{0, 0}, {width, 88}});
    const CGRect c = m_verticalContainView->frame();
    m_verticalContainView->setFrame(CGRect{{0, 88}, {width, c.size.height - (88 - c.origin.y)}});
    CGRect l = m_titleLabel->frame();
    l.origin.y = 80 - l.size.height;
    m_titleLabel->setFrame(l);
}

void WhiteBoardMarkViewController::initPenAndEraserBtn() {
    DataAreaService::instance()->currentPenColor = penColors()[0];
    setPenImage(false);
}

void WhiteBoardMarkViewController::setPenImage(bool selected) {
    if (selected) {
        m_penSelectedImage = PenImage("selected", m_selectedColorTag);
        m_penBtn->setImage(UIImage::imageNamed(m_penSelectedImage), UIControlState::Selected);
    } else {
        m_penNormalImage = PenImage("normal", m_selectedColorTag);
        m_penBtn->setImage(UIImage::imageNamed(m_penNormalImage), UIControlState::Normal);
    }
}

void WhiteBoardMarkViewController::setColorButtonsEnabled(bool on) {
    for (int tag = kFirstColorTag; tag <= kLastColorTag; ++tag)
        if (UIButton* b = colorButton(m_currentRoot, tag)) {
            b->setEnabled(on);
            PaintColorButton(*b);
        }
}

void WhiteBoardMarkViewController::defaultSelectPen() {
    m_eraserBtn->setSelected(false);
    if (m_penBtn->isSelected())
        DataAreaService::instance()->markTool = 1;
    else
        onPenButtonTap(*m_penBtn);
}

bool WhiteBoardMarkViewController::isMarking() const { return m_penBtn && m_penBtn->isSelected(); }

// ---- orientation ----

void WhiteBoardMarkViewController::screenOrientationChange() {
    const bool pen = m_penBtn->isSelected(), eraser = m_eraserBtn->isSelected();
    m_verticalPenBtn->setSelected(pen);
    m_landscapePenBtn->setSelected(pen);
    m_verticalEraserBtn->setSelected(eraser);
    m_landscapeEraserBtn->setSelected(eraser);

    const bool landscape = Landscape();
    UIView* next = landscape ? m_landscapeWBMarkView.get() : m_verticalWBMarkView.get();
    if (next != m_currentRoot) {
        if (m_currentRoot) m_currentRoot->removeFromSuperview();
        const auto& set = landscape ? m_landscapeWBMarkView : m_verticalWBMarkView;
        set->setFrame(view()->bounds());
        view()->addSubview(set);
        m_currentRoot = next;
    }
    m_markContainerView = landscape ? m_landscapeContainView.get() : m_verticalContainView.get();
    m_penBtn = landscape ? m_landscapePenBtn : m_verticalPenBtn;
    m_eraserBtn = landscape ? m_landscapeEraserBtn : m_verticalEraserBtn;

    if (auto block = m_contentView.lock()) {
        block->removeFromSuperview();
        block->setFrame(m_markContainerView->frame());
        m_markContainerView->addSubview(block);
        UIView* container = m_markContainerView;
        block->remakeConstraints([container](ConstraintMaker& make) {
            make.center().equalTo(container);
            make.size().equalTo(container);
        });
    }
    initPenButtonImage();
}

void WhiteBoardMarkViewController::initPenButtonImage() {
    if (m_penBtn->isSelected()) {
        setPenImage(true);
        DataAreaService::instance()->currentPenColor = penColors()[m_selectedColorTag - kFirstColorTag];
        setColorButtonsEnabled(true);
        for (int tag = kFirstColorTag; tag <= kLastColorTag; ++tag)
            if (UIButton* b = colorButton(m_currentRoot, tag)) {
                b->setSelected(unsigned(tag) == m_selectedColorTag);
                PaintColorButton(*b);
            }
    } else {
        setPenImage(false);
        setColorButtonsEnabled(false);
    }
}

// ---- pen, eraser, colour ----

void WhiteBoardMarkViewController::onPenButtonTap(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    if (sender.isSelected()) {
        setPenImage(true);
        m_penBtn->layer()->setOpacity(1.0);
        setColorButtonsEnabled(true);
        if (UIButton* b = colorButton(m_currentRoot, int(m_selectedColorTag))) {
            b->setSelected(true);
            PaintColorButton(*b);
        }
    } else {
        setPenImage(false);
        m_penBtn->layer()->setOpacity(0.5);
        setColorButtonsEnabled(false);
    }
    DataAreaService::instance()->markTool = sender.isSelected() ? 1 : 0;
    m_eraserBtn->setSelected(false);
}

void WhiteBoardMarkViewController::onEraserBtnTap(UIButton& sender) {
    sender.setSelected(!sender.isSelected());
    DataAreaService::instance()->markTool = sender.isSelected() ? 2 : 0;
    if (m_penBtn->isSelected()) {
        m_penBtn->setSelected(false);
        setPenImage(false);
        m_penBtn->layer()->setOpacity(0.5);
        setColorButtonsEnabled(false);
    }
}

void WhiteBoardMarkViewController::onColorBtnTap(UIButton& sender) {
    const int tag = sender.tag();
    if (!IsColorTag(tag)) {
        ZMLogWarn("a colour button with tag %d was ignored", tag);
        return;
    }
    if (unsigned(tag) == m_selectedColorTag) return;
    for (UIView* root : {static_cast<UIView*>(m_verticalWBMarkView.get()), static_cast<UIView*>(m_landscapeWBMarkView.get())})
        if (UIButton* b = colorButton(root, int(m_selectedColorTag))) {
            b->setSelected(false);
            PaintColorButton(*b);
        }
    sender.setSelected(true);
    PaintColorButton(sender);
    m_selectedColorTag = unsigned(tag);
    DataAreaService::instance()->currentPenColor = penColors()[size_t(tag - kFirstColorTag)];
    setPenImage(true);
}

// ---- closing ----

void WhiteBoardMarkViewController::onDoneButtonTap() {
    if (m_closed) return;
    m_closed = true;
    m_bindings.dispose();
    const auto service = DataAreaService::instance();
    service->isInMaringVc.set(false);
    service->markTool = 0;
    dismissViewController(true);
}

void WhiteBoardMarkViewController::closeForRoomEvent() {
    if (m_closed) return;
    if (auto block = m_contentView.lock())
        if (auto* board = dynamic_cast<WBUIView*>(block->contentView())) board->setNeedsRemoveCurrentDraw();
    onDoneButtonTap();
}

void WhiteBoardMarkViewController::bindCloseTriggers() {
    std::weak_ptr<WhiteBoardMarkViewController> weak = self();
    auto close = [weak] {
        if (auto s = weak.lock()) s->closeForRoomEvent();
    };
    if (const auto room = MeetingRoomService::shareInstance())
        if (const auto layout = room->layoutModel()) {
            // The values held at opening do not close the bar: only later changes do.
            m_bindings.add(layout->dataActiveBlockObj.signal().skip(1).subscribe(
                [close](const std::shared_ptr<DataBlockObj>&) { close(); }));
            m_bindings.add(layout->mainViewLayout.signal().skip(1).subscribe([close](const int64_t&) { close(); }));
        }
    auto& hub = meetingInsideManager::instance();
    m_bindings.add(hub.signalUserDataState.signal().subscribe([close](const std::shared_ptr<insideOnUserDataState>& e) {
        if (!e) return;
        const auto local = UsersService::shareInstance().localUser();
        const auto info = local ? local->userInfo() : nullptr;
        if (info && e->dwStateUserID >= 0 && uint64_t(e->dwStateUserID) == info->dwUserID) close();
    }));
    m_bindings.add(hub.signalUserWBMarkState.signal().subscribe([close](const std::shared_ptr<insideOnUserWBMarkState>& e) {
        if (!e || e->bWBMarkState != 0) return;
        const auto users = ConfDataContainerAdaptor::getInstance().userMgr();
        const uint64_t local = users ? users->getLocalUserID() : 0;
        if (local != 0 && e->dwStateUserID >= 0 && uint64_t(e->dwStateUserID) == local) close();
    }));
}
