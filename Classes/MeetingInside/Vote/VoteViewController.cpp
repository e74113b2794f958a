#include "Classes/MeetingInside/Vote/VoteViewController.h"

#include <algorithm>
#include <cstdio>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/Vote/VoteItemViews.h"
#include "Classes/Utils/GlobalMethods/GlobalMethods.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/Utils/Tools/ZMWeakProxy.h"
#include "analytics/QPLAgent.h"
#include "platform/quartz/Context.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

namespace {

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

}  // namespace

VoteViewController::VoteViewController() = default;

VoteViewController::~VoteViewController() { stopTimer(); }

std::shared_ptr<VoteViewController> VoteViewController::initWithVoteInfo(std::shared_ptr<CVoteInfoObj> info) {
    auto screen = make<VoteViewController>();
    screen->setVoteInfo(std::move(info));
    return screen;
}

std::shared_ptr<VoteViewController> VoteViewController::self() {
    return std::static_pointer_cast<VoteViewController>(UIViewController::shared_from_this());
}

void VoteViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::whiteColor());

    m_titleView = make<UIView>();
    m_titleView->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));  // (240, 242, 246)
    root->addSubview(m_titleView);
    m_titleLabel = make<UILabel>();
    m_titleLabel->setBackgroundColor(UIColor::colorWithRGB24(0xF0F2F6));
    m_titleLabel->setTextColor(UIColor::blackColor());
    m_titleLabel->setFont(UIFont::systemFontOfSize(16));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleLabel->setNumberOfLines(1);
    m_titleLabel->setLineBreakMode(NSLineBreakMode::TruncatingMiddle);
    m_titleLabel->setAccessibilityIdentifier("voteTitle");
    root->addSubview(m_titleLabel);

    m_tableView = make<UITableView>(CGRectZero, UITableViewStyle::Grouped);
    m_tableView->setAccessibilityIdentifier("voteTable");
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
    m_tableView->setBackgroundColor(UIColor::whiteColor());
    m_tableView->setEstimatedRowHeight(0);
    m_tableView->setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior::Never);
    auto me = self();
    m_tableView->setDataSource(std::static_pointer_cast<UITableViewDataSource>(me));
    m_tableView->setDelegate(std::static_pointer_cast<UITableViewDelegate>(me));
    root->addSubview(m_tableView);
}

void VoteViewController::showTitle() {
    double band = 30;
    if (isViewLoaded()) {
        const double top = view()->safeAreaInsets().top;
        if (top > 20) band = top + 30;
    }
    m_titleViewHeight = band;
    m_titleHeight = 30;
    if (!m_titleLabel) return;
    m_titleLabel->setText(m_voteTitle);
    // The band across the top, the title along its bottom 20 points in from the safe area's
    // sides, the table below the title down to the safe area's bottom.
    const CGRect bounds = view()->bounds();
    const UIEdgeInsets safe = view()->safeAreaInsets();
    const double width = bounds.size.width;
    const auto place = [](UIView& v, const CGRect& r) {
        if (v.frame() != r) v.setFrame(r);
    };
    place(*m_titleView, CGRectMake(0, 0, width, band));
    place(*m_titleLabel, CGRectMake(safe.left + 20, band - 30, std::max(0.0, width - safe.left - safe.right - 40), 30));
    place(*m_tableView, CGRectMake(safe.left, band, std::max(0.0, width - safe.left - safe.right),
                                   std::max(0.0, bounds.size.height - band - safe.bottom)));
}

