#include "Classes/MeetingInside/DataArea/HGPaginator/HGPaginatorView.h"

#include <algorithm>
#include <cmath>

#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Scheduler.h"
#include "platform/uikit/Gestures.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

// ---- HGPageView ----

HGPageView::HGPageView(const CGRect& frame) : UIScrollView(frame) {
    // A page pans only along a direction its content exceeds it in: other drags (a swipe over a
    // page that fits) go to the paged view's scroller.
    panGestureRecognizer()->shouldBegin = [this](UIGestureRecognizer& g) {
        const CGPoint t = static_cast<UIPanGestureRecognizer&>(g).translationInView(this);
        const CGSize content = contentSize(), size = bounds().size;
        if (std::fabs(t.x) >= std::fabs(t.y)) return content.width > size.width + 0.5;
        return content.height > size.height + 0.5;
    };
}

std::shared_ptr<HGPageView> HGPageView::initWithReuseIdentifier(const std::string& identifier) {
    auto page = make<HGPageView>(CGRectZero);
    page->setReuseIdentifier(identifier);
    return page;
}

// ---- HGPaginatorView ----

HGPaginatorView::HGPaginatorView(const CGRect& frame) : UIView(frame) {
    setClipsToBounds(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    m_scrollView = make<HGPaginatorScrollView>(frame);
    m_scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setAlwaysBounceHorizontal(true);
    m_scrollView->setScrollsToTop(false);
    m_scrollView->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior::Never);
    m_scrollView->setAccessibilityIdentifier("paginatorScrollView");
    addSubview(m_scrollView);

    m_pageControl = HGPageControl::create(
        CGRect{{0, frame.size.height - kPageControlHeight}, {frame.size.width, kPageControlHeight}});
    m_pageControl->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_pageControl->setCurrentPage(0);
    m_pageControl->setHidesForSinglePage(true);
    m_pageControl->setAccessibilityIdentifier("paginatorPageControl");
    addSubview(m_pageControl);
}

std::shared_ptr<HGPaginatorView> HGPaginatorView::create(const CGRect& frame) {
    auto view = make<HGPaginatorView>(frame);
    view->setUpPaginator();
    return view;
}

void HGPaginatorView::setUpPaginator() {
    auto self = std::dynamic_pointer_cast<HGPaginatorView>(ref());
    m_scrollView->setPrivateDelegate(self);
    std::weak_ptr<HGPaginatorView> weak = self;
    m_pageControl->addTarget([weak](UIControl&) {
        if (auto v = weak.lock()) v->_pageControlChanged();
    }, UIControlEventValueChanged);
    auto& center = NotificationCenter::defaultCenter();
    auto on = [&](const char* name, void (HGPaginatorView::*step)()) {
        m_observers.push_back(center.addObserver(name, nullptr, DispatchQueue(), [weak, step](const Notification&) {
            // Posted on the main thread as a rule; another poster's goes there first.
            auto run = [weak, step] {
                if (auto v = weak.lock()) ((*v).*step)();
            };
            if (rx::Scheduler::mainThread().isCurrent())
                run();
            else
                DispatchQueue::main().async(run);
        }));
    };
    on(UIApplicationDidReceiveMemoryWarningNotification, &HGPaginatorView::_cleanup);
    on(kWillChangeStatusBarOrientationNotification, &HGPaginatorView::viewWillTransition);
    on(kWhiteBoardSetPageCtlUsedYESNotification, &HGPaginatorView::setPageCtrUsedYES);
}

HGPaginatorView::~HGPaginatorView() {
    m_observers.clear();
    m_dataSource.reset();
    if (m_scrollView) m_scrollView->setPrivateDelegate(nullptr);
    m_reusablePages.clear();
}

void HGPaginatorView::setDataSource(const std::shared_ptr<HGPaginatorViewDataSource>& dataSource) {
    m_dataSource = dataSource;
    if (dataSource) reloadData();
}

double HGPaginatorView::pageLength() const {
    const CGRect b = m_scrollView->bounds();
    return horizontal() ? b.size.width : b.size.height;
}

double HGPaginatorView::halfGap() const { return std::round(static_cast<float>(m_pageGapWidth) / 2.0f); }

long HGPaginatorView::numberOfPages() {
    auto source = m_dataSource.lock();
    return source ? source->numberOfPagesForPaginatorView(*this) : 0;
}

UIView* HGPaginatorView::pageForIndex(long index) const {
    auto it = m_pages.find(index);
    return it == m_pages.end() ? nullptr : it->second.get();
}

std::vector<long> HGPaginatorView::loadedPageIndices() const {
    std::vector<long> out;
    for (const auto& [i, v] : m_pages) out.push_back(i);
    return out;
}

