#include "Classes/MeetingInside/AV/CustomScrollView.h"

#include <cmath>

#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

constexpr const char* kStatusBarOrientationChanged = "UIApplicationDidChangeStatusBarOrientationNotification";

}  // namespace

std::shared_ptr<CustomScrollView> CustomScrollView::make(const CGRect& frame) {
    std::shared_ptr<CustomScrollView> strip(new CustomScrollView());
    strip->setFrame(frame);
    strip->initialization();
    return strip;
}

CustomScrollView::~CustomScrollView() { m_orientationObserver.reset(); }

void CustomScrollView::initialization() {
    scrollIndex = 0;
    scrollCount = 3;
    isLandscape = false;
    std::weak_ptr<CustomScrollView> weak = std::static_pointer_cast<CustomScrollView>(shared_from_this());
    m_orientationObserver = NotificationCenter::defaultCenter().addObserver(
        kStatusBarOrientationChanged, nullptr, DispatchQueue::main(), [weak](const Notification&) {
            DispatchQueue::main().after(300, [weak] {
                if (auto self = weak.lock()) self->centerCurrentView(true);
            });
        });
    setupSubviews();
}

void CustomScrollView::setupSubviews() {
    m_scrollView = std::make_shared<UIScrollView>(bounds());
    m_scrollView->setAccessibilityIdentifier("scrollView");
    m_scrollView->setBounces(false);
    m_scrollView->setDelegate(std::static_pointer_cast<CustomScrollView>(shared_from_this()));
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_scrollView);
}

double CustomScrollView::screenSide() const {
    const CGRect screen = UIScreen::mainScreen().bounds();
    return isLandscape ? screen.size.height : screen.size.width;
}

double CustomScrollView::tileStep() const { return (screenSide() - 20) / 3 + 5; }

void CustomScrollView::setSubViewsFrame() {
    const double s = screenSide() - 20;
    const double u = tileStep();
    for (size_t i = 0; i < videoSubviews.size(); ++i) {
        const auto& tile = videoSubviews[i].view;
        if (!tile) continue;
        if (!isLandscape)
            tile->setFrame(CGRect{{u * double(i) + 5, 5}, {s / 3, s / 4}});
        else
            tile->setFrame(CGRect{{5, u * double(i) + 5}, {s * 4 / 9, s / 3}});
    }
}

void CustomScrollView::scrollViewContentSize() {
    const double s = screenSide() - 20;
    const double n = double(videoSubviews.size());
    const double along = tileStep() * n + 5;
    m_scrollView->setContentSize(isLandscape ? CGSize{s * 4 / 9, along} : CGSize{along, s / 4});
}

void CustomScrollView::arrangeScrollView() {
    const auto old = m_scrollView->subviews();
    for (const auto& v : old) v->removeFromSuperview();
    for (const auto& tile : videoSubviews)
        if (tile.view) m_scrollView->addSubview(tile.view);
    setSubViewsFrame();
    scrollViewContentSize();
    displayScrollerView(false);
    centerCurrentView(false);
}

int64_t CustomScrollView::scrollTotalIndex(int64_t total, int64_t first) const {
    int64_t result = first + scrollCount > total ? total - scrollCount : first;
    return result < 0 ? 0 : result;
}

void CustomScrollView::displayScrollerView(bool stop) {
    scrollIndex = scrollTotalIndex(int64_t(videoSubviews.size()), scrollIndex);
    for (size_t i = 0; i < videoSubviews.size(); ++i) {
        SingleViewProtocol* tile = videoSubviews[i].protocol;
        if (!tile) continue;
        const int64_t index = int64_t(i);
        if (index >= scrollIndex && index < scrollIndex + scrollCount)
            tile->showView();
        else
            tile->hideView(stop);
    }
}

void CustomScrollView::centerCurrentView(bool recompute) {
    const double u = tileStep();
    if (u == 0) return;
    if (recompute) {
        const CGPoint offset = m_scrollView->contentOffset();
        const CGSize content = m_scrollView->contentSize();
        const double along = isLandscape ? offset.y : offset.x;
        const double length = isLandscape ? content.height : content.width;
        const int64_t first = int64_t(std::trunc(std::trunc(along + u / 2) / u));
        const int64_t total = int64_t(std::trunc(length / u));
        scrollIndex = scrollTotalIndex(total, first);
    }
    const double to = std::trunc(u * double(scrollIndex));
    m_scrollView->setContentOffset(isLandscape ? CGPoint{0, to} : CGPoint{to, 0}, true);
    m_scrollView->layoutIfNeeded();
}

void CustomScrollView::scrollViewDidEndDecelerating(UIScrollView&) {
    centerCurrentView(true);
    displayScrollerView(false);
}

void CustomScrollView::scrollViewDidEndDragging(UIScrollView&, bool decelerate) {
    if (decelerate) return;
    centerCurrentView(true);
    displayScrollerView(false);
}
