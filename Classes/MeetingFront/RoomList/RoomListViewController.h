// The room list screen, first tab of the signed-in app (scene "RoomListVC" of the "RoomList"
// storyboard builder, given a RoomListViewModel with setZMViewModel).
//
// Layout: a header of three ZMHomePageButtons (join, start now, book; 106 high, the buttons 86
// high, 9 from the sides and 5 apart), a 40-point bar with the three segment titles ("CloudRoom",
// "BookAMeeting", "InstantMeeting", a ZMNavigationTitleView narrower than the screen by 40 on a
// phone whose longer side is 568 points, else 60 in English and 120 otherwise) and the search
// button, and below them one of three tables: rooms (tableView), scheduled meetings by day
// (meetingScheduleTableView), instant meetings (meetingTableView). Each table has a pull-down
// header and a load-more footer (the instant one's footer stays hidden) and an empty state
// ("NoBookMeeting", "NoMeetingSchedule").
//
// Refresh: a room pull-down shows "updated" for a second after the load ends; the first
// load-more that finds no further rooms shows "allloaded", later ones "nomore", a partial page
// starts the count again; three seconds after each the footer's title is empty and it may load
// again. No load-more starts while the user is in a meeting. Without internet a pull ends at
// once with "noInternetTip" (the scheduled pull-down excepted: its load reports the error).
// The instant table's pull-down reloads the instant meetings.
//
// Actions: the header buttons (join screen; start an instant meeting named after the user,
// joined by its invitation code read as a 64-bit number; booking page), the search button (a new
// "RoomSearchVC" screen each time), row taps (through the mobile-data warning when it applies),
// the room cells' join and share buttons, swipe to delete managed rooms, the scheduled cell's
// detail area. An invitation code that is not a number shows "callInvitationFailure" and joins
// nothing. Operations for the rest of the app: loginOut, cancelStartupRoom, relogin,
// setIsRelogin. "kPaasOnlineReconnectFail" signs the user out and tells them, after the meeting
// screen (when there is one) has left its room.
//
// Views carry their outlet names as accessibility identifiers; the header buttons are
// "joinMeetingButton", "startMeetingNowButton" and "bookMeetingButton".
//
// Every callback holds the screen weakly; completions that arrive after the screen went do
// nothing to it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/RoomList/RoomListCell.h"
#include "Classes/MeetingFront/RoomList/RoomListViewModel.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingCell.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"
#include "Classes/MeetingInside/Main/RoomListRelogging.h"
#include "platform/emptyset/EmptyDataSet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"

class ZMCustomSearchBar;
class ZMHomePageButton;
class ZMNavigationTitleView;