void VoteViewController::setVoteInfo(std::shared_ptr<CVoteInfoObj> info) {
    m_voteInfo = std::move(info);
    std::string name;
    if (m_voteInfo) m_voteInfo->getName(&name);
    const bool named = m_voteInfo && m_voteInfo->getRememNameVote();
    m_voteTitle = name + "(" + Text(named ? "voteRegisteredVote" : "voteAnonymityVote") + ")";
    showTitle();
    m_voteItemList.clear();
    if (m_voteInfo) m_voteInfo->getVoteItemList(&m_voteItemList);
    m_voteItemFrames.clear();
    m_needStoreOffset = false;
    m_lastOffset = 0;
    calculateCurrentListWithMaxWidth(m_tableView ? m_tableView->bounds().size.width : 0);
    if (m_tableView) m_tableView->reloadData();
    m_needStoreOffset = true;
    if (m_tableView && !m_voteItemList.empty())
        m_tableView->scrollToRowAtIndexPath(NSIndexPath::forRow(0, 0), UITableViewScrollPosition::Top, false);
}

void VoteViewController::setNeedStopVote(bool stop) {
    m_needStopVote = stop;
    if (!m_tableView) {
        if (stop) stopTimer();
        return;
    }
    m_tableView->reloadData();
    if (!stop || m_voteItemList.empty()) return;
    m_tableView->layoutIfNeeded();
    const double content = m_tableView->contentSize().height;
    const double height = m_tableView->bounds().size.height;
    if (content > height) {
        m_tableView->setContentOffset(CGPoint{m_tableView->contentOffset().x, content - height}, false);
    } else {
        m_tableView->scrollToRowAtIndexPath(NSIndexPath::forRow(static_cast<long>(m_voteItemList.size()) - 1, 0),
                                            UITableViewScrollPosition::Bottom, false);
    }
}

void VoteViewController::calculateCurrentListWithMaxWidth(double width) {
    double rem = m_lastOffset;
    m_needScrollOffset = 0;
    if (m_voteItemList.empty()) return;
    bool carrying = true;
    for (size_t i = 0; i < m_voteItemList.size(); ++i) {
        std::shared_ptr<VoteInfoItemFrame> frame;
        double old = 0;
        if (i < m_voteItemFrames.size()) {
            frame = m_voteItemFrames[i];
            old = frame->maxHeight;
        } else {
            frame = std::make_shared<VoteInfoItemFrame>();
            frame->setVoteItem(m_voteItemList[i]);
            m_voteItemFrames.push_back(frame);
        }
        frame->resetFrameWithMaxWidth(width);
        const double now = frame->maxHeight;
        if (!carrying) continue;
        if (old > 0 && rem >= old) {
            rem -= old;
            m_needScrollOffset += now;
        } else {
            if (old > 0) m_needScrollOffset += rem * now / old;
            carrying = false;
        }
    }
}

void VoteViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    showTitle();
    const double width = m_tableView->bounds().size.width;
    if (width != m_lastTableViewWidth) {
        m_needStoreOffset = false;
        m_lastTableViewWidth = width;
        calculateCurrentListWithMaxWidth(width);
        m_tableView->reloadData();
        m_tableView->layoutIfNeeded();
        scrollToLastOffset();
        m_needStoreOffset = true;
    }
}

void VoteViewController::scrollToLastOffset() {
    if (m_needScrollOffset <= 0) return;
    // Rows made shorter may end above the kept place: the table then ends at its bottom edge
    // rather than showing empty space below the footer.
    const double end = m_tableView->contentSize().height - m_tableView->bounds().size.height;
    const double offset = std::max(0.0, std::min(m_needScrollOffset, end));
    m_lastOffset = offset;
    m_tableView->setContentOffset(CGPoint{0, offset}, false);
}

// ---- countdown ----

void VoteViewController::stopTimer() {
    if (m_timer != 0) m_timerLoop.CancelTimer(m_timer);
    m_timer = 0;
}

void VoteViewController::setupTimer() {
    stopTimer();
    // Without a vote there is nothing to count (the screen is made before its vote arrives).
    if (!m_voteInfo) return;
    m_timerLoop = MainLoop::Main();
    auto proxy = ZMWeakProxy<VoteViewController>::proxyWithTarget(self());
    m_timer = m_timerLoop.AddTimer(1000, proxy->block(&VoteViewController::voteCountdown));
    voteCountdown();  // the first tick at once
}

