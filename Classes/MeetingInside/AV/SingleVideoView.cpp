#include "Classes/MeetingInside/AV/SingleVideoView.h"

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/records/AppShell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/quartz/TextMeasurer.h"
#include "platform/uikit/Gestures.h"
#include "platform/video/PlatformInfo.h"

using namespace zmplatform;

namespace {

bool OnPad() { return PlatformInfo::shared().idiom() == DeviceIdiom::Pad; }

// Brings a subview to the front only when it is not there already: a change of order asks for
// layout, and layout sets the name bar again.
void Raise(UIView& parent, const UIView* child) {
    const auto& subviews = parent.subviews();
    if (!child || (!subviews.empty() && subviews.back().get() == child)) return;
    parent.bringSubviewToFront(child);
}

void SetFrameIfChanged(UIView& view, const CGRect& frame) {
    const CGRect now = view.frame();
    if (now.origin.x == frame.origin.x && now.origin.y == frame.origin.y && now.size.width == frame.size.width &&
        now.size.height == frame.size.height)
        return;
    view.setFrame(frame);
}

}  // namespace

std::shared_ptr<SingleVideoView> SingleVideoView::make(const CGRect& frame) {
    std::shared_ptr<SingleVideoView> view(new SingleVideoView());
    view->setFrame(frame);
    view->build();
    view->bindViewModel();
    return view;
}

SingleVideoView::SingleVideoView() : m_viewModel(SingleVideoViewModel::make()) {}

SingleVideoView::~SingleVideoView() {
    m_bindings.dispose();
    m_userInfoWatch.dispose();
}

void SingleVideoView::build() {
    setAccessibilityIdentifier("SingleVideoView");
    setBackgroundColor(UIColor::blackColor());
    auto mask = std::make_shared<UIView>(bounds());
    mask->setAccessibilityIdentifier("maskLayer");
    mask->setBackgroundColor(UIColor::colorWithWhite(0, 0.5));
    mask->setHidden(true);
    addSubview(mask);
    m_maskLayer = mask;

    m_topView = std::make_shared<UIView>();
    m_topView->setAccessibilityIdentifier("topView");
    m_topView->setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    m_userNameLabel = std::make_shared<UILabel>();
    m_userNameLabel->setAccessibilityIdentifier("userNameLabel");
    m_userNameLabel->setTextColor(UIColor::whiteColor());
    m_topView->addSubview(m_userNameLabel);
    addSubview(m_topView);

    m_loadingView = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::White);
    m_loadingView->setAccessibilityIdentifier("loadingView");
    m_loadingView->setHidden(true);
    addSubview(m_loadingView);
}

void SingleVideoView::bindViewModel() {
    std::weak_ptr<SingleVideoView> weak = std::static_pointer_cast<SingleVideoView>(shared_from_this());
    auto doubleTap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock(); self && self->m_viewModel) self->m_viewModel->doubleTapGestureSignal.sendNext(true);
    });
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->setNumberOfTouchesRequired(1);
    auto singleTap = std::make_shared<UITapGestureRecognizer>([weak](UIGestureRecognizer&) {
        if (auto self = weak.lock(); self && self->m_viewModel) self->m_viewModel->singleTapGesture();
    });
    singleTap->requireGestureRecognizerToFail(doubleTap);
    addGestureRecognizer(doubleTap);
    addGestureRecognizer(singleTap);

    m_bindings.add(m_viewModel->startLoadingSignal.signal().subscribe([weak](const bool&) {
        if (auto self = weak.lock()) self->startLoadingView(false);
    }));
    m_bindings.add(m_viewModel->stopLoadingSignal.signal().subscribe([weak](const bool&) {
        if (auto self = weak.lock()) self->stopLoadingView();
    }));
    m_bindings.add(m_viewModel->user.signal().subscribe([weak](const std::shared_ptr<BaseUser>& user) {
        if (auto self = weak.lock()) self->watchUser(user);
    }));
}

