// The row of one company user in every contacts list: the presence dot (by status: 0
// "state_offline", 1 "state_meeting", 2 "state_online"; any other value keeps the dot), the
// nickname and the favourite mark. The row keeps no state of its own: it mirrors its view
// model's isSelected, isCollection and status.
//
// Browse mode (contactsMode 0): selecting the row opens the contact options sheet titled with
// the nickname: "call" (flag 2) first unless the user is offline, then "collect" (0) or, for a
// favourite, "cancelCollection" (1). A call goes to the application delegate's call view model
// (nothing while there is none); the favourite choices send the view model's request, and the
// mark follows once the server accepted it.
//
// Selection modes (1 invite, 2 new group): a check box 30 wide; selecting the row or tapping the
// box puts the user into the selection tray or takes the user out. A full tray refuses: the user
// stays unselected and the tip "exceededTheMaximumNumberOfPeople" shows.
//
// Every value of the user's isSelected (the current one at binding, then each assignment, on the
// main queue) sets the check box and posts "kContactSelectUserNotifi" followed by the user's
// deptId in decimal, without object, so that the department rows recompute their boxes.
//
// Views for tests: the row "onlineUser_<user id>", "checkBtn", the dot "icon", "titleLab",
// "collectImgView".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/View/ContactSheetView.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "platform/reactive/Disposable.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/TableView.h"

class OnlineUserTableViewCell : public zmplatform::UITableViewCell, public ContactSheetViewDelegate {
public:
    static constexpr const char* kReuseIdentifier = "OnlineUserTableViewCell";
    static constexpr const char* kSelectNotificationPrefix = "kContactSelectUserNotifi";

    explicit OnlineUserTableViewCell(zmplatform::UITableViewCellStyle style = zmplatform::UITableViewCellStyle::Default,
                                     std::string reuseIdentifier = kReuseIdentifier);
    ~OnlineUserTableViewCell() override;

    void bindViewModel(const std::shared_ptr<OnlineUserViewModel>& viewModel);
    const std::shared_ptr<OnlineUserViewModel>& viewModel() const { return m_viewModel; }
    uint64_t contactsMode() const { return m_contactsMode; }
    void setContactsMode(uint64_t mode);

    std::vector<ContactSheetModel> getOptions() const;
    void didSelectItemWithType(int64_t flag) override;
    void didClickCheckBtn();
    void updateOnlineStatusIcon();

    void setSelected(bool selected, bool animated = false) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

    zmplatform::UIImageView* icon() const { return m_icon.get(); }
    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    zmplatform::UIImageView* collectImgView() const { return m_collectImgView.get(); }
    zmplatform::UIButton* checkBtn() const { return m_checkBtn.get(); }
    // The dot's image name now ("" before the first status).
    const std::string& statusImageName() const { return m_statusImage; }

    // Where the contacts rows' tips go: by default a text tip over the key window. Tests put
    // their own; empty restores the default. The presenter is kept under a lock of its own and
    // called without it.
    static void setTipPresenter(std::function<void(const std::string&)> presenter);

private:
    void unbind();

    std::shared_ptr<OnlineUserViewModel> m_viewModel;
    uint64_t m_contactsMode = 0;
    std::shared_ptr<zmplatform::UIImageView> m_icon, m_collectImgView;
    std::shared_ptr<zmplatform::UILabel> m_titleLab;
    std::shared_ptr<zmplatform::UIButton> m_checkBtn;
    std::shared_ptr<zmplatform::UIView> m_line;
    zmplatform::rx::CompositeDisposable m_bindings;
    std::string m_statusImage;
    // The options sheet this row opened; it stops answering to the row once the row shows
    // another user (a table reload reuses rows under an open sheet).
    std::weak_ptr<ContactSheetView> m_sheet;
};

// The tips of the contacts rows (the presenter OnlineUserTableViewCell::setTipPresenter sets).
void ShowContactsTip(const std::string& text);