void VoteViewController::voteCountdown() {
    const int64_t s = m_voteInfo ? m_voteInfo->getVoteRemainSecond() : 0;
    if (s <= 0) {
        stopTimer();  // closing rebuilds the footer, which stops it too; a tick must not outlive it
        setNeedStopVote(true);
        return;
    }
    char left[48];
    std::snprintf(left, sizeof left, "(%02lld:%02lld)", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    if (m_submitBtn) m_submitBtn->setTitle(Text("voteVoting") + left, UIControlState::Normal);
}

// ---- answers ----

void VoteViewController::postEvent(const std::string& event) {
    if (m_poster)
        m_poster(event);
    else
        analytics::QPLAgent::postEvent(event);
}

void VoteViewController::writeAnswer(const VoteResults& results, bool giveup) {
    uint64_t local = 0;
    if (auto user = UsersService::shareInstance().localUser())
        if (auto info = user->userInfo()) local = info->dwUserID;
    const uint64_t dst = m_voteInfo ? m_voteInfo->dwSrcUserID() : 0;
    const uint64_t voteId = m_voteInfo ? m_voteInfo->getVoteID() : 0;
    if (m_writer) {
        m_writer(results, giveup, local, dst, voteId);
        return;
    }
    if (auto writer = ConfDataContainerAdaptor::getInstance().msgWriter())
        writer->writeVoteWithResult(results, giveup, local, dst, voteId);
}

void VoteViewController::submit() {
    // A closed vote (answered, given up or out of time) takes no further answer.
    if (m_needStopVote) return;
    postEvent("end_share_vote_ok");
    VoteResults results;
    bool anyChoice = false;
    for (size_t i = 0; i < m_voteItemList.size(); ++i) {
        auto result = std::make_shared<VoteItemResultObj>();
        result->nItem = static_cast<int32_t>(i);
        if (const auto& item = m_voteItemList[i]) {
            for (size_t j = 0; j < item->lsOption.size(); ++j) {
                if (item->lsOption[j] && item->lsOption[j]->bLocalSel) {
                    result->lsSel.push_back(static_cast<int32_t>(j));
                    anyChoice = true;
                }
            }
        }
        results.push_back(std::move(result));
    }
    if (anyChoice) {
        writeAnswer(results, false);
        setNeedStopVote(true);
        return;
    }
    auto alert = UIAlertController::alertControllerWithTitle("", Text("voteValidChoice"), UIAlertControllerStyle::Alert);
    alert->addAction(UIAlertAction::actionWithTitle("OK", UIAlertActionStyle::Cancel));
    UIViewController* current = GlobalMethods::currentViewController();
    if (current && !current->presentedViewController()) current->presentViewController(alert, true);
}

void VoteViewController::giveup() {
    if (m_needStopVote) return;
    postEvent("end_share_vote_abstention");
    writeAnswer({}, true);
    setNeedStopVote(true);
}

// ---- thumbnail ----

UIImageRef VoteViewController::getCurrentThumbnail() {
    if (!m_tableView) return nullptr;
    const CGSize size = m_tableView->bounds().size;
    if (size.width <= 0 || size.height <= 0) return nullptr;
    UIView::CommitTree(m_tableView.get());
    ImageContext canvas(size, UIScreen::mainScreen().scale());
    CGContext& ctx = canvas.context();
    const CGPoint origin = m_tableView->bounds().origin;
    ctx.translate(-origin.x, -origin.y);
    m_tableView->layer()->renderInContext(ctx);
    return canvas.makeImage();
}

// ---- table ----

long VoteViewController::numberOfRowsInSection(UITableView&, long) { return static_cast<long>(m_voteItemFrames.size()); }

UITableViewCellRef VoteViewController::cellForRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    // A new cell each time: its buttons take their check state from the option records.
    auto cell = make<VoteItemCell>(UITableViewCellStyle::Default, VoteItemCell::kReuseIdentifier);
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(m_voteItemFrames.size())) return cell;
    cell->setNumber(static_cast<unsigned long>(indexPath.row) + 1);
    cell->setItemFrame(m_voteItemFrames[indexPath.row]);
    cell->setNeedStopVote(m_needStopVote);
    return cell;
}

