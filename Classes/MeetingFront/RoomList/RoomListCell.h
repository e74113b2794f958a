// The rows of the room table: RoomListCell shows a room the user can enter, with a join button;
// RoomListCreateCell shows a room the user manages and adds an edit and a share button that
// share one border line. Both are the "RoomList" storyboard's prototypes ("CanJoinIdentifier"
// and "MyCreateIdentifier"): makeFromStoryboard builds one as the storyboard would (outlets
// wired, awakeFromNib run), registerPrototypes makes a table hand them out under those
// identifiers.
//
// Taps reach the delegate (held weakly) through RoomListCellDelegate; an operation the
// delegate does not answer (answersJoin / answersShare false) is not called. The edit button
// runs the item's editor command with the item's urlData.
//
// The outlets carry their names as accessibility identifiers. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Classes/MeetingFront/RoomList/ReactiveViewProtocol.h"
#include "Classes/MeetingFront/RoomList/RoomListInfoViewModel.h"
#include "platform/uikit/Constraints.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class RoomListCell;

// Both operations are optional: a delegate says which ones it answers.
class RoomListCellDelegate {
public:
    virtual ~RoomListCellDelegate() = default;
    virtual bool answersJoin() const { return true; }
    virtual bool answersShare() const { return true; }
    virtual void roomListCell_didClickedJoinMeetingButton(RoomListCell&, zmplatform::UIButton&) {}
    virtual void roomListCell_didClickedShareButton(RoomListCell&, zmplatform::UIButton&) {}
};

class RoomListCell : public zmplatform::UITableViewCell, public ReactiveViewProtocol<RoomListInfoViewModel> {
public:
    static constexpr const char* kStoryboardName = "RoomList";
    static constexpr const char* kReuseIdentifier = "CanJoinIdentifier";
    // The row height the room table gives this cell; the texts and the join button keep to a
    // block of this height, centred in a taller row (the search table's rows are 86 high).
    static constexpr double kRowHeight = 80;

    explicit RoomListCell(std::string reuseIdentifier = kReuseIdentifier);

    // A cell of the storyboard's prototype (awakeFromNib has run).
    static std::shared_ptr<RoomListCell> makeFromStoryboard();
    // The table hands out both prototypes under their identifiers.
    static void registerPrototypes(zmplatform::UITableView& table);

    virtual void awakeFromNib();
    // Keeps the item and shows its four texts.
    void bindViewModel(const std::shared_ptr<RoomListInfoViewModel>& item) override;

    void onJoinMeetingButtonClicked(zmplatform::UIButton& button);
    void onShareButtonClicked(zmplatform::UIButton& button);

    zmplatform::UILabel* roomNameLabel() const { return m_roomName.get(); }
    zmplatform::UILabel* userCountLabel() const { return m_userCount.get(); }
    zmplatform::UILabel* roomIDLabel() const { return m_roomID.get(); }
    zmplatform::UILabel* roleLabel() const { return m_role.get(); }
    zmplatform::UIButton* joinButton() const { return m_join.get(); }
    zmplatform::UILabel* detailLabel() const { return m_detail.get(); }

    const std::shared_ptr<RoomListInfoViewModel>& viewModel() const { return m_viewModel; }
    void setDelegate(std::weak_ptr<RoomListCellDelegate> delegate) { m_delegate = std::move(delegate); }

    void layoutSubviews() override;

protected:
    std::shared_ptr<zmplatform::UILabel> m_roomName, m_userCount, m_roomID, m_role, m_detail;
    std::shared_ptr<zmplatform::UIButton> m_join;
    std::shared_ptr<RoomListInfoViewModel> m_viewModel;
    std::weak_ptr<RoomListCellDelegate> m_delegate;
};

class RoomListCreateCell : public RoomListCell {
public:
    static constexpr const char* kReuseIdentifier = "MyCreateIdentifier";
    // The room table's row height for managed rooms.
    static constexpr double kRowHeight = 110;

    explicit RoomListCreateCell(std::string reuseIdentifier = kReuseIdentifier);

    static std::shared_ptr<RoomListCreateCell> makeFromStoryboard();

    // The border line width: 1 point on systems before 10, 0.5 from 10 on.
    static double lineWidth();

    void awakeFromNib() override;

    zmplatform::UIButton* editorButton() const { return m_editor.get(); }
    zmplatform::UIButton* shareButton() const { return m_share.get(); }
    zmplatform::NSLayoutConstraint* middleSpaceConstraint() const { return m_middle.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<zmplatform::UIButton> m_editor, m_share;
    zmplatform::NSLayoutConstraintRef m_middle;
};
