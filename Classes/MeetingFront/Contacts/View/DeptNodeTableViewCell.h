// The row of one department: check box (selection modes), the team icon, the name, the member
// count "(n)" of the whole subtree and the arrow.
//
// Check states live in the view models. A bound row follows its department's isSelected (the
// current value at binding, then each change, on the main queue): it sets the check box and
// posts "kContactSelectUserNotifi" followed by the parent department's id, so the parent's row
// recomputes in turn; and on "kContactSelectUserNotifi" followed by its own department's id it
// sets the department's isSelected from isAllUserSelected. A selection change below a
// department so climbs through the bound rows, and stops where nothing changes: a department
// named as its own parent posts nothing for itself, and a loop of parents in a tree from the
// server ends once the recomputed values stop changing.
//
// The check box selects or clears the whole subtree: clearing takes every user of the subtree
// out of the selection tray; ticking asks the tray to take them all, and a refusal (the tray
// would pass 100) leaves everything unselected and shows "exceededTheMaximumNumberOfPeople".
//
// Views for tests: the row "dept_<department id>", "checkBtn", "titleLab", "peopleCountLab".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/MeetingFront/Contacts/ViewModel/DeptNodeViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class DeptNodeTableViewCell : public zmplatform::UITableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "DeptNodeTableViewCell";

    explicit DeptNodeTableViewCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                                   std::string reuseIdentifier = kReuseIdentifier);
    ~DeptNodeTableViewCell() override;

    void bindViewModel(const std::shared_ptr<DeptNodeViewModel>& viewModel);
    const std::shared_ptr<DeptNodeViewModel>& viewModel() const { return m_viewModel; }
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode);
    void didClickCheckBtn();

    void prepareForReuse() override;
    void layoutSubviews() override;

    zmplatform::UIImageView* icon() const { return m_icon.get(); }
    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    zmplatform::UILabel* peopleCountLab() const { return m_peopleCountLab.get(); }
    zmplatform::UIButton* checkBtn() const { return m_checkBtn.get(); }
    zmplatform::UIImageView* indicatorArrow() const { return m_indicatorArrow.get(); }

private:
    void unbind();

    std::shared_ptr<DeptNodeViewModel> m_viewModel;
    uint64_t m_contactsMode = 0;
    std::shared_ptr<zmplatform::UIImageView> m_icon, m_indicatorArrow;
    std::shared_ptr<zmplatform::UILabel> m_titleLab, m_peopleCountLab;
    std::shared_ptr<zmplatform::UIButton> m_checkBtn;
    std::shared_ptr<zmplatform::UIView> m_line;
    zmplatform::rx::CompositeDisposable m_bindings;
    zmplatform::NotificationToken m_below;
};