std::optional<CGFloat> VoteViewController::heightForRowAtIndexPath(UITableView&, NSIndexPath indexPath) {
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(m_voteItemFrames.size())) return 0;
    return m_voteItemFrames[indexPath.row]->maxHeight;
}

// No header: a height of 0 is taken as it is (no default height stands in for it).
std::optional<CGFloat> VoteViewController::heightForHeaderInSection(UITableView&, long) { return 0; }

std::optional<CGFloat> VoteViewController::heightForFooterInSection(UITableView&, long) { return kFooterHeight; }

UIViewRef VoteViewController::viewForFooterInSection(UITableView&, long) {
    const double width = UIScreen::mainScreen().bounds().size.width;
    auto footer = make<UIView>(CGRectMake(0, 0, width, kFooterHeight));
    footer->setBackgroundColor(UIColor::whiteColor());
    const double centre = width / 2;
    if (m_needStopVote) {
        auto ended = make<UIButton>();
        ended->setAccessibilityIdentifier("voteEnded");
        ended->setTitle(Text("voteEnded"));
        ended->setTitleColor(UIColor::whiteColor());
        ended->setBackgroundImage(UIImage::imageNamed("vote_over_btn"));
        ended->titleLabel()->setFont(UIFont::systemFontOfSize(14));
        ended->setFrame(CGRectMake(centre - 80, (kFooterHeight - 36) / 2, 160, 36));
        footer->addSubview(ended);
        stopTimer();
        return footer;
    }
    std::weak_ptr<VoteViewController> weakSelf = self();
    auto submitBtn = make<UIButton>();
    submitBtn->setAccessibilityIdentifier("voteSubmit");
    submitBtn->setTitle(Text("voteVoting"));
    submitBtn->setTitleColor(UIColor::whiteColor());
    submitBtn->setBackgroundImage(UIImage::imageNamed("vote_btn"));
    submitBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    submitBtn->setFrame(CGRectMake(centre - 15 - 100, (kFooterHeight - 36) / 2, 100, 36));
    submitBtn->addTarget([weakSelf](UIControl&) {
        if (auto me = weakSelf.lock()) me->submit();
    }, UIControlEventTouchUpInside);
    footer->addSubview(submitBtn);
    auto giveupBtn = make<UIButton>();
    giveupBtn->setAccessibilityIdentifier("voteGiveup");
    giveupBtn->setTitle(Text("voteQuit"));
    giveupBtn->setTitleColor(UIColor::colorWithRGB24(0x3290F6));  // (50, 144, 246)
    giveupBtn->setBackgroundImage(UIImage::imageNamed("waiver_btn"));
    giveupBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    giveupBtn->setFrame(CGRectMake(centre + 15, (kFooterHeight - 36) / 2, 100, 36));
    giveupBtn->addTarget([weakSelf](UIControl&) {
        if (auto me = weakSelf.lock()) me->giveup();
    }, UIControlEventTouchUpInside);
    footer->addSubview(giveupBtn);
    m_submitBtn = submitBtn;
    setupTimer();
    return footer;
}

void VoteViewController::scrollViewDidScroll(UIScrollView& s) {
    if (m_needStoreOffset && !s.isDecelerating()) m_lastOffset = s.contentOffset().y;
}

void VoteViewController::scrollViewWillEndDragging(UIScrollView&, CGPoint, CGPoint& targetOffset) {
    if (m_needStoreOffset) m_lastOffset = targetOffset.y;
}
