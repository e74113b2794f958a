// The row of one contact group (GroupViewModel), and of the address book's two entry rows
// (favourites and my groups), which carry no view model and show only the icon, the title and
// the arrow.
//
// A group row shows the icon by type (0 "icon_collection", 1 and 2 "icon_group", any other
// keeps the icon), the name, and "(n)" members for type 1 only; the arrow hides. In the selection
// modes (1 invite, 2 new group) a check box 30 wide comes first.
//
// Check states live in the view models: the box follows the group's isSelected (the current
// value at binding, then each change, on the main queue), and every member's isSelected (each
// value, from the current one on) sets the group's isSelected to isAllUserSelected, so the box
// is ticked exactly when all members are. Ticking asks the tray to take the members not in it
// yet; a refusal (the tray would pass 100) leaves the box, the group and the members unticked and
// shows "exceededTheMaximumNumberOfPeople". Unticking takes every member out of the tray and
// unticks them all.
//
// Browse mode: selecting a group row opens the options sheet titled with the group's name:
// "call" (flag 2: the debug line "群组呼叫,<members>", then an instant meeting with the group
// through the application delegate's call view model when there is one) and "view" (flag 3:
// pushDetailViewController with the group).
//
// Views for tests: the row "group_<group id>" (entry rows are named by their screen),
// "checkBtn", "icon", "titleLab", "peopleCountLab", "indicatorArrow".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/Group/GroupViewModel.h"
#include "Classes/MeetingFront/Contacts/View/ContactSheetView.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class GroupTableViewCell : public zmplatform::UITableViewCell, public ContactSheetViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "GroupTableViewCell";
    using PushDetail = std::function<void(const std::shared_ptr<GroupViewModel>& group)>;

    explicit GroupTableViewCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                                std::string reuseIdentifier = kReuseIdentifier);
    ~GroupTableViewCell() override;

    void bindViewModel(const std::shared_ptr<GroupViewModel>& viewModel);
    const std::shared_ptr<GroupViewModel>& viewModel() const { return m_viewModel; }
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode);
    void setPushDetailViewController(PushDetail push) { m_pushDetail = std::move(push); }
    // An entry row of the address book: no view model, this title and icon.
    void setEntry(const std::string& title, const std::string& imageName);

    std::vector<ContactSheetModel> getOptions() const;
    void didSelectItemWithType(int64_t flag) override;
    void didClickCheckBtn();

    void setSelected(bool selected, bool animated = false) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    zmplatform::UIButton* checkBtn() const { return m_checkBtn.get(); }
    zmplatform::UIImageView* indicatorArrow() const { return m_indicatorArrow.get(); }
    zmplatform::UIImageView* icon() const { return m_icon.get(); }
    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    zmplatform::UILabel* peopleCountLab() const { return m_peopleCountLab.get(); }
    // The icon's image name now ("" before one was set).
    const std::string& iconName() const { return m_iconName; }

private:
    void unbind();
    void setIcon(const std::string& name);

    std::shared_ptr<GroupViewModel> m_viewModel;
    uint64_t m_contactsMode = 0;
    PushDetail m_pushDetail;
    std::shared_ptr<zmplatform::UIButton> m_checkBtn;
    std::shared_ptr<zmplatform::UIImageView> m_indicatorArrow, m_icon;
    std::shared_ptr<zmplatform::UILabel> m_titleLab, m_peopleCountLab;
    std::shared_ptr<zmplatform::UIView> m_line;
    std::string m_iconName;
    zmplatform::rx::CompositeDisposable m_bindings;
    // The options sheet this row opened; it stops answering to the row once the row shows
    // another group.
    std::weak_ptr<ContactSheetView> m_sheet;
};
