// The search over all company users of the address book, presented full screen by the address
// book (its search field, and the department screens' search button). The creator sets the
// users (setAllUserViewModelList), where a fresh list comes from after each load
// (setAllUserViewModelSource), and the contacts mode (0 browse, 1 invite, 2 new group) before
// the view loads.
//
// Typing filters the users by nickname: every user whose nickname holds the text, compared
// case-insensitively (Unicode simple case folding), in the list's order; nothing for an empty
// text; no trimming, no minimum length. The rows are the contact user rows, on the same user
// objects as everywhere else, so a selection made here is the address book's selection. The
// footer shows "personInTotal" with the number of matches, or "noSearchResults".
//
// "kContactsDataReload" (the address book finished a load; handled on the main thread) takes a
// fresh copy of the list from the source and runs the search again with the current text: the
// search never reads the address book's own list while a load refills it.
//
// The selection tray's view is moved onto this screen in every mode. In the selection modes
// the table keeps clear of the tray, the tray's dismiss closes this screen (without animation),
// and cancel puts the tray back onto the address book (restory) before closing. The search
// bar's cancel button stays enabled when the field stops editing.
//
// Orientation: rotates only in mode 1; presented in the device's landscape orientation in mode
// 1 while the device is held so, else in portrait.
//
// Views for tests: the search bar "contactsSearchBar" with its cancel button "searchCancelBtn",
// the table "searchTableView", the footer count "userCountLab".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"
#include "platform/uikit/TextInput.h"

class ContactsSearchViewController : public ZMViewController,
                                     public zmplatform::UISearchBarDelegate,
                                     public zmplatform::UITableViewDataSource,
                                     public zmplatform::UITableViewDelegate {
public:
    static constexpr const char* kContactsDataReload = "kContactsDataReload";
    using Source = std::function<OnlineUserViewModel::List()>;

    ContactsSearchViewController();

    const OnlineUserViewModel::List& allUserViewModelList() const { return m_allUserViewModelList; }
    // Also empties the results.
    void setAllUserViewModelList(OnlineUserViewModel::List users);
    // Where the list comes from again after each load (main thread); none keeps the list.
    void setAllUserViewModelSource(Source source) { m_source = std::move(source); }
    const OnlineUserViewModel::List& resultList() const { return m_resultList; }
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode) { m_contactsMode = mode; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void bindViewModel() override;

    // Runs the search for text (the search bar's delegate operation).
    void textDidChange(zmplatform::UISearchBar& bar, const std::string& text) override;
    void searchBarCancelButtonClicked(zmplatform::UISearchBar& bar) override;
    void searchBarTextDidEndEditing(zmplatform::UISearchBar& bar) override;

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    bool shouldAutorotate() const override { return m_contactsMode == 1; }
    unsigned supportedInterfaceOrientations() const override { return 30; }
    int preferredInterfaceOrientationForPresentation() const override;

    zmplatform::UISearchBar* searchBar() const { return m_searchBar.get(); }
    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UILabel* userCountLab() const { return m_userCountLab.get(); }
    zmplatform::CGFloat tableBottomInset() const { return m_bottomInset; }

    // Whether nickname holds text, compared case-insensitively; false for an empty text.
    static bool nicknameMatches(const std::string& nickname, const std::string& text);

private:
    void setupUI();
    void search(const std::string& text);
    void setBottomInset(zmplatform::CGFloat inset);

    OnlineUserViewModel::List m_allUserViewModelList;
    OnlineUserViewModel::List m_resultList;
    Source m_source;
    uint64_t m_contactsMode = 0;
    std::shared_ptr<zmplatform::UIView> m_header;
    std::shared_ptr<zmplatform::UISearchBar> m_searchBar;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::shared_ptr<zmplatform::UILabel> m_userCountLab;
    zmplatform::CGFloat m_bottomInset = 0;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::NotificationToken m_reloadToken;
};