size_t HGPaginatorView::reusablePageCount() const {
    size_t n = 0;
    for (const auto& [id, pages] : m_reusablePages) n += pages.size();
    return n;
}

std::shared_ptr<HGPageView> HGPaginatorView::dequeueReusablePageWithIdentifier(const std::string& identifier) {
    auto it = m_reusablePages.find(identifier);
    if (identifier.empty() || it == m_reusablePages.end() || it->second.empty()) return nullptr;
    auto page = it->second.back();
    it->second.pop_back();
    return page;
}

double HGPaginatorView::_offsetForPage(long index) const {
    return pageLength() * static_cast<double>(index) + halfGap();
}

CGRect HGPaginatorView::frameForPageAtIndex(long index) const {
    const CGRect f = m_scrollView->frame();
    const double offset = _offsetForPage(index);
    if (horizontal()) return {{offset, 0}, {f.size.width - m_pageGapWidth, f.size.height}};
    return {{0, offset}, {f.size.width, f.size.height - m_pageGapWidth}};
}

void HGPaginatorView::_resetScrollViewContentSize() {
    const CGSize size = m_scrollView->bounds().size;
    const double pages = static_cast<double>(std::max(0L, numberOfPages()));
    if (horizontal())
        m_scrollView->setContentSize({size.width * pages, size.height});
    else
        m_scrollView->setContentSize({size.width, size.height * pages});
}

void HGPaginatorView::setPageGapWidth(double gap) {
    if (!std::isfinite(gap) || gap < 0) return;
    // Back to the frame without the old gap, then grown by the new one.
    CGRect f = m_scrollView->frame();
    const double oldHalf = halfGap();
    if (horizontal()) {
        f.origin.x += oldHalf;
        f.size.width -= m_pageGapWidth;
    } else {
        f.origin.y += oldHalf;
        f.size.height -= m_pageGapWidth;
    }
    m_pageGapWidth = gap;
    const double half = halfGap();
    if (horizontal()) {
        f.origin.x -= half;
        f.size.width += gap;
    } else {
        f.origin.y -= half;
        f.size.height += gap;
    }
    m_scrollView->setFrame(f);
    setNeedsLayout();
    layoutIfNeeded();
}

void HGPaginatorView::setPaginationDirection(HGPaginatorDirection direction) {
    if (direction == m_direction) return;
    m_direction = direction;
    m_scrollView->setAlwaysBounceHorizontal(horizontal());
    m_scrollView->setAlwaysBounceVertical(!horizontal());
    reloadData();
}

void HGPaginatorView::reloadDataRemovingCurrentPage(bool removeCurrent) {
    _resetScrollViewContentSize();
    const long n = numberOfPages();
    m_pageControl->setNumberOfPages(n);
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (!removeCurrent && it->first == m_currentPageIndex) {
            ++it;
            continue;
        }
        auto view = it->second;
        it = m_pages.erase(it);
        view->removeFromSuperview();
    }
    // Kept within the pages; -1 without any, and back to the first when pages come again. The
    // page is loaded again even where the index stays.
    m_pageSetByCaller = true;
    _setCurrentPageIndex(n > 0 ? std::clamp(m_currentPageIndex, 0L, n - 1) : -1, false, true, true);
}

void HGPaginatorView::setCurrentPageIndex(long index, bool animated) {
    m_pageSetByCaller = true;
    _setCurrentPageIndex(index, animated, true, false);
}

void HGPaginatorView::_setCurrentPageIndex(long index, bool animated, bool scroll, bool forcePreload) {
    if (index == m_currentPageIndex && !m_pageSetByCaller) return;
    auto delegate = m_delegate.lock();
    if (scroll && delegate) delegate->paginatorViewDidBeginPaging(*this);
    const long n = numberOfPages();
    if (index > n) index = 0;
    if (index != m_currentPageIndex || !m_pages.count(index) || forcePreload) {
        m_currentPageIndex = index;
        m_pageControl->setCurrentPage(index);
        _loadPage(index);
        _loadPagesToPreloadAroundPageAtIndex(index);
        if (delegate) delegate->paginatorViewWillDisplayViewAtIndex(*this, pageForIndex(index), index);
    }
    if (scroll) {
        const double target = _offsetForPage(index) - halfGap();
        const CGPoint offset = m_scrollView->contentOffset();
        if ((horizontal() ? offset.x : offset.y) != target) {
            m_scrollView->setContentOffset(horizontal() ? CGPoint{target, 0} : CGPoint{0, target}, animated);
            m_pageControlUsed = true;
        }
        if (delegate) delegate->paginatorViewDidScrollToPageAtIndex(*this, m_currentPageIndex);
    }
    m_pageSetByCaller = false;
    m_firstScroll = true;
    _cleanup();
}

