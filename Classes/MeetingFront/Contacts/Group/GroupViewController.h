// The member screen of one contact group: the members (contact user rows, by the address
// book's shared view models) with the total below them ("personInTotal", hidden without
// members). The favourites group is titled "myCollection" and shows the empty state
// ("contact_phonebook", "noCollectedContacts") without members; other groups are titled by
// their name and show an empty table.
//
// The table reloads, and the count follows, when a member is added or removed (the view
// model's reloadSubject); it reloads on "kContactsDataReload". In the selection modes (1
// invite, 2 new group; set before the view loads) the table's bottom rises by the tray's height
// after each pushSheetView and comes back after each popSheetView, so the last row stays above
// the tray.
//
// Views for tests: the table "groupTableView", the count "userCountLab".
//
// Main thread only: the bindings take the view model's and the notification's events to the
// main queue first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Classes/Base/ZMViewController.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewModel.h"
#include "platform/emptyset/EmptyDataSet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class GroupViewController : public ZMViewController,
                            public zmplatform::UITableViewDataSource,
                            public zmplatform::UITableViewDelegate,
                            public zmplatform::EmptyDataSetSource,
                            public zmplatform::EmptyDataSetDelegate {
public:
    static constexpr const char* kContactsDataReload = "kContactsDataReload";

    static std::shared_ptr<GroupViewController> initWithViewModel(std::shared_ptr<GroupViewModel> viewModel);

    std::shared_ptr<GroupViewModel> groupViewModel() const { return viewModelAs<GroupViewModel>(); }
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode) { m_contactsMode = mode; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void bindViewModel() override;
    void setupUI();

    zmplatform::UITableView* tableView() const { return m_tableView.get(); }
    zmplatform::UILabel* userCountLab() const { return m_userCountLab.get(); }
    const zmplatform::EmptyDataSet* emptyDataSet() const { return m_emptyDataSet.get(); }
    zmplatform::CGFloat tableBottomInset() const { return m_bottomInset; }

    long numberOfRowsInSection(zmplatform::UITableView& t, long section) override;
    zmplatform::UITableViewCellRef cellForRowAtIndexPath(zmplatform::UITableView& t,
                                                         zmplatform::NSIndexPath indexPath) override;
    void didSelectRowAtIndexPath(zmplatform::UITableView& t, zmplatform::NSIndexPath indexPath) override;

    zmplatform::UIImageRef imageForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;
    std::optional<zmplatform::NSAttributedString> descriptionForEmptyDataSet(zmplatform::UIScrollView& scrollView) override;

private:
    bool isCollection() const;
    void reloadTable();
    void refreshCount();
    void setBottomInset(zmplatform::CGFloat inset);

    uint64_t m_contactsMode = 0;
    std::shared_ptr<zmplatform::UITableView> m_tableView;
    std::shared_ptr<zmplatform::UILabel> m_userCountLab;
    std::unique_ptr<zmplatform::EmptyDataSet> m_emptyDataSet;
    zmplatform::CGFloat m_bottomInset = 0;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::NotificationToken m_reloadToken;
};
