// The in-meeting participant list. Mode 0 (entrance 0): the room's participants, opened from the
// meeting; a tap opens the user sheet (presenter role, rename, kick) as the local user's
// permissions allow. Mode 1: the chat's mention picker; the local user is never listed, and with
// the room's chat check on a local attender sees only chairs and presenters; a tap makes the
// participant the chat target and closes the screen, and so does chat being switched off.
//
// Refresh pacing: a refresh asked within 500 ms of the previous request redraws nothing then
// and arms one trailing refresh 0.3 s later (at most one armed at a time, none before the
// screen first appears); the time of the last request is shared by every instance.
//
// Search: the nicknames that contain the search text, case-sensitive; an empty text shows all.
//
// Rename: the dialog's field keeps to NicknameEditRule (20 units with public login, else 64,
// no emoji or control characters); "Ok" with a name empty or made of blanks only opens the
// "nickname empty" warning, whose "Ok" opens the dialog again. An accepted rename goes to the
// room; only a rename of the local user is kept as the name the next login proposes.
//
// A participant who leaves closes the sheet or dialog open for him (one still sliding in closes
// once it is in); a sheet also closes when that participant's presenter state changes. The
// sheet's entries check the local user's right again when pressed, as it may have been
// withdrawn while the sheet was open. A tap on a row outside the shown list does nothing.
//
// The screen follows the room's landscape flag: when about to appear and whenever it lays out
// after the flag changed (a turn of the device lays the screen out anew).
//
// Main thread only (the view model delivers there; the trailing refresh runs on the main queue).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingInside/Participant/ParticipantViewModel.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class ParticipantViewController : public ZMViewController,
                                  public zmplatform::UITableViewDataSource,
                                  public zmplatform::UITableViewDelegate,
                                  public zmplatform::UISearchBarDelegate,
                                  public zmplatform::UITextFieldDelegate {
public:
    using AlertRef = std::shared_ptr<zmplatform::UIAlertController>;
    static constexpr double kRefreshWindowMs = 500;
    static constexpr uint32_t kTrailingRefreshMs = 300;
    static constexpr const char* kOnlineCountNotification = "refreshCurrentRoomOnlineCount";
    static constexpr zmplatform::CGFloat kRowHeight = 52;

    // A new screen in mode 0 with its view model subscribed to the meeting.
    static std::shared_ptr<ParticipantViewController> create();
    ParticipantViewController() = default;
    ~ParticipantViewController() override;

    const std::shared_ptr<ParticipantViewModel>& participantViewModel() const { return m_vm; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // The list turns with the device, to all four orientations.
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    // Landscape hides the status bar, portrait shows it; the back button's image is realigned.
    void orientationChangeUI(bool landscape);

    // ---- the list ----
    void reloadTableView();
    void delayLoadtableView();
    void resetCurrentUserList();
    void performUserListFilter();
    bool isOnSearch() const;
    void resetTitle();
    const std::vector<std::shared_ptr<BaseUser>>& currentUserList() const { return m_currentUserList; }
    const std::vector<std::shared_ptr<BaseUser>>& searchUserList() const { return m_searchUserList; }
    // The list the table shows now.
    const std::vector<std::shared_ptr<BaseUser>>& shownList() const;
    // How many times the list was redrawn (at once or by the trailing refresh).
    uint64_t refreshCount() const { return m_refreshCount; }
    bool canReloadData() const { return m_canReloadData; }

    // A tap on row `row` of the shown list.
    void selectRow(long row);

    // ---- the sheet and the dialogs ----
    void pushSheet();
    void changeNickName();
    void emptyNicknameTips();
    void kickUserOutMeetingRoom();
    void kickUser(int64_t userId, int64_t kickedUserId);
    const AlertRef& userRightSheet() const { return m_userRightSheet; }
    const AlertRef& changeNicknameAlert() const { return m_changeNicknameAlert; }
    const AlertRef& emptyNicknameTipsAlert() const { return m_emptyNicknameTipsAlert; }
    // The name the rename dialog will send.
    const std::string& pendingNickname() const { return m_pendingNickname; }

    // The view a sheet points at on a tablet (shared by every list screen; null before one
    // appeared).
    static zmplatform::UIView* sheetAnchor();

    zmplatform::UISearchBar* searchBar() const { return m_searchBar.get(); }
    zmplatform::UITableView* usersTableView() const { return m_table.get(); }
    zmplatform::UILabel* emptySearchLabel() const { return m_emptyLabel.get(); }

    // ---- table ----
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForRowAtIndexPath(zmplatform::UITableView&, zmplatform::NSIndexPath) override {
        return kRowHeight;
    }
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    // ---- search bar ----
    void textDidChange(zmplatform::UISearchBar& bar, const std::string& text) override;
    void searchBarTextDidBeginEditing(zmplatform::UISearchBar& bar) override;
    void searchBarSearchButtonClicked(zmplatform::UISearchBar& bar) override;
    void searchBarCancelButtonClicked(zmplatform::UISearchBar& bar) override;

    // ---- rename field ----
    bool shouldChangeCharactersInRange(zmplatform::UITextField& field, zmplatform::Utf16Range range,
                                       const std::string& replacement) override;

private:
    void init();
    void subscribeModel();
    void addObservers();
    void afterSelect();
    void commitRename();
    void present(const AlertRef& alert);
    void sheetTitleSetting(zmplatform::UIAlertController& sheet);
    bool holds(const zmplatform::UIAlertController* alert) const;
    // The local user's rights over `user` as they stand now.
    static bool mayRename(const std::shared_ptr<BaseUser>& user);
    static bool mayChangePresenter(const std::shared_ptr<BaseUser>& user);
    static bool mayKick(const std::shared_ptr<BaseUser>& user);
    void closeForUser(AlertRef& alert);
    void closeScreen();
    void placeAnchor();
    std::shared_ptr<ParticipantViewController> self();

    std::shared_ptr<ParticipantViewModel> m_vm;
    std::shared_ptr<zmplatform::UISearchBar> m_searchBar;
    std::shared_ptr<zmplatform::UITableView> m_table;
    std::shared_ptr<zmplatform::UILabel> m_emptyLabel;
    AlertRef m_userRightSheet, m_changeNicknameAlert, m_emptyNicknameTipsAlert;
    std::vector<std::shared_ptr<BaseUser>> m_currentUserList, m_searchUserList;
    std::string m_pendingNickname;
    bool m_canReloadData = false;
    std::optional<bool> m_landscape;
    uint64_t m_refreshCount = 0;
    zmplatform::TimerToken m_trailingRefresh;
    zmplatform::rx::CompositeDisposable m_subscriptions;
};
