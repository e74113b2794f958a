// One meeting vote shown in the data area: a grey title band with the vote's name and kind, a
// row per question with its options, and a footer that, while voting is open, counts the time
// left on its submit button (mm:ss, minutes not capped) beside a give-up button, and once
// closed shows "voteEnded". Submitting writes the chosen option indices of every question (an
// empty list for a question left blank) to the user who started the vote; at least one option
// must be chosen in the whole vote, else the "voteValidChoice" alert shows. Giving up writes an
// empty answer with the give-up flag. Either closes voting; a closed vote takes neither.
//
// The countdown is a one-second main-loop timer that holds the screen only weakly; it is
// stopped when the closed footer is built, when restarted (a new open footer, a new vote
// record) and when the screen goes. A remaining time of 0 or less closes voting at the first
// tick.
//
// Rows are laid out for the table's width when the vote arrives and again whenever that width
// changes, keeping the reader at the same question and the same fraction of it.
//
// Accessibility identifiers: the table "voteTable", the title "voteTitle", the submit button
// "voteSubmit", the give-up button "voteGiveup", the closed footer's button "voteEnded"; the
// rows and options as VoteItemViews.h names them.
//
// Main-thread-only: the data area calls in there, the timer runs on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VoteInfoObj.h"
#include "Classes/MeetingInside/Vote/VoteInfoItemFrame.h"
#include "platform/MainLoop.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIViewController.h"

class VoteViewController : public zmplatform::UIViewController,
                           public zmplatform::UITableViewDataSource,
                           public zmplatform::UITableViewDelegate {
public:
    using VoteResults = CVoteInfoObj::VoteResults;
    // Hands an answer to the room: results, give-up, source user, destination user, vote id.
    using VoteWriter = std::function<int64_t(const VoteResults&, bool, uint64_t, uint64_t, uint64_t)>;
    using EventPoster = std::function<void(const std::string&)>;

    static constexpr double kFooterHeight = 76;

    VoteViewController();
    ~VoteViewController() override;
    static std::shared_ptr<VoteViewController> initWithVoteInfo(std::shared_ptr<CVoteInfoObj> info);

    const std::shared_ptr<CVoteInfoObj>& voteInfo() const { return m_voteInfo; }
    // Takes the vote and rebuilds the title, the questions and the rows (a running countdown
    // starts again with the new footer).
    void setVoteInfo(std::shared_ptr<CVoteInfoObj> info);
    bool needStopVote() const { return m_needStopVote; }
    // Closes (true) or reopens (false) voting; closing brings the closed footer into view.
    void setNeedStopVote(bool stop);
    // The question table as drawn now.
    zmplatform::UIImageRef getCurrentThumbnail();

    void submit();
    void giveup();

    const std::string& voteTitle() const { return m_voteTitle; }
    const CVoteInfoObj::VoteItems& voteItemList() const { return m_voteItemList; }
    const std::vector<std::shared_ptr<VoteInfoItemFrame>>& voteItemFrames() const { return m_voteItemFrames; }
    zmplatform::UIView* titleView() const { return m_titleView.get(); }
    zmplatform::UILabel* titleLabel() const { return m_titleLabel.get(); }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UIButton* submitBtn() const { return m_submitBtn.get(); }
    double titleViewHeight() const { return m_titleViewHeight; }
    double titleHeight() const { return m_titleHeight; }
    bool isCounting() const { return m_timer != 0; }
    double lastOffset() const { return m_lastOffset; }
    double needScrollOffset() const { return m_needScrollOffset; }

    // Where answers and usage events go; by default the room's message writer and the
    // analytics agent.
    void setVoteWriter(VoteWriter writer) { m_writer = std::move(writer); }
    void setEventPoster(EventPoster poster) { m_poster = std::move(poster); }

    // The steps the screen runs itself.
    void showTitle();
    void calculateCurrentListWithMaxWidth(double width);
    void scrollToLastOffset();
    void setupTimer();
    void voteCountdown();

    // View and table.
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView& t,
                                                               zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForFooterInSection(zmplatform::UITableView& t, long section) override;
    void scrollViewDidScroll(zmplatform::UIScrollView& s) override;
    void scrollViewWillEndDragging(zmplatform::UIScrollView& s, zmplatform::CGPoint velocity,
                                   zmplatform::CGPoint& targetOffset) override;

private:
    void stopTimer();
    void writeAnswer(const VoteResults& results, bool giveup);
    void postEvent(const std::string& event);
    std::shared_ptr<VoteViewController> self();

    std::shared_ptr<CVoteInfoObj> m_voteInfo;
    bool m_needStopVote = false;
    std::string m_voteTitle;
    CVoteInfoObj::VoteItems m_voteItemList;
    std::vector<std::shared_ptr<VoteInfoItemFrame>> m_voteItemFrames;
    std::shared_ptr<zmplatform::UIView> m_titleView;
    std::shared_ptr<zmplatform::UILabel> m_titleLabel;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::shared_ptr<zmplatform::UIButton> m_submitBtn;
    double m_titleViewHeight = 30, m_titleHeight = 30;
    zmplatform::LoopTimerId m_timer = 0;
    zmplatform::LoopRef m_timerLoop;
    bool m_needStoreOffset = false;
    double m_lastTableViewWidth = 0;
    double m_lastOffset = 0;
    double m_needScrollOffset = 0;
    VoteWriter m_writer;
    EventPoster m_poster;
};
