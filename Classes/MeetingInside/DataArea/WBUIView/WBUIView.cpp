#include "Classes/MeetingInside/DataArea/WBUIView/WBUIView.h"

#include <cmath>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/AppShell.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/SignalOperators.h"
#include "platform/uikit/ValueControls.h"

using namespace zmplatform;

namespace {

uint64_t LocalCoreUserID() {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    if (!users) return 0;
    RoomUserInfoObj local;
    users->getLocalUser(&local);
    return local.dwUserID;
}

bool DocumentPagePermission() {
    auto share = RolePermissionManager::shared().shareHelper();
    return share && share->documentPage();
}

// The rotations a board can have; anything else is taken as none.
int32_t SaneAngle(int32_t angle) { return angle == 0 || angle == 90 || angle == 180 || angle == 270 ? angle : 0; }

}  // namespace

WBUIView::WBUIView(const CGRect& frame) : HGPaginatorView(frame) {
    setBackgroundColor(UIColor::whiteColor());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

WBUIView::~WBUIView() {
    m_subscriptions.dispose();
    wbData.reset();
    debugPrint("WBUIView dealloc 😂😂😂");
}

std::shared_ptr<WBUIView> WBUIView::create(const CGRect& frame) {
    auto view = make<WBUIView>(frame);
    view->setUpPaginator();
    view->totalPage = 0;
    view->setDataSource(view);
    view->setDelegate(view);
    return view;
}

bool WBUIView::isActiveBoard() const {
    auto room = MeetingRoomService::current();
    auto layout = room ? room->layoutModel() : nullptr;
    auto active = layout ? layout->dataActiveBlockObj.get() : nullptr;
    return active && active->dataID == wbid;
}

bool WBUIView::mayTurnPages() const {
    const bool owner = wbData && wbData->m_status && LocalCoreUserID() == wbData->m_status->m_userId;
    return owner || DocumentPagePermission();
}

void WBUIView::bindHandles() {
    std::weak_ptr<WBUIView> weak = std::static_pointer_cast<WBUIView>(ref());
    auto service = DataAreaService::instance();
    auto onMain = [weak](auto step) {
        return [weak, step](const auto& value) {
            if (auto self = weak.lock()) step(*self, value);
        };
    };

    // The local user's data state.
    m_subscriptions.add(meetingInsideManager::instance().signalUserDataState.signal().deliverOnMainThread().subscribe(
        onMain([](WBUIView& self, const std::shared_ptr<insideOnUserDataState>& state) {
            auto local = UsersService::shareInstance().localUser();
            auto info = local ? local->userInfo() : nullptr;
            if (state && info && static_cast<uint64_t>(state->dwStateUserID) == info->dwUserID) self.updataScrollAvailable();
        })));
    // Annotation mode and the thumbnail screen.
    m_subscriptions.add(combineLatest(service->isInMaringVc.signal(), service->isThumbing.signal())
                            .deliverOnMainThread()
                            .subscribe(onMain([](WBUIView& self, const std::tuple<bool, bool>&) {
                                self.updataScrollAvailable();
                            })));
    // The page count.
    m_subscriptions.add(service->signalSetTotalPage.signal().deliverOnMainThread().subscribe(
        onMain([](WBUIView& self, const std::tuple<uint32_t, int32_t>& t) {
            if (std::get<0>(t) != self.wbid) return;
            self.totalPage = std::max(0, std::get<1>(t));
            self.reloadData();
        })));
    // The background colour (the latest one at once).
    m_subscriptions.add(service->signalSetWBBkColor.signal().deliverOnMainThread().subscribe(
        onMain([](WBUIView& self, const std::optional<std::tuple<uint32_t, UIColor, UIColor>>& t) {
            if (t && std::get<0>(*t) == self.wbid) self.onBackgroundColor(std::get<1>(*t));
        })));
    // Files that arrived: the page's background picture.
    m_subscriptions.add(service->signalRecvSubFileComplete.signal().deliverOnMainThread().subscribe(
        onMain([](WBUIView& self, const std::tuple<uint32_t, std::string, int64_t, DataAreaService::PictureRef>& t) {
            if (std::get<0>(t) != self.wbid) return;
            if (auto page = self.currentPageView()) page->innerView()->drawPicture();
        })));
    m_subscriptions.add(service->signalRecvFileComplete.signal().deliverOnMainThread().subscribe(
        onMain([](WBUIView& self, const std::tuple<uint32_t, std::string, std::string>& t) {
            if (std::get<0>(t) != self.wbid) return;
            if (auto page = self.currentPageView()) {
                page->innerView()->drawPicture();
                page->innerView()->drawStrokesArrToCanvas();
            }
        })));
    // The rotation (the latest one at once; a repeat of the previous one changes nothing).
    m_subscriptions.add(service->signalSetRotateAngle.signal().distinctUntilChanged().deliverOnMainThread().subscribe(
        onMain([](WBUIView& self, const std::optional<std::tuple<uint32_t, int32_t>>& t) {
            if (t && std::get<0>(*t) == self.wbid) self.onRotation(std::get<1>(*t));
        })));
    // The page-turn permission.
    if (auto share = RolePermissionManager::shared().shareHelper())
        zm_addObserverWithPermissions(ref(), share->shareDocumentPageNotifyName(), [weak](const Notification&) {
            if (auto self = weak.lock()) self->updataScrollAvailable();
        });
    // The room's active data block.
    if (auto room = MeetingRoomService::current())
        if (auto layout = room->layoutModel())
            m_subscriptions.add(layout->dataActiveBlockObj.signal().distinctUntilChanged().deliverOnMainThread().subscribe(
                onMain([](WBUIView& self, const std::shared_ptr<DataBlockObj>&) { self.updataScrollAvailable(); })));
}

void WBUIView::onBackgroundColor(const UIColor& color) {
    std::weak_ptr<WBUIView> weak = std::static_pointer_cast<WBUIView>(ref());
    UIView::animate(kBackgroundColorAnimation, [weak, color] {
        auto self = weak.lock();
        if (!self) return;
        if (auto page = self->currentPageView()) {
            page->setBackgroundColor(color);
            page->innerView()->setBackgroundColor(color);
        }
    });
    if (wbData && wbData->m_status) wbData->m_status->m_bkcolor_obj = color;
}

void WBUIView::onRotation(int32_t angle) {
    if (wbData && wbData->m_status) wbData->m_status->m_roatationangle = SaneAngle(angle);
    reloadData();
    setCurrentPageIndex(currentPageIndex(), false);
    updataScrollAvailable();
}

void WBUIView::updataScrollAvailable() {
    if (!isActiveBoard()) return;
    auto service = DataAreaService::instance();
    UIScrollView* scroller = scrollView();
    if (service->isInMaringVc.get()) {
        scroller->setScrollEnabled(false);
        for (const auto& v : scroller->subviews())
            if (auto inner = dynamic_cast<UIScrollView*>(v.get())) inner->setScrollEnabled(false);
        return;
    }
    scroller->setScrollEnabled(mayTurnPages());
    // Annotation mode turned the pages' own scrolling off: a zoomed page pans again.
    for (const auto& v : scroller->subviews())
        if (auto inner = dynamic_cast<UIScrollView*>(v.get())) inner->setScrollEnabled(true);
}

void WBUIView::waitingForOpeningDocument() {
    if (downloadIndicatorHasShown) return;
    downloadIndicatorHasShown = true;
    std::weak_ptr<WBUIView> weak = std::static_pointer_cast<WBUIView>(ref());
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        auto overlay = make<ProgressHUD>(self->bounds());
        overlay->setRemoveFromSuperViewOnHide(true);
        overlay->label()->setText(getCommonStringByKey("openingdocument"));
        overlay->setAccessibilityIdentifier("openingDocumentHUD");
        self->hud = overlay;
        self->addSubview(overlay);
        self->bringSubviewToFront(overlay.get());
        overlay->showAnimated(true);
    });
}

