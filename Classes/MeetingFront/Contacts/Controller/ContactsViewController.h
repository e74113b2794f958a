// The company address book, in three modes (contactsMode, set before the view loads):
//   0 browse: the address-book tab of the home tab bar, made with a plain make<>();
//   1 invite: picks company users to invite into the running meeting (the meeting's More menu);
//   2 new group: picks the members of a new contact group, then asks its name and creates it
//     (the group list's create button).
// The selection modes are presented full screen in a UIBGNavigationController by
// presentSelectUserViewControllerFromViewController, titled "selectContact", on the tab's view
// model when the tab is in the stacks (the same user objects, so no load), else on their own.
//
// The screen: a search field (editing it opens ContactsSearchViewController instead), then the
// entry rows (favourites "myCollection", and, except in mode 2, the groups "myGroup"), then,
// under "corporateContact", the root department's own users and its sub-departments. The
// footer counts every user of the tree ("personInTotal"). Without users the empty state
// ("contact_phonebook", "noContactsToView") shows, still scrollable. The table stays hidden
// until the first load ended (on "kContactsDataReload"); the navigation bar then shows the
// root department's name (an empty name keeps the title). Mode 0 pulls to refresh, with the busy
// overlay until the load ends.
//
// A change of the tree or of the groups (structChangeSubject) while a deeper screen is pushed
// returns to this screen with the tip "contactStructChange".
//
// Selection: the tray (ContactSelectResultContainer) shows over the navigation controller's
// view and the table keeps clear of it. Its confirm button calls the result callback once with
// the chosen users and closes the screen in mode 1; in mode 2 it asks the group name
// ("groupName", letters a-z and A-Z, digits, underscores and the ideographs U+4E00 to U+9FA5,
// nothing else, not empty; "createGroupNameError" and the dialog again otherwise) and creates
// the group, closing once created. Mode 1 closes (after the message "MeetingInsideNotPermissionTip")
// when the local user may no longer invite online users. Every way out empties the tray.
//
// Errors are shown by the mode-0 screen only (the selection screens borrow its view model); a
// selection screen stops its busy overlay when the group creation ends either way.
//
// When the screen goes it clears the selection marks of the whole tree.
//
// Views for tests: the search field "addressBookSearchBar", the table "contactsTableView", the
// entry rows "myCollectionRow" and "myGroupRow", the department rows "dept_<id>", the user rows
// "onlineUser_<id>", the footer count "userCountLab", the close button "contactsCloseBtn".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Contacts/Controller/DeptNodeViewController.h"
#include "Classes/MeetingFront/Contacts/ViewModel/ContactsViewModel.h"
#include "platform/emptyset/EmptyDataSet.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"
#include "platform/uikit/UIAlertController.h"

class ContactsSearchViewController;

class ContactsViewController : public ZMViewController,
                               public ContactsSearchHost,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate,
                               public zmplatform::UISearchBarDelegate,
                               public zmplatform::EmptyDataSetSource,
                               public zmplatform::EmptyDataSetDelegate {
public:
    static constexpr const char* kContactsDataReload = "kContactsDataReload";
    using SelectResult = std::function<void(const OnlineUserViewModel::List& users)>;
    // An entry row: its title and image name.
    struct Entry {
        std::string title;
        std::string image;
    };

    ContactsViewController() = default;
    ~ContactsViewController() override;

    // Presents the address book in mode over from (see the head of this file); returns the
    // screen.
    static std::shared_ptr<ContactsViewController> presentSelectUserViewControllerFromViewController(
        const zmplatform::UIViewControllerRef& from, uint64_t mode, SelectResult result);

    // The address book (made on first use when none was given).
    std::shared_ptr<ContactsViewModel> contactsViewModel();
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode) { m_contactsMode = mode; }
    void setSelectResultBlock(SelectResult result) { m_selectResultBlock = std::move(result); }
    const std::vector<Entry>& sections();
    const std::shared_ptr<tagCreateGroupInfoObj>& createGroupInfoObj();
    bool isShowLoadDataHUD() const { return m_isShowLoadDataHUD; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void bindViewModel() override;

    void presentSearchViewController() override;
    void loadDataWithShowHUD(bool show);
    void didClickCloseBtn();
    void pushEnterGroupNameView();
    // Whether name may name a group: not empty, only a-z, A-Z, 0-9, "_" and U+4E00 to U+9FA5.
    static bool checkGroupName(const std::string& name);
    void textDidChanged(zmplatform::UITextField& field);
    void createGroup();

    zmplatform::UISearchBar* searchBar() const { return m_searchBar.get(); }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UILabel* userCountLab() const { return m_userCountLab.get(); }
    const std::shared_ptr<zmplatform::UIAlertController>& groupNameAlert() const { return m_groupNameAlert; }
    const zmplatform::EmptyDataSet* emptyDataSet() const { return m_emptyDataSet.get(); }
    zmplatform::CGFloat tableBottomInset() const { return m_bottomInset; }

    long numberOfSections(zmplatform::UITableView& t) override;
    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGFloat> heightForHeaderInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UIViewRef viewForHeaderInSection(zmplatform::UITableView& t, long section) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    bool searchBarShouldBeginEditing(zmplatform::UISearchBar& bar) override;

    zmplatform::UIImageRef imageForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    std::optional<zmplatform::NSAttributedString> descriptionForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    bool emptyDataSetShouldAllowScroll(zmplatform::UIScrollView& scrollView) override { return true; }

private:
    void setupUI();
    void addObserver();
    void reloadData();
    void refreshFooter();
    void setBottomInset(zmplatform::CGFloat inset);
    void confirmSelection(const OnlineUserViewModel::List& users);
    void showGroupNameError(const std::string& name);
    // A new name dialog (groupNameAlert) whose field holds text.
    void makeGroupNameAlert(const std::string& text);
    // Ends the screen: empties the tray, then dismisses the presented navigation (or itself).
    void closeScreen(bool animated);
    // Dismisses the presented navigation (or this screen) once no presentation above it runs.
    void dismissWhenSettled(bool animated);

    std::shared_ptr<ContactsViewModel> rootViewModel() const { return viewModelAs<ContactsViewModel>(); }

    uint64_t m_contactsMode = 0;
    SelectResult m_selectResultBlock;
    std::optional<std::vector<Entry>> m_sections;
    std::shared_ptr<tagCreateGroupInfoObj> m_createGroupInfoObj;
    bool m_isShowLoadDataHUD = false;
    // The tab's view model, borrowed by a selection screen: the tab shows its errors.
    bool m_borrowsTabViewModel = false;
    std::shared_ptr<zmplatform::UISearchBar> m_searchBar;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::shared_ptr<zmplatform::UILabel> m_userCountLab;
    std::shared_ptr<zmplatform::UIAlertController> m_groupNameAlert;
    std::unique_ptr<zmplatform::EmptyDataSet> m_emptyDataSet;
    zmplatform::CGFloat m_bottomInset = 0;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::NotificationToken m_reloadToken;
};
