#include "Classes/MeetingInside/ContactCall/ZMContactCallView.h"

#include <algorithm>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/ContactCall/ZMContactCallViewModel.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;
using zmext::zm_rgbByHexString;
using Unit = rx::Unit;

namespace {

std::string ViewText(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

std::shared_ptr<UILabel> Label(CGFloat size, const UIColor& color) {
    auto label = make<UILabel>();
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(NSTextAlignment::Center);
    return label;
}

}  // namespace

// ---- ZMContactCallCustumButton ----

ZMContactCallCustumButton::ZMContactCallCustumButton(const CGRect& frame) : UIButton(frame) { setupUI(); }

void ZMContactCallCustumButton::setupUI() { titleLabel()->setTextAlignment(NSTextAlignment::Center); }

void ZMContactCallCustumButton::layoutSubviews() {
    // The button's own placement (image beside the title) is replaced, not run first: running
    // both would move the image and title back and forth at every layout pass.
    UIControl::layoutSubviews();
    const CGFloat w = bounds().size.width;
    const CGFloat h = bounds().size.height;
    if (m_imageTitleSpace < 1) m_imageTitleSpace = 0;
    imageView()->setFrame(CGRectMake(0, 0, w, w));
    const CGFloat space = static_cast<CGFloat>(m_imageTitleSpace);
    titleLabel()->setFrame(CGRectMake(0, w + space, w, std::max<CGFloat>(0, h - w)));
}

// ---- ZMContactCallView ----

std::shared_ptr<ZMContactCallView> ZMContactCallView::showContactCallViewWithViewModel(
    const std::shared_ptr<ZMContactCallViewModel>& viewModel) {
    auto view = make<ZMContactCallView>(UIScreen::mainScreen().bounds(), viewModel);
    view->setupSubviews();
    view->bindViewModel();
    if (UIWindow* window = ZMAppHUD::mainWindow()) {
        window->addSubview(view);
        window->bringSubviewToFront(view.get());
    }
    if (viewModel) viewModel->shakeSoundPlay();
    return view;
}

ZMContactCallView::ZMContactCallView(const CGRect& frame, std::shared_ptr<ZMContactCallViewModel> viewModel)
    : UIView(frame), m_viewModel(std::move(viewModel)) {
    setAccessibilityIdentifier("contactCallView");
    setBackgroundColor(zm_rgbByHexString("44526B"));
}

ZMContactCallView::~ZMContactCallView() { m_bindings.dispose(); }

bool ZMContactCallView::OutgoingToSeveral() const {
    return m_viewModel && m_viewModel->contactCallType() == ZMContactCallViewModel::kOutgoing &&
           m_viewModel->contactCallObj() == ZMContactCallViewModel::kSeveralInvitees;
}

void ZMContactCallView::setupSubviews() {
    if (m_built || !m_viewModel) return;
    m_built = true;
    const int64_t type = m_viewModel->contactCallType();
    const int64_t obj = m_viewModel->contactCallObj();
    const bool outgoing = type == ZMContactCallViewModel::kOutgoing;
    const bool incoming = type == ZMContactCallViewModel::kIncoming;

    m_header = make<UIImageView>();
    m_header->setAccessibilityIdentifier("contactCallHeaderImagview");
    if (incoming || (outgoing && obj == ZMContactCallViewModel::kOneCounterpart))
        m_header->setImage(UIImage::imageNamed("call_user"));
    else if (outgoing && obj == ZMContactCallViewModel::kSeveralInvitees)
        m_header->setImage(UIImage::imageNamed("call_group_user"));
    addSubview(m_header);

    m_name = Label(20, UIColor::whiteColor());
    m_name->setAccessibilityIdentifier("contactCallObjLabel");
    m_name->setText(OutgoingToSeveral() ? m_viewModel->callGroupName() : m_viewModel->callName());
    addSubview(m_name);

    if (OutgoingToSeveral()) {
        m_many = Label(17, UIColor::whiteColor());
        m_many->setAccessibilityIdentifier("manyPeoplesCalledNameLabel");
        m_many->setNumberOfLines(2);
        m_many->setLineBreakMode(NSLineBreakMode::TruncatingTail);
        m_many->setText(m_viewModel->callManyPeoplesName());
        addSubview(m_many);
    }

    m_tip = Label(17, zm_rgbByHexString("939fb5"));
    m_tip->setAccessibilityIdentifier("contactCallTipLabel");
    m_tip->setNumberOfLines(4);
    m_tip->setLineBreakMode(NSLineBreakMode::WordWrapping);
    if (outgoing) m_tip->setText(ViewText("waitingForTheOtherPartyToAcceptTheInvitation"));
    else if (incoming) m_tip->setText(ViewText("inviteYouToJoinTheMeeting"));
    addSubview(m_tip);

    auto button = [this](const char* id, const char* image, const char* pressed, const char* title) {
        auto b = make<ZMContactCallCustumButton>(CGRectMake(0, 0, kButtonWidth, kButtonHeight));
        b->setAccessibilityIdentifier(id);
        b->setImage(UIImage::imageNamed(image), UIControlState::Normal);
        b->setImage(UIImage::imageNamed(pressed), UIControlState::Highlighted);
        b->setTitle(ViewText(title), UIControlState::Normal);
        b->setTitleColor(UIColor::whiteColor(), UIControlState::Normal);
        b->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        addSubview(b);
        return b;
    };
    if (outgoing) {
        m_cancel = button("contactCallCancelButton", "callbtn_refuse", "callbtn_refuse_press", "cancelCall");
    } else {
        m_reject = button("contactCallRejectButton", "callbtn_refuse", "callbtn_refuse_press", "refuse");
        m_accept = button("contactCallAcceptButton", "callbtn_answer", "callbtn_answer_pressed", "answer");
    }
    setNeedsLayout();
}

void ZMContactCallView::bindViewModel() {
    if (!m_viewModel) return;
    std::weak_ptr<ZMContactCallView> weak = std::static_pointer_cast<ZMContactCallView>(shared_from_this());
    if (!OutgoingToSeveral()) {
        m_bindings.add(m_viewModel->callNameSignal().subscribe([weak](const std::string& name) {
            auto self = weak.lock();
            if (!self || !self->m_name) return;
            self->m_name->setText(name);
            self->setNeedsLayout();
        }));
    }
    auto bind = [weak](const std::shared_ptr<ZMContactCallCustumButton>& b,
                       std::shared_ptr<ZMContactCallViewModel::UnitCommand> (*command)(ZMContactCallViewModel&)) {
        if (!b) return;
        b->addTarget(
            [weak, command](UIControl&) {
                auto self = weak.lock();
                if (!self || !self->m_viewModel) return;
                // The view model (and this view) stay while the command runs.
                std::shared_ptr<ZMContactCallViewModel> vm = self->m_viewModel;
                if (auto c = command(*vm)) c->execute(Unit());
            },
            UIControlEventTouchUpInside);
    };
    bind(m_cancel, [](ZMContactCallViewModel& vm) { return vm.cancelCommand(); });
    bind(m_reject, [](ZMContactCallViewModel& vm) { return vm.rejectCallCommand(); });
    bind(m_accept, [](ZMContactCallViewModel& vm) { return vm.acceptCallCommand(); });
}

void ZMContactCallView::layoutSubviews() {
    UIView::layoutSubviews();
    if (!m_built) return;
    const CGRect b = bounds();
    const CGFloat width = b.size.width;
    const CGFloat centerX = width / 2;
    m_header->setFrame(CGRectMake(centerX - kPictureSize / 2, kPictureTop, kPictureSize, kPictureSize));
    const CGFloat textWidth = std::max<CGFloat>(0, width - 2 * kSideInset);
    auto place = [&](UILabel& label, CGFloat top) {
        const CGSize size = label.sizeThatFits(CGSizeMake(textWidth, 10000));
        label.setFrame(CGRectMake(kSideInset, top, textWidth, label.text().empty() ? 0 : size.height));
        return top + label.frame().size.height;
    };
    const bool plainList = OutgoingToSeveral() && m_viewModel->callGroupName().empty();
    CGFloat y = place(*m_name, kPictureTop + kPictureSize + (plainList ? 0 : 20));
    if (m_many) y = place(*m_many, y + (m_viewModel->callGroupName().empty() ? 20 : 10));
    place(*m_tip, y + 10);
    const CGFloat buttonY = b.size.height - kButtonBottom - kButtonHeight;
    if (m_cancel) m_cancel->setFrame(CGRectMake(centerX - kButtonWidth / 2, buttonY, kButtonWidth, kButtonHeight));
    if (m_reject)
        m_reject->setFrame(CGRectMake(centerX - width / 4 - kButtonWidth / 2, buttonY, kButtonWidth, kButtonHeight));
    if (m_accept)
        m_accept->setFrame(CGRectMake(centerX + width / 4 - kButtonWidth / 2, buttonY, kButtonWidth, kButtonHeight));
}
