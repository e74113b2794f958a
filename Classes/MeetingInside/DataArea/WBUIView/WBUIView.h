// A whiteboard or converted document on screen: a paged view with one zoomable page view
// (WBPageUIView, reuse identifier "wbpage") per page record of the board. It is its own data
// source and delegate. It follows the data area service's board events for its board (page
// count, background colour, arrived files, rotation), decides who may swipe, sends the page
// turns of the board's owner (or a user with the page-turn permission) to the core, and shows
// a busy overlay ("openingdocument") while a document opens.
//
// Who may swipe (updataScrollAvailable), for the board of the room's active data block only:
// in annotation mode neither the paged view's scroller nor the page views scroll (finger
// touches go to the canvas); outside it the paged view scrolls for the board's owner and for
// a user with the page-turn permission, and the page views scroll again (a zoomed page pans).
//
// Set up by its owner in this order: create(), wbid, wbName, docSize, totalPage, current_Page,
// wbData, reloadData, setCurrentPageIndex(m_page - 1), bindHandles. The subscriptions hold the
// view weakly and end with it. Main-thread-only: the service's events are moved to the main
// thread before they touch the view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/MeetingInside/DataArea/HGPaginator/HGPaginatorView.h"
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageUIView.h"
#include "Classes/records/WhiteBoardRecords.h"
#include "platform/hud/ProgressHUD.h"
#include "platform/reactive/Disposable.h"

class WBUIView : public HGPaginatorView, public HGPaginatorViewDataSource, public HGPaginatorViewDelegate {
public:
    // How long a new background colour takes to show.
    static constexpr double kBackgroundColorAnimation = 1.0;

    explicit WBUIView(const zmplatform::CGRect& frame = zmplatform::CGRectZero);
    ~WBUIView() override;
    static std::shared_ptr<WBUIView> create(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    uint64_t wbid = 0;
    int32_t totalPage = 0;
    int32_t current_Page = 0;  // from 1, as the core counts
    std::string wbName;
    std::shared_ptr<WBData> wbData;
    zmplatform::CGSize docSize;
    bool downloadIndicatorHasShown = false;
    std::shared_ptr<zmplatform::ProgressHUD> hud;

    void bindHandles();
    void updataScrollAvailable();
    void waitingForOpeningDocument();
    void endOpenDocument();
    void setNeedsRemoveCurrentDraw();
    void reloadCurrentPage();
    WBPageUIView* currentPageView() const { return dynamic_cast<WBPageUIView*>(currentPage()); }
    // Whether this board is the room's active data block.
    bool isActiveBoard() const;
    // Whether the local user owns the board or holds the page-turn permission.
    bool mayTurnPages() const;

    // HGPaginatorViewDataSource.
    long numberOfPagesForPaginatorView(HGPaginatorView& view) override;
    zmplatform::UIViewRef paginatorViewViewForPageAtIndex(HGPaginatorView& view, long index) override;
    // HGPaginatorViewDelegate.
    void paginatorViewWillDisplayViewAtIndex(HGPaginatorView& view, zmplatform::UIView* page, long index) override;
    void paginatorViewDidScrollToPageAtIndex(HGPaginatorView& view, long index) override;

private:
    void onBackgroundColor(const zmplatform::UIColor& color);
    void onRotation(int32_t angle);

    zmplatform::rx::CompositeDisposable m_subscriptions;
};
