// The selected-contacts tray: one process-wide bar along the bottom of the screen that collects
// the users chosen while the address book is open in a selection mode (1 invite into the
// meeting, 2 the members of a new group), at most kMaxCount of them. It shows the count out of
// 100 ("#FF9595" at 100, else "#3290F6"), the nicknames in a horizontal strip, each followed by
// ";", and a confirm button, enabled in mode 0 always, in mode 1 from one user on and in mode 2
// from two on. It slides up when its list stops being empty and down when it becomes empty.
//
// A selection begins with showContainerViewToView (the host view is held weakly; once it is
// gone the key window stands in) and every way out of it calls dismiss, which clears every
// listed user's isSelected, empties the list, slides down and takes the tray off the screen.
//
// Membership is by object: the address book keeps one OnlineUserViewModel per company user,
// shared by every screen. addUser answers true when the user is listed afterwards (also when it
// already was: nothing changes then), false at the limit. addUserList takes all the users it
// names that are not listed yet, or none when they would pass the limit; a user named twice is
// counted once. Removing a user that is not listed changes nothing and slides nothing.
//
// The screens open in a selection mode follow every call of pushSheetView and popSheetView
// (also the calls that change nothing: the tray was already up or down) through
// pushSheetViewSignal and popSheetViewSignal, and the calls of dismiss through dismissSignal;
// each is sent once the call's own work is done.
//
// Rotation: the tray follows the device's orientation notification: a turn between portrait and
// landscape lays it out at the coming screen's full width, bottom-aligned while up.
//
// Views for tests: the root "contactSelectResultView", the count "selectCountLab", the confirm
// button "confirmBtn", the strip "contactSelectResultStrip", each name cell
// "contactSelectResult_<user id>".
//
// Main thread only (views); instance() may be called first from any thread and makes the tray
// once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Disposable.h"
#include "platform/reactive/Subject.h"
#include "platform/uikit/CollectionView.h"
#include "platform/uikit/Controls.h"

class ContactSelectResultCell : public zmplatform::UICollectionViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ContactSelectResultCell";
    explicit ContactSelectResultCell(const zmplatform::CGRect& frame = zmplatform::CGRectZero);

    void bindViewModel(const std::shared_ptr<OnlineUserViewModel>& viewModel);
    const std::shared_ptr<OnlineUserViewModel>& viewModel() const { return m_viewModel; }
    zmplatform::UILabel* titleLab() const { return m_titleLab.get(); }
    void layoutSubviews() override;

private:
    std::shared_ptr<OnlineUserViewModel> m_viewModel;
    std::shared_ptr<zmplatform::UILabel> m_titleLab, m_separator;
};

class ContactSelectResultContainer : public zmplatform::Object,
                                     public zmplatform::UICollectionViewDataSource,
                                     public zmplatform::UICollectionViewDelegate {
public:
    static constexpr size_t kMaxCount = 100;
    using UserList = OnlineUserViewModel::List;
    using ConfirmBlock = std::function<void(UserList& users)>;

    static std::shared_ptr<ContactSelectResultContainer> instance();

    void showContainerViewToView(const std::shared_ptr<zmplatform::UIView>& toView, uint64_t mode, ConfirmBlock confirmBlock);
    bool addUser(const std::shared_ptr<OnlineUserViewModel>& user);
    bool addUserList(const UserList* users);
    bool addUserList(const UserList& users) { return addUserList(&users); }
    void removeUser(const std::shared_ptr<OnlineUserViewModel>& user);
    void removeUserList(const UserList* users);
    void removeUserList(const UserList& users) { removeUserList(&users); }
    void dismiss();
    // Puts the tray back onto the host view (the key window when it is gone).
    void restory();
    void pushSheetView();
    void popSheetView();
    void updateUI();
    // Hands the live list (not a copy) to the confirm callback, when there is one.
    void didClickConfirmBtn();

    zmplatform::rx::Signal<zmplatform::rx::Unit> pushSheetViewSignal() const { return m_pushed.signal(); }
    zmplatform::rx::Signal<zmplatform::rx::Unit> popSheetViewSignal() const { return m_popped.signal(); }
    zmplatform::rx::Signal<zmplatform::rx::Unit> dismissSignal() const { return m_dismissed.signal(); }

    const UserList& resultUserList() const { return m_users; }
    uint64_t mode() const { return m_mode; }
    bool isPop() const { return m_isPop; }
    int64_t lastOrientation() const { return m_lastOrientation; }
    // 124 on a device with a home indicator, else 90.
    int64_t height() const;
    // Keeps a list's bottom inset clear of the tray: inset(height()) now if the tray is up and
    // whenever it comes up, inset(0) whenever it goes; main thread. Ends with the disposable.
    zmplatform::rx::Disposable followBottomInset(std::function<void(zmplatform::CGFloat)> inset);
    // The host view; once it is gone, the key window (which is then kept as the host).
    zmplatform::UIView* toView();

    zmplatform::UIView* view() const { return m_view.get(); }
    zmplatform::UICollectionView* collectionView() const { return m_collectionView.get(); }
    zmplatform::UILabel* selectCountLab() const { return m_selectCountLab.get(); }
    zmplatform::UIButton* confirmBtn() const { return m_confirmBtn.get(); }

    // Name strip.
    long numberOfItemsInSection(zmplatform::UICollectionView& c, long section) override;
    zmplatform::UICollectionViewCellRef cellForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                               zmplatform::NSIndexPath indexPath) override;
    std::optional<zmplatform::CGSize> sizeForItemAtIndexPath(zmplatform::UICollectionView& c,
                                                             zmplatform::NSIndexPath indexPath) override;

private:
    void setupUI();
    void bindViewModel();
    void layoutTray();
    void orientationChanged(int64_t orientation);
    bool contains(const OnlineUserViewModel* user) const;
    std::shared_ptr<ContactSelectResultContainer> self();

    UserList m_users;
    uint64_t m_mode = 0;
    ConfirmBlock m_confirmBlock;
    std::weak_ptr<zmplatform::UIView> m_toView;
    bool m_isPop = false;
    int64_t m_lastOrientation = 0;
    std::shared_ptr<zmplatform::UIView> m_view;
    std::shared_ptr<zmplatform::UICollectionView> m_collectionView;
    std::shared_ptr<zmplatform::UILabel> m_titleLab, m_selectCountLab, m_limitLab;
    std::shared_ptr<zmplatform::UIButton> m_confirmBtn;
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_pushed, m_popped, m_dismissed;
    zmplatform::NotificationToken m_orientationToken;
};
