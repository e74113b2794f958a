// One page of a whiteboard or document on screen: a zoomable page view of the paged view
// (reuse identifier "wbpage") that holds the page canvas at the page's own size and scales it
// to fit the width. It is its own scroll delegate: the canvas is the view that zooms, and a
// zoom that begins or ends drops a stroke not yet sent.
//
// Zoom set-up (for page size w x h in bounds W x H): maximum 2.0, minimum 1.0 when the page
// fits with room to spare in both directions, else the smaller of W / w and H / h, current
// W / w within the limits, offset back to the origin. Zero bounds, and a page size that is not
// a positive number in both dimensions, leave the zoom at 1. When the page's board is the
// room's active data block, the smart pen's scene becomes the page size (pen points then
// arrive in page units). A layout centres a page smaller than the view.
//
// Made by create(); main-thread-only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/MeetingInside/DataArea/HGPaginator/HGPaginatorView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageInnerUIView.h"

class WBPageUIView : public HGPageView, public zmplatform::UIScrollViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "wbpage";
    static constexpr double kMaximumZoom = 2.0;

    explicit WBPageUIView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    ~WBPageUIView() override;
    // A page view with its canvas, empty-framed, with the reuse identifier.
    static std::shared_ptr<WBPageUIView> initWithReuseIdentifier(const std::string& identifier);
    static std::shared_ptr<WBPageUIView> create(const zmplatform::CGRect& frame);

    uint64_t wbid() const { return m_wbid; }
    void setWbid(uint64_t wbid);
    int32_t pageIndex() const { return m_pageIndex; }
    void setPageIndex(int32_t index);
    zmplatform::CGSize pageSize() const { return m_pageSize; }
    // A new size re-sizes the canvas and the content and sets the zoom up again; the same size
    // changes nothing.
    void setPageSize(zmplatform::CGSize size);
    const std::shared_ptr<WBPageData>& wbPageData() const { return m_innerView->wbPageData(); }
    void setWbPageData(std::shared_ptr<WBPageData> page);
    WBPageInnerUIView* innerView() const { return m_innerView.get(); }

    void setMaxMinZoomScalesForCurrentBounds(zmplatform::CGSize pageSize);

    void layoutSubviews() override;

    // UIScrollViewDelegate.
    zmplatform::UIView* viewForZoomingInScrollView(zmplatform::UIScrollView& s) override;
    void scrollViewWillBeginZooming(zmplatform::UIScrollView& s, zmplatform::UIView* view) override;
    void scrollViewDidEndZooming(zmplatform::UIScrollView& s, zmplatform::UIView* view, double scale) override;

private:
    void bind();

    uint64_t m_wbid = 0;
    int32_t m_pageIndex = 0;
    zmplatform::CGSize m_pageSize;
    std::shared_ptr<WBPageInnerUIView> m_innerView;
    uint64_t m_frameObserver = 0;
};
