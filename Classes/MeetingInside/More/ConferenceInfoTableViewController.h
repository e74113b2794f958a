// The in-meeting information page: four rows (meeting theme, room number, people online, the
// user's own role), read anew at every reload. The theme row grows with the room name, which
// wraps at characters, right-aligned; the others are 44 points. A name past 512 bytes grows it
// no further (the rest is cut off), so that a hostile name costs a bounded measurement. The online count follows
// "refreshCurrentRoomOnlineCount" (posted by the participant list). A chair on the public
// service of the standard edition gets an invite button sharing the room's join link (see
// MoreInvite.h), decided once when the page loads.
//
// MeetingInfoCell: a title on the left and a right-aligned, wrapping value; on a notched phone
// in landscape both are 59 points in from the edges, else 15.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/ParentViewController.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class MeetingInfoCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "MeetingRoomNameCell";
    MeetingInfoCell(zmplatform::UITableViewCellStyle style, std::string reuseIdentifier);

    zmplatform::UILabel* title() const { return m_title.get(); }
    zmplatform::UILabel* valueLabel();
    const std::optional<std::string>& value() const { return m_value; }
    void setValue(std::optional<std::string> value);
    // The insets now (15, or 59 on a notched phone in landscape).
    zmplatform::CGFloat edgeInset() const { return m_inset; }

    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_title, m_valueLabel;
    std::optional<std::string> m_value;
    zmplatform::CGFloat m_inset = 15;
};

class ConferenceInfoTableViewController : public ParentViewController,
                                          public zmplatform::UITableViewDataSource,
                                          public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kOnlineCountNotification = "refreshCurrentRoomOnlineCount";
    // The room-name row measures at most this much of the name.
    static constexpr size_t kMaxMeasuredNameBytes = 512;

    static std::shared_ptr<ConferenceInfoTableViewController> create();
    ConferenceInfoTableViewController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return 30; }

    void refreshCurrentRoomOnlineCount(bool fromNotification);
    void invite();

    int64_t currentUserNum() const { return m_currentUserNum; }
    zmplatform::UITableView* tableView() const { return m_table.get(); }
    const zmplatform::UIBarButtonItemRef& inviteItem() const { return m_invite; }
    // The texts of row r's title and value.
    std::string rowTitle(long r) const;
    std::string rowValue(long r) const;
    // Row 0's height for a room name, in a table of that width.
    static zmplatform::CGFloat roomNameRowHeight(const std::string& name, zmplatform::CGFloat tableWidth);

    long numberOfRowsInSection(zmplatform::UITableView&, long) override { return 4; }
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    void willDisplayCell(zmplatform::UITableView& t, zmplatform::UITableViewCell& cell, zmplatform::NSIndexPath indexPath) override;

private:
    void setupViews();
    void showOrHideStatusBar();

    std::shared_ptr<zmplatform::UITableView> m_table;
    zmplatform::UIBarButtonItemRef m_invite;
    int64_t m_currentUserNum = 0;
};
