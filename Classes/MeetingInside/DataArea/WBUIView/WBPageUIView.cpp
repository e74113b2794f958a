#include "Classes/MeetingInside/DataArea/WBUIView/WBPageUIView.h"

#include <algorithm>
#include <cmath>

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/records/AppShell.h"

using namespace zmplatform;

namespace {

bool UsableSize(CGSize s) { return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0; }

}  // namespace

WBPageUIView::WBPageUIView(const CGRect& frame) : HGPageView(frame) {
    m_innerView = WBPageInnerUIView::create(frame);
    m_innerView->setBackgroundColor(UIColor::whiteColor());
    m_innerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_innerView);
    setBackgroundColor(UIColor::clearColor());
}

WBPageUIView::~WBPageUIView() {
    m_innerView.reset();
    debugPrint("WBPageUIView dealloc 😂😂😂");
}

std::shared_ptr<WBPageUIView> WBPageUIView::create(const CGRect& frame) {
    auto page = make<WBPageUIView>(frame);
    page->bind();
    return page;
}

std::shared_ptr<WBPageUIView> WBPageUIView::initWithReuseIdentifier(const std::string& identifier) {
    auto page = create(CGRectZero);
    page->setReuseIdentifier(identifier);
    return page;
}

void WBPageUIView::bind() {
    auto self = std::dynamic_pointer_cast<WBPageUIView>(ref());
    UIScrollView::setDelegate(self);
    // A new frame sets the zoom up again for the page size.
    std::weak_ptr<WBPageUIView> weak = self;
    m_frameObserver = addFrameObserver([weak](UIView&, const CGRect& before, const CGRect& after) {
        auto page = weak.lock();
        if (page && before.size != after.size) page->setMaxMinZoomScalesForCurrentBounds(page->m_pageSize);
    });
}

void WBPageUIView::setWbid(uint64_t wbid) {
    m_wbid = wbid;
    m_innerView->wbid = static_cast<uint32_t>(wbid);
}

void WBPageUIView::setPageIndex(int32_t index) {
    m_pageIndex = index;
    m_innerView->pageIndex = index;
}

void WBPageUIView::setWbPageData(std::shared_ptr<WBPageData> page) { m_innerView->setWbPageData(std::move(page)); }

void WBPageUIView::setPageSize(CGSize size) {
    if (size.width == m_pageSize.width && size.height == m_pageSize.height) return;
    m_pageSize = size;
    if (UsableSize(size)) {
        // The canvas takes the new size unzoomed.
        setMinimumZoomScale(1);
        setMaximumZoomScale(1);
        setZoomScale(1);
        CGRect f = m_innerView->frame();
        f.size = size;
        m_innerView->setFrame(f);
        setContentSize(m_innerView->frame().size);
    }
    setMaxMinZoomScalesForCurrentBounds(size);
}

void WBPageUIView::setMaxMinZoomScalesForCurrentBounds(CGSize pageSize) {
    setMinimumZoomScale(1);
    setMaximumZoomScale(1);
    setZoomScale(1);
    const CGSize bounds = this->bounds().size;
    if (!m_innerView || bounds.width == 0 || bounds.height == 0 || !UsableSize(pageSize)) return;
    CGRect f = m_innerView->frame();
    f.size = pageSize;
    m_innerView->setFrame(f);
    setContentSize(pageSize);

    if (auto room = MeetingRoomService::current()) {
        auto layout = room->layoutModel();
        auto active = layout ? layout->dataActiveBlockObj.get() : nullptr;
        if (active && active->dataID == m_wbid) {
            auto pens = PeripheralService::sharedInstance();
            const PeripheralAreaSize scene{pageSize.width, pageSize.height};
            if (!(pens->areaSize.get() == scene)) pens->setAreaSize(pageSize.width, pageSize.height);
        }
    }

    const double xRatio = bounds.width / pageSize.width;
    const double yRatio = bounds.height / pageSize.height;
    const double minimum = xRatio > 1 && yRatio > 1 ? 1.0 : std::min(xRatio, yRatio);
    setMaximumZoomScale(kMaximumZoom);
    setMinimumZoomScale(minimum);
    setZoomScale(std::clamp(xRatio, minimum, kMaximumZoom));
    setContentOffset({0, 0}, true);
}

void WBPageUIView::layoutSubviews() {
    HGPageView::layoutSubviews();
    if (!m_innerView) return;
    const CGSize bounds = this->bounds().size;
    const CGRect f = m_innerView->frame();
    const double x = bounds.width > f.size.width ? std::floor((bounds.width - f.size.width) / 2) : 0;
    const double y = bounds.height > f.size.height ? std::floor((bounds.height - f.size.height) / 2) : 0;
    // Moved by its centre: a frame given to the zoomed canvas would become its unzoomed size.
    const CGPoint centre{x + f.size.width / 2, y + f.size.height / 2};
    const CGPoint now = m_innerView->center();
    if (std::fabs(centre.x - now.x) > 0.01 || std::fabs(centre.y - now.y) > 0.01) m_innerView->setCenter(centre);
}

UIView* WBPageUIView::viewForZoomingInScrollView(UIScrollView&) { return m_innerView.get(); }

void WBPageUIView::scrollViewWillBeginZooming(UIScrollView&, UIView*) { m_innerView->abandonGraphics(); }

void WBPageUIView::scrollViewDidEndZooming(UIScrollView&, UIView*, double) { m_innerView->abandonGraphics(); }
