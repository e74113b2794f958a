#include "platform/refresh/Refresh.h"

#include <algorithm>

#include "platform/MainLoop.h"

#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIKitBase.h"
#include "platform/uikit/UIView.h"

namespace zmplatform {

namespace {

constexpr CGFloat kLabelFontSize = 14;

template <class T>
std::shared_ptr<T> FindControl(const UIScrollView& scroll) {
    for (const auto& v : scroll.subviews())
        if (auto c = std::dynamic_pointer_cast<T>(v)) return c;
    return nullptr;
}

}  // namespace

// ---- RefreshComponent ----

RefreshComponent::RefreshComponent() {
    m_stateLabel = make<UILabel>();
    m_stateLabel->setAccessibilityIdentifier("refreshStateLabel");
    m_stateLabel->setTextAlignment(NSTextAlignment::Center);
    m_stateLabel->setFont(UIFont::boldSystemFontOfSize(kLabelFontSize));
    m_stateLabel->setTextColor(UIColor::colorWithRGB24(0x5A5A5A));
    addSubview(m_stateLabel);
}

RefreshComponent::~RefreshComponent() {
    *m_alive = false;
    stopWatching();
    if (auto scroll = m_scrollView.lock(); scroll && m_sizeWatch) scroll->removeContentSizeWatcher(m_sizeWatch);
}

void RefreshComponent::setTitle(const std::string& title, RefreshState s) {
    m_titles[s] = title;
    if (s == m_state) m_stateLabel->setText(title);
}

std::string RefreshComponent::titleForState(RefreshState s) const {
    auto it = m_titles.find(s);
    return it == m_titles.end() ? std::string() : it->second;
}

void RefreshComponent::setState(RefreshState s) {
    if (s == m_state) return;
    const RefreshState from = m_state;
    m_state = s;
    m_stateLabel->setText(titleForState(s));
    stateChanged(from, s);
    if (auto scroll = m_scrollView.lock()) place(*scroll);
}

void RefreshComponent::beginRefreshing() {
    if (isRefreshing() || m_state == RefreshState::NoMoreData) return;
    setState(RefreshState::Refreshing);
    runBlock();
}

void RefreshComponent::endRefreshing() { setState(RefreshState::Idle); }

void RefreshComponent::runBlock() {
    if (m_block) {
        auto block = m_block;  // the block may replace itself
        block();
    }
}

void RefreshComponent::layoutSubviews() {
    UIView::layoutSubviews();
    layoutLabels();
}

void RefreshComponent::layoutLabels() {
    const CGRect b = bounds();
    m_stateLabel->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
}

void RefreshComponent::attachTo(const std::shared_ptr<UIScrollView>& scroll) {
    detach();
    m_scrollView = scroll;
    std::weak_ptr<bool> alive = m_alive;
    RefreshComponent* self = this;
    // The drag moves the content in the scroll view's own pan action, which runs before this.
    scroll->panGestureRecognizer()->addAction([alive, self](UIGestureRecognizer& g) {
        if (alive.expired()) return;
        auto scroll = self->m_scrollView.lock();
        if (!scroll || g.view() != scroll.get()) return;
        auto keep = self->ref();
        switch (g.state()) {
            case UIGestureRecognizerState::Began:
            case UIGestureRecognizerState::Changed:
                self->place(*scroll);
                self->scrolled(*scroll);
                break;
            case UIGestureRecognizerState::Ended:
            case UIGestureRecognizerState::Cancelled:
                // The lift decides first (a header pulled far enough refreshes).
                self->dragEnded(*scroll);
                self->scrolled(*scroll);
                self->watchGlide();
                break;
            default: break;
        }
    });
    // A footer follows the content's end as rows come and go.
    m_sizeWatch = scroll->addContentSizeWatcher([alive, self](UIScrollView& scroll) {
        if (alive.expired()) return;
        auto keep = self->ref();
        self->place(scroll);
    });
    scroll->addSubview(ref());
    place(*scroll);
}

void RefreshComponent::watchGlide() {
    stopWatching();
    auto scroll = m_scrollView.lock();
    if (!scroll || !scroll->isDecelerating()) return;
    std::weak_ptr<bool> alive = m_alive;
    RefreshComponent* self = this;
    // The glide after a lift moves the content on the loop's clock: follow it until it rests.
    m_glideWatch = MainLoop::Main().AddTimer(kGlideWatchMs, [alive, self] {
        if (alive.expired()) return;
        auto scroll = self->m_scrollView.lock();
        auto keep = self->ref();
        if (!scroll) {
            self->stopWatching();
            return;
        }
        self->place(*scroll);
        self->scrolled(*scroll);
        if (!scroll->isDecelerating()) self->stopWatching();
    });
}

void RefreshComponent::stopWatching() {
    if (m_glideWatch) MainLoop::Main().CancelTimer(m_glideWatch);
    m_glideWatch = 0;
}

void RefreshComponent::detach() {
    stopWatching();
    if (auto scroll = m_scrollView.lock(); scroll && m_sizeWatch) scroll->removeContentSizeWatcher(m_sizeWatch);
    m_sizeWatch = 0;
    m_scrollView.reset();
    removeFromSuperview();
}

// ---- RefreshHeader ----

RefreshHeader::RefreshHeader() {
    m_lastUpdated = make<UILabel>();
    m_lastUpdated->setAccessibilityIdentifier("refreshLastUpdatedLabel");
    m_lastUpdated->setTextAlignment(NSTextAlignment::Center);
    m_lastUpdated->setFont(UIFont::boldSystemFontOfSize(kLabelFontSize));
    addSubview(m_lastUpdated);
}

std::shared_ptr<RefreshHeader> RefreshHeader::headerWithRefreshingBlock(RefreshingBlock block) {
    auto h = make<RefreshHeader>();
    h->setRefreshingBlock(std::move(block));
    return h;
}

void RefreshHeader::attach(const std::shared_ptr<UIScrollView>& scroll, const std::shared_ptr<RefreshHeader>& header) {
    if (!scroll) return;
    if (auto old = of(*scroll)) old->detach();
    if (header) header->attachTo(scroll);
}

std::shared_ptr<RefreshHeader> RefreshHeader::of(const UIScrollView& scroll) { return FindControl<RefreshHeader>(scroll); }

void RefreshHeader::place(UIScrollView& scroll) {
    setFrame(CGRectMake(0, -kHeaderHeight, scroll.bounds().size.width, kHeaderHeight));
}

void RefreshHeader::layoutLabels() {
    const CGRect b = bounds();
    if (m_lastUpdated->isHidden()) {
        m_stateLabel->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    } else {
        m_stateLabel->setFrame(CGRectMake(0, 0, b.size.width, b.size.height / 2));
        m_lastUpdated->setFrame(CGRectMake(0, b.size.height / 2, b.size.width, b.size.height / 2));
    }
}

void RefreshHeader::scrolled(UIScrollView& scroll) {
    if (isRefreshing() || isHidden()) return;
    // How far the content is pulled below its resting top.
    const CGFloat pulled = -(scroll.contentOffset().y + scroll.contentInset().top);
    if (scroll.isDragging()) setState(pulled > kHeaderHeight ? RefreshState::Pulling : RefreshState::Idle);
    else if (state() == RefreshState::Pulling) setState(RefreshState::Idle);
}

void RefreshHeader::dragEnded(UIScrollView& scroll) {
    if (state() == RefreshState::Pulling) beginRefreshing();
}

void RefreshHeader::stateChanged(RefreshState from, RefreshState to) {
    auto scroll = m_scrollView.lock();
    if (!scroll) return;
    UIEdgeInsets inset = scroll->contentInset();
    if (isRefreshing() && !m_insetAdded) {
        m_insetAdded = true;
        inset.top += kHeaderHeight;
        scroll->setContentInset(inset);
        scroll->setContentOffset({scroll->contentOffset().x, -inset.top}, false);
    } else if (!isRefreshing() && m_insetAdded) {
        m_insetAdded = false;
        inset.top -= kHeaderHeight;
        scroll->setContentInset(inset);
        const CGPoint lo = scroll->minimumContentOffset();
        if (scroll->contentOffset().y < lo.y) scroll->setContentOffset({scroll->contentOffset().x, lo.y}, true);
    }
}

void RefreshHeader::endRefreshing() { RefreshComponent::endRefreshing(); }

// ---- RefreshAutoFooter ----

RefreshAutoFooter::RefreshAutoFooter() = default;

std::shared_ptr<RefreshAutoFooter> RefreshAutoFooter::footerWithRefreshingBlock(RefreshingBlock block) {
    auto f = make<RefreshAutoFooter>();
    f->setRefreshingBlock(std::move(block));
    return f;
}

void RefreshAutoFooter::attach(const std::shared_ptr<UIScrollView>& scroll, const std::shared_ptr<RefreshAutoFooter>& footer) {
    if (!scroll) return;
    if (auto old = of(*scroll)) {
        old->setHidden(true);  // gives its room back
        old->detach();
    }
    if (footer) {
        footer->attachTo(scroll);
        footer->fitInset(*scroll);
    }
}

std::shared_ptr<RefreshAutoFooter> RefreshAutoFooter::of(const UIScrollView& scroll) {
    return FindControl<RefreshAutoFooter>(scroll);
}

void RefreshAutoFooter::fitInset(UIScrollView& scroll) {
    const bool want = !isHidden();
    if (want == m_insetAdded) return;
    UIEdgeInsets inset = scroll.contentInset();
    inset.bottom += want ? kFooterHeight : -kFooterHeight;
    m_insetAdded = want;
    scroll.setContentInset(inset);
}

void RefreshAutoFooter::setHidden(bool hidden) {
    UIView::setHidden(hidden);
    if (auto scroll = m_scrollView.lock()) fitInset(*scroll);
}

void RefreshAutoFooter::place(UIScrollView& scroll) {
    setFrame(CGRectMake(0, scroll.contentSize().height, scroll.bounds().size.width, kFooterHeight));
}

bool RefreshAutoFooter::fullyShown(const UIScrollView& scroll) const {
    if (scroll.contentSize().height <= 0) return false;
    const CGFloat bottomShown = scroll.contentOffset().y + scroll.bounds().size.height;
    return bottomShown >= scroll.contentSize().height + kFooterHeight;
}

void RefreshAutoFooter::scrolled(UIScrollView& scroll) {
    if (isHidden() || state() != RefreshState::Idle) return;
    // Only the user's scrolling loads more: a reload or a programmatic offset does not.
    if (!scroll.isDragging() && !scroll.isDecelerating()) return;
    if (fullyShown(scroll)) beginRefreshing();
}

void RefreshAutoFooter::dragEnded(UIScrollView& scroll) {
    if (isHidden() || state() != RefreshState::Idle) return;
    // Content shorter than the view: a drag up that showed the footer loads more too.
    if (fullyShown(scroll)) beginRefreshing();
}

void RefreshAutoFooter::endRefreshingWithNoMoreData() { setState(RefreshState::NoMoreData); }

void RefreshAutoFooter::resetNoMoreData() {
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

}  // namespace zmplatform
