// The paged view: a scroller that shows one page per page length (its width, or its height
// when vertical), asks a data source for the number of pages and for each page's view, loads
// pages lazily, recycles page views by reuse identifier and keeps a page control at its bottom
// in step with the current page.
//
// Between page changes only the current page is loaded and the reuse pool is empty; with
// numberOfPagesToPreload p, the p pages on each side are loaded while a change is under way and
// after a swipe comes to rest. A memory warning, and the view leaving its parent, drop every
// page but the current one and empty the pool.
//
// Scroll events change the page unless the page-control-used flag is set: the program sets it
// when it moves the scroller, an orientation change and the notification
// "whiteBoardSetPageCtlUsedYESNofification" set it; the user's next drag and the end of a
// deceleration clear it. After every layout and page change the first scroll event that would
// leave the last page is ignored (firstScroll). A swipe that comes to rest marks the page change
// as the user's in the data area service (isHandSetCurPage) before the delegate hears of it.
//
// Made by create() (or a subclass's), which wires the scroller and the notifications; the data
// source and the delegate are held weakly. Main-thread-only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/MeetingInside/DataArea/HGPaginator/HGPageControl.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/ScrollView.h"

class HGPaginatorView;

// The in-app notification that suspends scroll-driven page changes.
inline constexpr const char* kWhiteBoardSetPageCtlUsedYESNotification = "whiteBoardSetPageCtlUsedYESNofification";
// Posted when the interface is about to turn.
inline constexpr const char* kWillChangeStatusBarOrientationNotification =
    "UIApplicationWillChangeStatusBarOrientationNotification";

// A reusable page: a scroll view with a reuse identifier. It pans only along a direction its
// content exceeds it in, so that a swipe over a page that fits turns the page.
class HGPageView : public zmplatform::UIScrollView {
public:
    explicit HGPageView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    // An empty-framed page with that identifier.
    static std::shared_ptr<HGPageView> initWithReuseIdentifier(const std::string& identifier);

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }
    // Called before the page goes to the reuse pool.
    virtual void prepareForReuse() {}

private:
    std::string m_reuseIdentifier;
};

// The paged view's scroller: only the paged view sets its delegate (setPrivateDelegate); the
// public setDelegate is ignored.
class HGPaginatorScrollView : public zmplatform::UIScrollView {
public:
    using UIScrollView::UIScrollView;
    void setDelegate(const std::shared_ptr<zmplatform::UIScrollViewDelegate>&) {}
    void setPrivateDelegate(const std::shared_ptr<zmplatform::UIScrollViewDelegate>& d) { UIScrollView::setDelegate(d); }
    std::shared_ptr<zmplatform::UIScrollViewDelegate> privateDelegate() const { return UIScrollView::delegate(); }
};

class HGPaginatorViewDataSource {
public:
    virtual ~HGPaginatorViewDataSource() = default;
    virtual long numberOfPagesForPaginatorView(HGPaginatorView& view) = 0;
    // The page's view (usually from dequeueReusablePageWithIdentifier), or null for none.
    virtual zmplatform::UIViewRef paginatorViewViewForPageAtIndex(HGPaginatorView& view, long index) = 0;
};

class HGPaginatorViewDelegate {
public:
    virtual ~HGPaginatorViewDelegate() = default;
    virtual void paginatorViewDidBeginPaging(HGPaginatorView& view) {}
    virtual void paginatorViewWillDisplayViewAtIndex(HGPaginatorView& view, zmplatform::UIView* page, long index) {}
    virtual void paginatorViewDidScrollToPageAtIndex(HGPaginatorView& view, long index) {}
};

enum class HGPaginatorDirection { Horizontal = 0, Vertical = 1 };

class HGPaginatorView : public zmplatform::UIView, public zmplatform::UIScrollViewDelegate {
public:
    // The height of the page control at the bottom.
    static constexpr double kPageControlHeight = 18;

    explicit HGPaginatorView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    ~HGPaginatorView() override;
    static std::shared_ptr<HGPaginatorView> create(const zmplatform::CGRect& frame);

