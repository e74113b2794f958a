// The in-meeting More page: a grouped table of further meeting actions with a presenter button
// above the rows (not for a listener). No view model: it reads the in-meeting services (users,
// room service, permissions, the event hub's local-user record) and sends its requests
// through the room service's meeting-room adaptor.
//
// Rows are records (text, icon, action name) built from the state on every read after a
// reload; a tap deselects the row and runs the page's action of that name through the page's
// SelectorTable (a name the page lacks, or none, only deselects). Groups: 1 meeting
// information and apply for (or give up) administrator; 2 the beauty and mirroring switch rows;
// 3 the phone-call row (phone-invitation permission) and the call-invitation row (online
// invitation permission, a platform login that is no cascade server, signed in), possibly
// empty; 4 settings. A plain row's accessibility identifier is its action's name
// ("didSelectPhoneCallMeeting" ...). The layout, invite-to-join, cloud-record and audio-translation actions
// exist but no built row names them.
//
// Presenter button: for a presenter "QuitPresent", while applying "Applying", else "Presenter".
// A tap asks the presenter permission first: refused, the message box
// "MeetingInsideNotPermissionTip" and nothing sent; allowed, the role's usage event and data
// state 0 (give up, withdraw) or 1 (apply) for the local user.
//
// Administrator: an administrator confirms giving up (manager state 0, tip
// "YouAreNoLongerAnAdministrator"); anyone else, when allowed to apply, types the chair
// password (capped at 16 characters on the public login server, 64 otherwise; an empty one
// shows "TheAdministratorPasswordWrong" and sends nothing) and the chair-right request goes with
// it as typed; not allowed, the alert "MeetingDontAllowAdministrtor".
//
// Invite link (go2InviteMeeting): the busy overlay, the room query from a background queue,
// then the share sheet with the unregistered users' link, else the registered users' one. The
// overlay ends with the answer, and with the tip "QueryMeetingInfoTimeOut" when the query
// times out or cannot be sent (a private login server).
//
// The page rebuilds its rows on: the local user's data state, the room's record notices, the
// record and invitation permissions, "kNotificationBeautySwitch". A record notice naming the
// local user with status 0 while the room had a record under way shows the message box
// "cloudRecordCompleteTip" (the record row that would show it running is never listed, so its
// listing cannot be the condition).
// A chair-right answer with an error shows its error text; right 3 for the local user the tip
// "AppliedBecomeAdministrator". The watches end with the page.
//
// Main thread only; the invite's query starts on a background queue and answers on the main
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ParentViewController.h"
#include "Classes/MeetingInside/Main/MainMeetingRoomToolView.h"
#include "platform/foundation/SelectorTable.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class ConferenceInfoTableViewController;

// One row: its localised text, icon and the name of the page action a tap runs ("" none).
struct MoreRow {
    std::string text;
    std::string imageName;
    std::string selector;
    std::string detailText;
};

class MoreTableViewController : public ParentViewController,
                                public zmplatform::UITableViewDataSource,
                                public zmplatform::UITableViewDelegate,
                                public zmplatform::UITextFieldDelegate {
public:
    static constexpr const char* kClassName = "MoreTableViewController";
    static constexpr const char* kBeautySwitchNotification = "kNotificationBeautySwitch";
    static constexpr zmplatform::CGFloat kRowHeight = 44;
    static constexpr zmplatform::CGFloat kHeaderHeight = 180;
    static constexpr size_t kPublicPasswordCap = 16;
    static constexpr size_t kPrivatePasswordCap = 64;

    // Registers the page with the class registry, under which the route table's
    // "MoreTableViewModel" finds it.
    static void registerClasses();
    // Where the page's usage events go (tests); empty: the usage agent.
    static void setEventSink(std::function<void(const std::string&)> sink);
    // A new page: the view loaded and the watches made.
    static std::shared_ptr<MoreTableViewController> create();
    MoreTableViewController();
    ~MoreTableViewController() override;

    // The local video view of the meeting screen (kept, not used here).
    void setMyVideo(std::shared_ptr<zmplatform::UIView> video) { m_myVideo = std::move(video); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return 30; }

    // ---- rows ----
    // The groups, built from the state on the first read after a reload.
    const std::vector<std::vector<MoreRow>>& dataSource();
    void reloadTableView();
    void setDataSource2();
    bool haveCloudRecord() const { return m_haveCloudRecord; }
    // Runs the action of the row's record (as a tap on it does, without the table).
    void selectRow(long section, long row);
    // Runs the page action a record names; a name the page lacks, or none, does nothing.
    void selectRecord(const MoreRow& record);

    // ---- actions, by the names the records give ----
    void go2MeetingInfoVC();
    void applyAdministrator();
    void goBeautyVC() {}
    void didSelectPhoneCallMeeting();
    void didSelectCallInvitation();
    void go2SeetingVC();
    void go2Layout();
    void go2CloudRecord();
    void go2InviteMeeting();
    void go2AudioTranslation();
    void mainSpeakerButtonTap();
    void textDidChanged(zmplatform::UITextField& field);
    static const zmplatform::SelectorTable<MoreTableViewController>& actions();

    zmplatform::UITableView* tableView() const { return m_table.get(); }
    CustomToolBarButton* mainSpeakButton() const { return m_mainSpeakButton.get(); }
    const std::shared_ptr<zmplatform::UIAlertController>& passwordAlert() const { return m_passwordAlert; }
    const std::shared_ptr<ConferenceInfoTableViewController>& confInfoTVC() const { return m_confInfoTVC; }

    // ---- table ----
    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return kRowHeight;
    }
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView&, long) override { return 10; }
    std::optional<zmplatform::CGFloat> heightForFooterInSection(zmplatform::UITableView&, long) override { return 0.01; }
    void willDisplayCell(zmplatform::UITableView& t, zmplatform::UITableViewCell& cell, zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

private:
    void init();
    void subscribe();
    void buildDataSource();
    void initMainSpeakerButton();
    void makeHeader();
    void present(const std::shared_ptr<zmplatform::UIAlertController>& alert);
    void showWindowTip(const std::string& text);
    void applyStatusBar();
    std::shared_ptr<MoreTableViewController> self();

    std::shared_ptr<zmplatform::UITableView> m_table;
    std::optional<std::vector<std::vector<MoreRow>>> m_dataSource;
    std::shared_ptr<CustomToolBarButton> m_mainSpeakButton;
    std::shared_ptr<ConferenceInfoTableViewController> m_confInfoTVC;
    std::shared_ptr<zmplatform::UIAlertController> m_passwordAlert;
    std::shared_ptr<zmplatform::UIView> m_myVideo;
    bool m_haveCloudRecord = false;
    bool m_listener = false;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