void SingleVideoView::watchUser(const std::shared_ptr<BaseUser>& user) {
    m_userInfoWatch.dispose();
    m_userInfoWatch = rx::Disposable();
    if (!user) {
        if (auto mask = maskLayer()) mask->setHidden(true);
        m_loadingView->stopAnimating();
        m_loadingView->setHidden(true);
        m_userNameLabel->setText("");
        setUserNameViewFrame();
        return;
    }
    bringSubviewToFront(m_topView.get());
    std::weak_ptr<SingleVideoView> weak = std::static_pointer_cast<SingleVideoView>(shared_from_this());
    m_userInfoWatch = user->userInfoSignal().subscribe([weak](const std::shared_ptr<RoomUserInfoObj>& info) {
        auto self = weak.lock();
        if (!self) return;
        self->m_userNameLabel->setText(info ? info->strNickName : std::string());
        self->setUserNameViewFrame();
    });
}

void SingleVideoView::showView() {
    if (!AppDelegateFlags::shared()->isAppActived) return;
    if (m_viewModel->userID() != 0) {
        if (m_viewModel->isLocalUser()) {
            m_loadingView->setNeedsLayout();
        } else if (m_viewModel->videoDidReceive()) {
            m_viewModel->pauseReceiveVideo(false);
        } else {
            m_viewModel->startReceiveVideo(this);
        }
    }
    bringSubviewToFront(m_topView.get());
}

void SingleVideoView::hideView(bool stop) {
    if (m_viewModel->userID() == 0 || !m_viewModel->videoDidReceive()) return;
    if (!stop) {
        m_viewModel->pauseReceiveVideo(true);
        startLoadingView(true);
        return;
    }
    m_viewModel->stopReceiveVideo();
    m_viewModel->user.set(nullptr);
}

void SingleVideoView::startLoadingView(bool dim) {
    auto mask = maskLayer();
    if (mask) {
        mask->setHidden(!dim);
        bringSubviewToFront(mask.get());
    }
    bringSubviewToFront(m_topView.get());
    bringSubviewToFront(m_loadingView.get());
    m_loadingView->setHidden(false);
    m_loadingView->startAnimating();
}

void SingleVideoView::stopLoadingView() {
    m_loadingView->stopAnimating();
    if (auto mask = maskLayer()) mask->setHidden(true);
    m_loadingView->setHidden(true);
}

CGFloat SingleVideoView::calculateUserNameLabelWidthWithFont(CGFloat fontSize) const {
    return TextMeasurer::shared()
        ->sizeOf(m_userNameLabel->text(), UIFont::systemFontOfSize(fontSize), CGSize{bounds().size.width, kUnlimited})
        .width;
}

void SingleVideoView::setUserNameViewFrame() {
    if (m_userNameLabel->text().empty()) {
        SetFrameIfChanged(*m_topView, CGRectZero);
        SetFrameIfChanged(*m_userNameLabel, CGRectZero);
        return;
    }
    const bool big = m_viewModel->isLargeView.get() || m_viewModel->isFull;
    const CGFloat scale = OnPad() ? 1.5 : 1;
    const CGFloat fontSize = (big ? 15 : 11) * scale;
    const CGFloat textWidth = calculateUserNameLabelWidthWithFont(fontSize);
    const CGFloat l = big ? 6 : 5;
    const CGFloat m = big ? 5 : 2;
    const CGFloat h = (big ? 24 : 15) * scale;
    const CGFloat tileWidth = bounds().size.width;
    CGFloat w = textWidth;
    if (2 * m + 2 * l + textWidth > tileWidth) w = tileWidth - 2 * m - 2 * l;
    if (w < 0) w = 0;
    CGFloat t = 0;
    if (big && GlobalMethods::isiPhoneX()) {
        auto room = MeetingRoomService::current();
        if (!room || !room->isLandscape()) t = 24;
    }
    m_userNameLabel->setFont(UIFont::systemFontOfSize(fontSize));
    SetFrameIfChanged(*m_topView, CGRect{{m, m + t}, {2 * l + w, h}});
    SetFrameIfChanged(*m_userNameLabel, CGRect{{l, 0}, {w, h}});
    Raise(*this, m_topView.get());
}

void SingleVideoView::layoutSubviews() {
    UIView::layoutSubviews();
    if (auto mask = maskLayer()) SetFrameIfChanged(*mask, bounds());
    const CGRect b = bounds();
    SetFrameIfChanged(*m_loadingView, CGRect{{b.size.width / 2 - 10, b.size.height / 2 - 10}, {20, 20}});
    std::weak_ptr<SingleVideoView> weak = std::static_pointer_cast<SingleVideoView>(shared_from_this());
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->m_viewModel->setVideoDisplayModel();
        self->setUserNameViewFrame();
    });
}
