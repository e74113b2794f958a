// Room search (scene "RoomSearchVC" of the "RoomList" storyboard builder): finds rooms of the
// room list's view model by name while the user types, and joins or shares one from the
// results. It sends no request of its own.
//
// Filtering: an absent or empty query ends searching and changes nothing else (no rows; the
// last results and the no-result label stay as they were); any other query keeps, in the
// list's order, the rooms whose name contains it ignoring case and accents
// (RoomListViewModel::nameContains) and shows noResultLabel exactly when none does. The
// results are a snapshot: a reload of the room list changes them only at the next edit.
// While an edit is applied the table takes no touches.
//
// A tap on a result (row or join button) joins it with the list's join command; on mobile
// data the list base's warning comes first (the list screen's view model is a
// ZMMeetingListModel, so the same warning as the other lists). A result's share button shares
// the room by its place in the whole list (nothing when it has left the list).
//
// The navigation bar is hidden while this screen is on top and shown again for the screen
// that follows. Views carry their outlet names as accessibility identifiers. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingFront/RoomList/RoomListCell.h"
#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIViewController.h"

class ZMCustomSearchBar;

class RoomSearchViewController : public ParentViewController,
                                 public zmplatform::UITableViewDataSource,
                                 public zmplatform::UITableViewDelegate,
                                 public zmplatform::UISearchBarDelegate,
                                 public RoomListCellDelegate {
public:
    static constexpr const char* kClassName = "RoomSearchViewController";
    static constexpr const char* kStoryboardName = "RoomList";
    static constexpr const char* kIdentifier = "RoomSearchVC";
    static constexpr const char* kSearchJoinIdentifier = "SearchJoinIdentifier";
    static constexpr const char* kEmptyCellId = "emptyCellId";
    static constexpr double kRowHeight = 86;
    static constexpr double kHeaderHeight = 0.1;
    static constexpr double kFooterHeight = 10;
    static constexpr double kBarHeight = 56;
    static constexpr double kCancelWidth = 60;

    // Registers the class and the scene.
    static void registerClasses();

    RoomSearchViewController();
    ~RoomSearchViewController() override;

    std::shared_ptr<RoomListViewModel> viewModel;

    // ---- the scene's elements ----
    std::shared_ptr<ZMCustomSearchBar> searchBar;
    std::shared_ptr<zmplatform::UITableView> tableView;
    std::shared_ptr<zmplatform::UIButton> cancelButton;
    std::shared_ptr<zmplatform::UILabel> noResultLabel;
    std::shared_ptr<zmplatform::UIView> backView;

    bool isSearching() const { return m_searching; }
    const RoomListViewModel::Items& searchResultArray() const { return m_results; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void hideKeyboard();
    void cancelButtonClick();
    void filterRoomList(const std::optional<std::string>& text);

    // ---- search bar ----
    bool shouldChangeTextInRange(zmplatform::UISearchBar& bar, zmplatform::Utf16Range range,
                                 const std::string& replacement) override;
    void textDidChange(zmplatform::UISearchBar& bar, const std::string& text) override;
    void searchBarTextDidBeginEditing(zmplatform::UISearchBar& bar) override;
    void searchBarSearchButtonClicked(zmplatform::UISearchBar& bar) override;
    void searchBarCancelButtonClicked(zmplatform::UISearchBar& bar) override;

    // ---- table ----
    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<double> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    void scrollViewDidScroll(zmplatform::UIScrollView& s) override;

    // ---- cells ----
    void roomListCell_didClickedJoinMeetingButton(RoomListCell& cell, zmplatform::UIButton& button) override;
    void roomListCell_didClickedShareButton(RoomListCell& cell, zmplatform::UIButton& button) override;

private:
    std::shared_ptr<RoomSearchViewController> self();
    void BuildScene();

    bool m_searching = false;
    RoomListViewModel::Items m_results;
    // The stack this screen is shown in, while it is shown.
    std::weak_ptr<zmplatform::UINavigationController> m_navigation;
};