void HGPaginatorView::_loadPage(long index) {
    if (index < 0 || index >= numberOfPages() || m_pages.count(index)) return;
    auto source = m_dataSource.lock();
    UIViewRef view = source ? source->paginatorViewViewForPageAtIndex(*this, index) : nullptr;
    if (!view) return;
    view->setAutoresizingMask(UIViewAutoresizingNone);
    m_pages[index] = view;
    view->setFrame(frameForPageAtIndex(index));
    m_scrollView->addSubview(view);
    _reusePages();
}

void HGPaginatorView::_loadPagesToPreloadAroundPageAtIndex(long index) {
    for (long k = 0; k < m_numberOfPagesToPreload; ++k) {
        _loadPage(index + k + 1);
        _loadPage(index - k - 1);
    }
}

void HGPaginatorView::_reusePages() {
    const std::vector<long> keys = loadedPageIndices();
    const long c = static_cast<long>(keys.size());
    const long p = m_numberOfPagesToPreload;
    const auto at = std::find(keys.begin(), keys.end(), m_currentPageIndex);
    if (at == keys.end() || !(p < c - p)) return;
    const long j = static_cast<long>(at - keys.begin());
    for (long pos = j + p + 1; pos < c; ++pos) _reuseViewAtIndex(keys[static_cast<size_t>(pos)]);
    for (long pos = 0; pos <= j - p - 1; ++pos) _reuseViewAtIndex(keys[static_cast<size_t>(pos)]);
}

void HGPaginatorView::_removeViewAtIndex(long index) {
    auto it = m_pages.find(index);
    if (it == m_pages.end()) return;
    auto view = it->second;
    m_pages.erase(it);
    view->removeFromSuperview();
}

void HGPaginatorView::_reuseViewAtIndex(long index) {
    auto it = m_pages.find(index);
    if (it == m_pages.end()) return;
    auto page = std::dynamic_pointer_cast<HGPageView>(it->second);
    if (!page || page->reuseIdentifier().empty()) {
        _removeViewAtIndex(index);
        return;
    }
    m_pages.erase(it);
    page->removeFromSuperview();
    page->prepareForReuse();
    m_reusablePages[page->reuseIdentifier()].push_back(page);
}

void HGPaginatorView::_cleanup() {
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (it->first == m_currentPageIndex) {
            ++it;
            continue;
        }
        auto view = it->second;
        it = m_pages.erase(it);
        view->removeFromSuperview();
    }
    m_reusablePages.clear();
}

void HGPaginatorView::_pageControlChanged() { setCurrentPageIndex(m_pageControl->currentPage(), true); }

void HGPaginatorView::scrollViewDidScroll(UIScrollView& s) {
    if (m_pageControlUsed) return;
    const CGRect f = m_scrollView->frame();
    const double length = horizontal() ? f.size.width : f.size.height;
    if (!(length > 0)) return;
    const CGPoint offset = m_scrollView->contentOffset();
    const double along = horizontal() ? offset.x : offset.y;
    const long page = static_cast<long>(std::floor((along - length / 2) / length)) + 1;
    if (page != m_currentPageIndex && m_currentPageIndex == numberOfPages() - 1 && m_firstScroll) {
        m_firstScroll = false;
        return;
    }
    _setCurrentPageIndex(page, false, false, false);
}

void HGPaginatorView::scrollViewWillBeginDragging(UIScrollView& s) {
    if (auto delegate = m_delegate.lock()) delegate->paginatorViewDidBeginPaging(*this);
    m_pageControlUsed = false;
}

void HGPaginatorView::scrollViewDidEndDecelerating(UIScrollView& s) {
    DataAreaService::instance()->isHandSetCurPage = true;
    if (auto delegate = m_delegate.lock()) delegate->paginatorViewDidScrollToPageAtIndex(*this, m_currentPageIndex);
    _loadPagesToPreloadAroundPageAtIndex(m_currentPageIndex);
    m_pageControlUsed = false;
}

void HGPaginatorView::layoutSubviews() {
    UIView::layoutSubviews();
    m_firstScroll = true;
    _resetScrollViewContentSize();
    const CGSize size = bounds().size;
    m_pageControl->setFrame({{0, size.height - kPageControlHeight}, {size.width, kPageControlHeight}});
    for (const auto& [i, view] : m_pages) view->setFrame(frameForPageAtIndex(i));
    setCurrentPageIndex(m_currentPageIndex);
}

bool HGPaginatorView::pointInside(CGPoint point, const UIEvent* event) const {
    if (CGRectIsEmpty(m_swipeableRect)) return UIView::pointInside(point, event);
    return CGRectContainsPoint(m_swipeableRect, point);
}

void HGPaginatorView::willMoveToSuperview(UIView* newSuperview) {
    if (!newSuperview) _cleanup();
}