void WBUIView::endOpenDocument() {
    std::weak_ptr<WBUIView> weak = std::static_pointer_cast<WBUIView>(ref());
    DispatchQueue::main().async([weak] {
        auto self = weak.lock();
        if (self && self->hud) self->hud->hideAnimated(true);
    });
    downloadIndicatorHasShown = false;
}

void WBUIView::setNeedsRemoveCurrentDraw() {
    if (auto page = currentPageView()) page->innerView()->removeCurrentDraw();
}

void WBUIView::reloadCurrentPage() {
    if (downloadIndicatorHasShown && hud && hud->mode() == ProgressHUDMode::Indeterminate)
        if (auto spinner = hud->indicator()) {
            spinner->setHidden(false);
            spinner->startAnimating();
        }
    if (auto page = currentPageView()) page->innerView()->drawStrokesArrToCanvas();
}

long WBUIView::numberOfPagesForPaginatorView(HGPaginatorView&) { return totalPage; }

UIViewRef WBUIView::paginatorViewViewForPageAtIndex(HGPaginatorView&, long index) {
    if (!wbData || !wbData->m_document || index < 0 ||
        static_cast<size_t>(index) >= wbData->m_document->m_page_vector.size())
        return nullptr;
    std::shared_ptr<WBPageUIView> page =
        std::dynamic_pointer_cast<WBPageUIView>(dequeueReusablePageWithIdentifier(WBPageUIView::kReuseIdentifier));
    if (!page) page = WBPageUIView::initWithReuseIdentifier(WBPageUIView::kReuseIdentifier);
    page->setAccessibilityIdentifier("wbpage" + std::to_string(index));
    page->setWbid(wbid);
    page->setPageIndex(static_cast<int32_t>(index));
    page->setPageSize(docSize);
    page->setWbPageData(wbData->m_document->m_page_vector[static_cast<size_t>(index)]);
    const auto& status = wbData->m_status;
    if (status && status->m_bkcolor_obj) page->innerView()->setBackgroundColor(*status->m_bkcolor_obj);
    const int32_t angle = status ? SaneAngle(status->m_roatationangle) : 0;
    page->innerView()->angle = angle;
    page->setTransform(CGAffineTransformMakeRotation(angle / 180.0 * M_PI));
    return page;
}

void WBUIView::paginatorViewWillDisplayViewAtIndex(HGPaginatorView&, UIView* page, long) {
    auto p = dynamic_cast<WBPageUIView*>(page);
    if (!p) return;
    // A page shown while annotating (turned elsewhere, or rebuilt) leaves finger touches to the canvas.
    p->setScrollEnabled(!(DataAreaService::instance()->isInMaringVc.get() && isActiveBoard()));
    p->innerView()->drawPicture();
}

void WBUIView::paginatorViewDidScrollToPageAtIndex(HGPaginatorView&, long index) {
    if (index < 0 || index >= totalPage) return;
    auto service = DataAreaService::instance();
    if (!mayTurnPages() || !service->isHandSetCurPage) return;
    current_Page = static_cast<int32_t>(index) + 1;
    if (auto op = service->wbOperater()) op->setCurPage(static_cast<uint32_t>(wbid), current_Page);
}