    std::shared_ptr<HGPaginatorViewDataSource> dataSource() const { return m_dataSource.lock(); }
    // Stores the data source (weakly) and, when there is one, reloads.
    void setDataSource(const std::shared_ptr<HGPaginatorViewDataSource>& dataSource);
    std::shared_ptr<HGPaginatorViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<HGPaginatorViewDelegate>& delegate) { m_delegate = delegate; }

    HGPaginatorScrollView* scrollView() const { return m_scrollView.get(); }
    HGPageControl* pageControl() const { return m_pageControl.get(); }

    long currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(long index) { setCurrentPageIndex(index, false); }
    void setCurrentPageIndex(long index, bool animated);
    long numberOfPagesToPreload() const { return m_numberOfPagesToPreload; }
    void setNumberOfPagesToPreload(long n) { m_numberOfPagesToPreload = n; }
    double pageGapWidth() const { return m_pageGapWidth; }
    void setPageGapWidth(double gap);
    HGPaginatorDirection paginationDirection() const { return m_direction; }
    void setPaginationDirection(HGPaginatorDirection direction);
    zmplatform::CGRect swipeableRect() const { return m_swipeableRect; }
    void setSwipeableRect(const zmplatform::CGRect& rect) { m_swipeableRect = rect; }
    bool firstScroll() const { return m_firstScroll; }
    void setFirstScroll(bool on) { m_firstScroll = on; }
    bool pageControlUsed() const { return m_pageControlUsed; }

    void reloadData() { reloadDataRemovingCurrentPage(true); }
    void reloadDataRemovingCurrentPage(bool removeCurrent);
    // The loaded page at the index, or null.
    zmplatform::UIView* currentPage() const { return pageForIndex(m_currentPageIndex); }
    zmplatform::UIView* pageForIndex(long index) const;
    // The indices of the loaded pages, ascending.
    std::vector<long> loadedPageIndices() const;
    size_t reusablePageCount() const;
    long numberOfPages();
    // Any page of the pool of that identifier, taken out of it; null for none.
    std::shared_ptr<HGPageView> dequeueReusablePageWithIdentifier(const std::string& identifier);
    zmplatform::CGRect frameForPageAtIndex(long index) const;

    void viewWillTransition() { m_pageControlUsed = true; }
    void setPageCtrUsedYES() { m_pageControlUsed = true; }

    // Private steps.
    void _setCurrentPageIndex(long index, bool animated, bool scroll, bool forcePreload);
    void _loadPage(long index);
    void _loadPagesToPreloadAroundPageAtIndex(long index);
    double _offsetForPage(long index) const;
    void _resetScrollViewContentSize();
    void _cleanup();
    void _removeViewAtIndex(long index);
    void _reuseViewAtIndex(long index);
    void _reusePages();
    void _pageControlChanged();

    // UIScrollViewDelegate.
    void scrollViewDidScroll(zmplatform::UIScrollView& s) override;
    void scrollViewWillBeginDragging(zmplatform::UIScrollView& s) override;
    void scrollViewDidEndDecelerating(zmplatform::UIScrollView& s) override;

    void layoutSubviews() override;
    bool pointInside(zmplatform::CGPoint point, const zmplatform::UIEvent* event) const override;
    void willMoveToSuperview(zmplatform::UIView* newSuperview) override;

protected:
    // The wiring that needs the view shared: the scroller's delegate, the page control's action
    // and the notifications. create() of every subclass calls it once.
    void setUpPaginator();

private:
    bool horizontal() const { return m_direction == HGPaginatorDirection::Horizontal; }
    double pageLength() const;
    double halfGap() const;

    std::weak_ptr<HGPaginatorViewDataSource> m_dataSource;
    std::weak_ptr<HGPaginatorViewDelegate> m_delegate;
    std::shared_ptr<HGPaginatorScrollView> m_scrollView;
    std::shared_ptr<HGPageControl> m_pageControl;
    long m_currentPageIndex = 0;
    long m_numberOfPagesToPreload = 0;
    double m_pageGapWidth = 0;
    HGPaginatorDirection m_direction = HGPaginatorDirection::Horizontal;
    zmplatform::CGRect m_swipeableRect = zmplatform::CGRectZero;
    bool m_firstScroll = false;
    std::map<long, zmplatform::UIViewRef> m_pages;
    std::map<std::string, std::vector<std::shared_ptr<HGPageView>>> m_reusablePages;
    bool m_pageControlUsed = false;
    bool m_pageSetByCaller = false;
    std::vector<zmplatform::NotificationToken> m_observers;
};
