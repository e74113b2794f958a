// The row of the scheduled and instant meeting lists (nib "ZMMeetingCell", reuse identifier
// "ZMMeetingCell", 86 points high in its table): the meeting's name, its time span or its
// invitation code, and a detail area.
//
// A scheduled meeting shows "HH:mm-HH:mm" (local time) under its name and "<prefix>:<code>"
// beside it, the prefix "Code" on a phone whose longer side is 568 points and the localised
// "InvitationCode" elsewhere; its detail area ("BookMeetingDetail") takes taps and tells the
// delegate. An instant meeting shows "<InvitationCode>:<code>" under its name, no code line, and
// a detail area reading "Join" that takes no taps (the row's own tap joins). Codes are grouped in
// threes from the end with "-" (groupInviteCode).
//
// The outlets carry their names as accessibility identifiers. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class ZMMeetingCell;
class tagScheduleInfoObj;
class tagInstantRoomInfoObj;

class MeetingCellDelegate {
public:
    virtual ~MeetingCellDelegate() = default;
    virtual void go2ScheduleMeetingDetailWithCell(ZMMeetingCell& cell) = 0;
};

class ZMMeetingCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kNibName = "ZMMeetingCell";
    static constexpr const char* kReuseIdentifier = "ZMMeetingCell";
    static constexpr double kRowHeight = 86;

    explicit ZMMeetingCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                           std::string reuseIdentifier = kReuseIdentifier);
    // Puts the nib's builder in place (idempotent).
    static void registerNib();
    // A cell from the nib.
    static std::shared_ptr<ZMMeetingCell> fromNib();

    // "-" before every third character from the end: "123456789" -> "123-456-789".
    static std::string groupInviteCode(const std::string& code);

    void awakeFromNib();
    void setMeetingCellModel(const tagScheduleInfoObj& meeting);
    void setInstantCellModel(const tagInstantRoomInfoObj& meeting);
    void onClickedDetailView();

    void setDelegate(std::weak_ptr<MeetingCellDelegate> delegate) { m_delegate = std::move(delegate); }

    zmplatform::UILabel* meetingNameLabel() const { return m_name.get(); }
    zmplatform::UILabel* meetingTimeLabel() const { return m_time.get(); }
    zmplatform::UILabel* meetingInviteCodeLabel() const { return m_code.get(); }
    zmplatform::UIView* detailView() const { return m_detail.get(); }
    zmplatform::UILabel* detailLabel() const { return m_detailLabel.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UILabel> m_name, m_time, m_code, m_detailLabel;
    std::shared_ptr<zmplatform::UIView> m_detail;
    std::weak_ptr<MeetingCellDelegate> m_delegate;
};
