// The home page of a signed-in user (scene "HomePageVC" of the "HomePage" storyboard builder,
// given a ZMHomePageViewModel; "/push/HomePage/HomePageVC/ZMHomePageViewModel"): three header
// buttons (join by number, start an instant meeting now, book a meeting; 106 high, the buttons
// 86 high, 9 from the sides and 5 apart) over a grouped list of the week's scheduled meetings,
// one section per day ("ZMMeetingCell" rows, 76 high). Section 0 carries the "More" row
// ("BookMeetingInPastWeek" ... "More"), which selects the main tab bar's second tab and posts
// "MoreScheduleMeetingShowNoti". Without meetings the table's footer is the empty-list view
// (its own "More" row and "NoBookMeetingInPastWeek") and the load-more footer hides.
//
// Refresh: the pull-down reloads from page 1 (clearing the end of the list); the pull-up loads
// the next page while there is one, ends in its no-more-data state after an empty page, and
// without network ends at once with "noInternetTip" (pageCount kept).
//
// Actions: the join screen; an instant meeting named after the cached nickname (else the
// cached user name) plus "instantMeetingRoomNameSuffix", joined by its invitation code read as
// a number (a code that is no number shows "callInvitationFailure" and joins nothing); the
// booking page and a meeting's detail page (through the hooks the booking pages install); row
// taps join (through the mobile-data warning when it applies). Missing rights show
// "InsufficientUserRights".
//
// A presence offline event of reason 50002 signs the user out through the room list screen
// (when there is one) and alerts "forceLogoutTips" (with the user's name), dismissing what the
// tab bar presents first; other reasons do nothing.
//
// Views carry their names as accessibility identifiers ("headerView", "tableView",
// "joinMeetingButton", "startMeetingNowButton", "bookMeetingButton", "moreRow",
// "emptyFooterView"). Every callback holds the screen weakly. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/MeetingFront/HomePage/ZMHomePageViewModel.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingCell.h"
#include "Classes/MeetingFront/RoomList/ZMMeetingListViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Signal.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/UIAlertController.h"

class ZMHomePageButton;

class HomePageViewController : public ZMMeetingListViewController,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate,
                               public MeetingCellDelegate {
public:
    static constexpr const char* kClassName = "HomePageViewController";
    static constexpr const char* kStoryboardName = "HomePage";
    static constexpr const char* kIdentifier = "HomePageVC";
    static constexpr const char* kMoreScheduleShow = "MoreScheduleMeetingShowNoti";
    static constexpr uint64_t kForcedOfflineReason = 50002;
    static constexpr double kHeaderHeight = 106;
    static constexpr double kHeaderButtonHeight = 86;
    static constexpr double kRowHeight = 76;
    static constexpr double kMoreRowHeight = 30;

    // What the screen reaches outside itself; an empty field takes the app's own (the booking
    // pages have none until their screens install them).
    struct Hooks {
        std::function<void(const std::shared_ptr<tagCreateInstantRoomInfoObj>&, WebRequestBack<tagInstantRoomDetailInfoObj>)>
            createInstantMeeting;
        std::function<zmplatform::UIViewControllerRef()> makeBookMeetingPage;
        std::function<zmplatform::UIViewControllerRef(int64_t roomId, std::shared_ptr<ZMMeetingListModel> model)>
            makeBookMeetingDetailPage;
        // The presence connection's offline reasons (the presence adaptor's when empty).
        std::function<zmplatform::rx::Signal<uint64_t>()> offlineEvents;
        // Signs the user out (the live room list screen's loginOut when empty; nothing without one).
        std::function<void()> loginOut;
    };
    static void setHooks(Hooks hooks);
    // Registers the class, the "HomePageVC" scene and the view model's class for the router.
    static void registerClasses();

    HomePageViewController() = default;
    ~HomePageViewController() override;

    std::shared_ptr<ZMHomePageViewModel> viewModel() const { return viewModelAs<ZMHomePageViewModel>(); }

    std::shared_ptr<zmplatform::UIView> headerView;
    std::shared_ptr<zmplatform::UITableView> tableView;
    std::vector<std::shared_ptr<ZMHomePageButton>> headerButtons;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void bindViewModel() override;
    void setupView();
    void setRefreshStateTitle(zmplatform::UITableView& table);
    void addTapGesture(const std::shared_ptr<zmplatform::UIView>& view, const std::string& method);

    // ---- actions ----
    void go2JoinMeeting();
    void go2StartMeetingNow();
    void go2CreateBookMeeting();
    void go2BookMeetingList();
    void go2BookMeetingDetail(int64_t roomId);
    void go2ScheduleMeetingDetailWithCell(ZMMeetingCell& cell) override;
    // The forced sign-out; the alert it showed (made also when it could not show).
    std::shared_ptr<zmplatform::UIAlertController> paasOnlineKicked();
    void pullDown();
    void pullUp();

    // The empty-list footer and a "More" row.
    zmplatform::UIViewRef emptyFooterView();
    zmplatform::UIViewRef moreRow();

    // ---- table ----
    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;
    std::optional<double> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    std::optional<double> heightForFooterInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath ip) override;

private:
    std::weak_ptr<HomePageViewController> weakSelf();
    const tagScheduleInfoObj* entryAt(long section, long row) const;
    void offline(uint64_t reason);

    std::vector<zmplatform::NotificationToken> m_observers;
    zmplatform::rx::CompositeDisposable m_bindings;
};