class RoomListViewController : public ZMMeetingListViewController,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate,
                               public zmplatform::UISearchBarDelegate,
                               public zmplatform::EmptyDataSetSource,
                               public zmplatform::EmptyDataSetDelegate,
                               public RoomListCellDelegate,
                               public MeetingCellDelegate,
                               public RoomListRelogging {
public:
    static constexpr const char* kClassName = "RoomListViewController";
    static constexpr const char* kStoryboardName = "RoomList";
    static constexpr const char* kIdentifier = "RoomListVC";
    static constexpr const char* kSearchIdentifier = "RoomSearchVC";
    static constexpr const char* kPaasOnlineReconnectFail = "kPaasOnlineReconnectFail";
    static constexpr const char* kChangeToForeground = "changeToForeground";
    static constexpr const char* kMoreScheduleShow = "MoreScheduleMeetingShowNoti";
    static constexpr const char* kEmptyCellId = "emptyCellId";
    static constexpr double kHeaderHeight = 106;
    static constexpr double kHeaderButtonHeight = 86;
    static constexpr double kFooterHeight = 40;
    static constexpr double kSearchButtonWidth = 50;
    static constexpr double kTiny = 0.000001;
    static constexpr uint32_t kUpdatedTitleMs = 1000;
    static constexpr uint32_t kNoMoreTitleMs = 3000;
    static constexpr int64_t kCustomErrorCode = 20820;

    // What the screen reads or opens outside itself; an empty field takes the app's own.
    struct Hooks {
        std::function<bool()> isCascadeServer;
        std::function<bool()> isEnglishLanguage;
        // Sends the request; the completion runs on the main thread (at once without internet).
        std::function<void(const std::shared_ptr<tagCreateInstantRoomInfoObj>&,
                           WebRequestBack<tagInstantRoomDetailInfoObj>)>
            createInstantMeeting;
        // The booking page, and the detail page of a booked room with its list model.
        std::function<zmplatform::UIViewControllerRef()> makeBookMeetingPage;
        std::function<zmplatform::UIViewControllerRef(int64_t roomId, std::shared_ptr<ZMMeetingListModel> model)>
            makeBookMeetingDetailPage;
        // The living meeting screen: whether there is one, and asking it to leave with the
        // completion it runs once it has gone.
        std::function<bool(std::function<void()> complete)> quitMeetingScreen;
    };
    static void setHooks(Hooks hooks);

    // Registers the class, the "RoomListVC" scene and the relogin the list base asks for.
    static void registerClasses();

    RoomListViewController();
    ~RoomListViewController() override;

    std::shared_ptr<RoomListViewModel> viewModel() const { return viewModelAs<RoomListViewModel>(); }

    // ---- views ----
    std::shared_ptr<zmplatform::UITableView> tableView;
    std::shared_ptr<ZMCustomSearchBar> searchBar;
    std::shared_ptr<zmplatform::UIView> noMeetingView;
    std::shared_ptr<zmplatform::UILabel> searchResultLabel;
    std::shared_ptr<zmplatform::UIView> segmentedView;
    std::shared_ptr<zmplatform::UIView> headerView;
    std::shared_ptr<zmplatform::UIView> footerView;
    std::shared_ptr<ZMNavigationTitleView> titleView;
    std::shared_ptr<zmplatform::UIButton> searchButton;
    std::shared_ptr<zmplatform::UITableView> meetingScheduleTableView;
    std::shared_ptr<zmplatform::UITableView> meetingTableView;
    std::vector<std::shared_ptr<ZMHomePageButton>> headerButtons;
    std::shared_ptr<zmplatform::UIView> shareButton;

    int64_t titleButtonSelectIndex = 0;
    int32_t showNoDataCountCanJoinRoom = 0;
    int32_t showNoDataCountMyCreateRoom = 0;

    // ---- life cycle and building ----
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void bindViewModel() override;
    void setupView();
    void setupUI();
    void setTableViewUI();
    void setMeetingUI();
    void setRefreshStateTitle(zmplatform::UITableView& table);
    std::vector<std::string> navigationTitles() const;
    // The title bar's width for the current screen and language.
    static double titleViewWidth(double screenWidth, double screenHeight, bool english);
    void switchSegmentedButton(int64_t index);
    void handleRefresh();
    void addTapGesture(const std::shared_ptr<zmplatform::UIView>& view, const std::string& method);

    // ---- refresh actions ----
    void roomPullDown();
    void roomLoadMore();
    void schedulePullDown();
    void scheduleLoadMore();
    void instantPullDown();

    // ---- operations for the rest of the app ----
    void loginOut();
    void cancelStartupRoom();
    // Also what the meeting screen asks when it leaves (RoomListRelogging).
    void relogin() override;
    void setIsRelogin() override;

    // ---- actions ----
    void go2JoinMeeting();
    void go2StartMeetingNow();
    void go2CreateBookMeeting();
    void jumpToSearchView();
    void go2BookMeetingDetail(int64_t roomId);
    void paasOnlineReconnectFail();
    void loginOutAndReconnectFailTips();
    // A whole decimal number in the signed 64-bit range; nullopt for anything else.
    static std::optional<int64_t> invitationCodeNumber(const std::string& code);
    // The lists' "start meeting now": the right to start one is checked ("InsufficientUserRights"
    // on `view` without it), an instant meeting named after the cached nickname is created through
    // `create` (the web bridge when empty) and joined by its invitation code through `join`, which
    // answers whether it joined (false once the screen that asked is gone: then no mark is left).
    using InstantMeetingCreator = std::function<void(const std::shared_ptr<tagCreateInstantRoomInfoObj>&,
                                                     WebRequestBack<tagInstantRoomDetailInfoObj>)>;
    static void startInstantMeeting(zmplatform::UIView* view, const InstantMeetingCreator& create,
                                    std::function<bool(const std::shared_ptr<TagRoomInfoObj>&)> join);

    // ---- table data source and delegate ----
    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    zmplatform::UITableViewCellRef emptyCell(zmplatform::UITableView& t);
    bool canEditRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    void commitEditingStyle(zmplatform::UITableView& t, zmplatform::UITableViewCellEditingStyle style,
                            zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<double> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;

    // ---- cells ----
    void roomListCell_didClickedJoinMeetingButton(RoomListCell& cell, zmplatform::UIButton& button) override;
    void roomListCell_didClickedShareButton(RoomListCell& cell, zmplatform::UIButton& button) override;
    void go2ScheduleMeetingDetailWithCell(ZMMeetingCell& cell) override;

    // ---- search bar ----
    void textDidChange(zmplatform::UISearchBar& bar, const std::string& text) override;
    void searchBarTextDidBeginEditing(zmplatform::UISearchBar& bar) override;
    void searchBarCancelButtonClicked(zmplatform::UISearchBar& bar) override;
    void searchBarSearchButtonClicked(zmplatform::UISearchBar& bar) override;
    bool shouldChangeTextInRange(zmplatform::UISearchBar& bar, zmplatform::Utf16Range range,
                                 const std::string& replacement) override;

    // ---- empty state ----
    zmplatform::UIImageRef imageForEmptyDataSet(zmplatform::UIScrollView& s) override;
    std::optional<zmplatform::NSAttributedString> descriptionForEmptyDataSet(zmplatform::UIScrollView& s) override;
    bool emptyDataSetShouldAllowScroll(zmplatform::UIScrollView& s) override { return true; }
    zmplatform::EmptyDataSet* emptyDataSetOf(const zmplatform::UITableView& t) const;

private:
    std::shared_ptr<RoomListViewController> self();
    std::weak_ptr<RoomListViewController> weakSelf();
    void joinRoom(const std::shared_ptr<TagRoomInfoObj>& room);
    void reloadTable(zmplatform::UITableView& t);
    void endScheduleLoad();

    std::unique_ptr<zmplatform::EmptyDataSet> m_roomEmpty, m_scheduleEmpty, m_instantEmpty;
    std::vector<zmplatform::NotificationToken> m_observers;
    zmplatform::rx::CompositeDisposable m_bindings;
};
