// The department screen: one department of the company tree, its own users first (user rows),
// then its sub-departments (department rows); a tapped sub-department pushes the same screen
// for it, with the same contacts mode (0 browse, 1 invite, 2 new group; set before the view
// loads).
//
// The footer counts every user of the subtree ("personInTotal", set once when the screen is
// built) and hides when the department has no users of its own. A department without users and
// sub-departments shows the empty state ("contact_phonebook", "noContactsToView"), still
// scrollable. The table reloads on "kContactsDataReload" (on the main thread).
//
// Navigation bar: the search button opens the address book's search when the navigation stack
// begins with the address-book screen (a ContactsSearchHost), and does nothing otherwise. In the
// selection modes a close button empties the selection tray (dismiss) and closes the modally
// shown address book, and the table's bottom edge keeps clear of the tray: it rises by the
// tray's height after each pushSheetView and comes back after each popSheetView.
//
// Views for tests: the table "deptTableView", the footer count "userCountLab", the search
// button "deptSearchBtn", the close button "deptCloseBtn".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"
#include "platform/emptyset/EmptyDataSet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

// The address-book screen, at the bottom of the contacts navigation stack, as the department
// screens reach it.
class ContactsSearchHost {
public:
    virtual ~ContactsSearchHost() = default;
    // Presents the contact search screen.
    virtual void presentSearchViewController() = 0;
};

class DeptNodeViewController : public ZMViewController,
                               public zmplatform::UITableViewDataSource,
                               public zmplatform::UITableViewDelegate,
                               public zmplatform::EmptyDataSetSource,
                               public zmplatform::EmptyDataSetDelegate {
public:
    static constexpr const char* kContactsDataReload = "kContactsDataReload";

    static std::shared_ptr<DeptNodeViewController> initWithViewModel(std::shared_ptr<DeptNodeViewModel> viewModel);

    std::shared_ptr<DeptNodeViewModel> deptViewModel() const { return viewModelAs<DeptNodeViewModel>(); }
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode) { m_contactsMode = mode; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void bindViewModel() override;
    void setupUI();
    void didClickSearchBtn();
    void didClickCloseBtn();

    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UILabel* userCountLab() const { return m_userCountLab.get(); }
    const zmplatform::EmptyDataSet* emptyDataSet() const { return m_emptyDataSet.get(); }
    // The table's bottom inset from the view's bottom: the tray's height while it is up.
    zmplatform::CGFloat tableBottomInset() const { return m_bottomInset; }

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    zmplatform::UIImageRef imageForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    std::optional<zmplatform::NSAttributedString> descriptionForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    bool emptyDataSetShouldAllowScroll(zmplatform::UIScrollView& scrollView) override { return true; }

private:
    void reloadTable();
    void setBottomInset(zmplatform::CGFloat inset);

    uint64_t m_contactsMode = 0;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::shared_ptr<zmplatform::UILabel> m_userCountLab;
    std::unique_ptr<zmplatform::EmptyDataSet> m_emptyDataSet;
    zmplatform::CGFloat m_bottomInset = 0;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::NotificationToken m_reloadToken;
};
