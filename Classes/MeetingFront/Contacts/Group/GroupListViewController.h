// The user's contact groups (GroupListViewModel), titled "myGroup", one GroupTableViewCell a
// group. The creator sets groupListViewModel and contactsMode (0 browse, 1 invite, 2 new group)
// before the view loads.
//
// Browse mode: the create button ("create_icon" on the right of the bar while there are groups,
// the empty state's "createGroup" button under "contact_group_empty" and "noGroup" while there
// are none) opens the address book in mode 2 with fewer than 10 groups, else shows the tip
// "maximumNumberOfGroups" (the favourites group does not count). A swipe deletes a group after
// the alert "deleteGroup" / "areYouSureToDelete" ("Cancel", then the destructive "delete");
// once the server accepted, the table is rebuilt from the list (a list rebuilt while the
// deletion waited may have moved the group) and the bar button follows. A tap opens the row's
// options sheet (call, view).
//
// Selection modes: no create button, no empty state, no deletion; a tap opens the group's
// member screen, and the table's bottom keeps clear of the selection tray.
//
// The table reloads on each value of the list's reloadSubject.
//
// Views for tests: the table "groupListTableView", the bar button "createGroupBtn", the empty
// state's button "emptyDataSetButton", the rows "group_<group id>".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupListViewModel.h"
#include "platform/emptyset/EmptyDataSet.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/TableView.h"

class GroupListViewController : public ZMViewController,
                                public zmplatform::UITableViewDataSource,
                                public zmplatform::UITableViewDelegate,
                                public zmplatform::EmptyDataSetSource,
                                public zmplatform::EmptyDataSetDelegate {
public:
    static constexpr size_t kMaxGroupCount = 10;

    const std::shared_ptr<GroupListViewModel>& groupListViewModel() const { return m_groupListViewModel; }
    void setGroupListViewModel(std::shared_ptr<GroupListViewModel> viewModel);
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode) { m_contactsMode = mode; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void bindViewModel() override;

    void didClickCreateGroupBtn();
    void pushGroupViewControllerWithViewModel(const std::shared_ptr<GroupViewModel>& group);
    void updateRightButtonItem();

    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    const zmplatform::UIBarButtonItemRef& createGroupBtnItem() const { return m_createGroupBtnItem; }
    const zmplatform::EmptyDataSet* emptyDataSet() const { return m_emptyDataSet.get(); }
    zmplatform::CGFloat tableBottomInset() const { return m_bottomInset; }

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    bool canEditRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;
    void commitEditingStyle(zmplatform::UITableView& t, zmplatform::UITableViewCellEditingStyle style,
                            zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    zmplatform::UIImageRef imageForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    std::optional<zmplatform::NSAttributedString> descriptionForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    std::optional<zmplatform::NSAttributedString> buttonTitleForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    zmplatform::UIImageRef buttonBackgroundImageForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    void emptyDataSetDidTapButton(zmplatform::UIScrollView& scrollView) override;

private:
    void setupUI();
    void reloadTable();
    void setBottomInset(zmplatform::CGFloat inset);
    // The group of a row now (null for a row the list no longer has).
    std::shared_ptr<GroupViewModel> groupAt(long row) const;
    void deleteGroup(const std::shared_ptr<GroupViewModel>& group);

    std::shared_ptr<GroupListViewModel> m_groupListViewModel;
    uint64_t m_contactsMode = 0;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    zmplatform::UIBarButtonItemRef m_createGroupBtnItem;
    std::unique_ptr<zmplatform::EmptyDataSet> m_emptyDataSet;
    zmplatform::CGFloat m_bottomInset = 0;
    zmplatform::rx::CompositeDisposable m_bindings;
};
