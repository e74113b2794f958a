// One contact group as the address book shows it: a group the user made (type 1) or the
// favourites group (type 0), its members as the address book's shared OnlineUserViewModel
// objects in listing order, and the group's tick in the selection modes.
//
// Members follow "kAddGroupUser<ID>" and "kRemoveGroupUser<ID>" (object: the user's view model),
// which a user's view model posts after the server accepted a favourites change; a re-bind (or
// updateWithData) moves the observation to the group's current ID and drops the old one.
//
// Threads: a fresh group may be built anywhere (the address book builds it off the main thread,
// where no screen sees it yet); once it is shown (the long-lived favourites group, the groups of
// the group list) its member list, record and tick change on the main thread only: the
// notifications come there, and the address book hands its merges and replays to the main
// queue. reloadSubject sends on the thread that changed the list. No lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "Classes/records/WebRecords.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Subject.h"

class GroupViewModel : public ZMViewModel {
public:
    // User ID to the user's shared view model.
    using AllUserMap = std::map<int64_t, std::shared_ptr<OnlineUserViewModel>>;

    static constexpr const char* kAddGroupUser = "kAddGroupUser";
    static constexpr const char* kRemoveGroupUser = "kRemoveGroupUser";

    ~GroupViewModel() override;

    // create<GroupViewModel>(): an empty record, no members, observing nothing.
    void initialize() override;
    // create<GroupViewModel>(group, users): the members of group found in users (others, the
    // signed-in user among them, skipped), in listing order; favourites members get their mark;
    // then bindViewModel.
    void initWith(std::shared_ptr<tagGroupInfoObj> groupInfo, const AllUserMap& users);

    const std::shared_ptr<tagGroupInfoObj>& groupInfo() const { return m_groupInfo; }
    OnlineUserViewModel::List& userList() { return m_userList; }
    const OnlineUserViewModel::List& userList() const { return m_userList; }
    bool isSelected() const { return m_isSelected.get(); }
    void setIsSelected(bool on) { m_isSelected.set(on); }
    zmplatform::rx::Signal<bool> isSelectedSignal() const { return m_isSelected.signal(); }
    // Sends when a member was added or removed.
    zmplatform::rx::Subject<zmplatform::rx::Unit> reloadSubject() const { return m_reloadSubject; }
    // Sends when the membership observations end (re-bind, destruction).
    zmplatform::rx::Subject<zmplatform::rx::Unit> removeNotifySubject() const { return m_removeNotifySubject; }

    // Takes over the other's record and members (in its order); re-binds. Sends nothing.
    void updateWithData(const std::shared_ptr<GroupViewModel>& other);
    // Appends a user not yet a member (by identity), re-sorts, sends on reloadSubject.
    void addUserVM(const std::shared_ptr<OnlineUserViewModel>& user);
    // Removes a member, sends on reloadSubject; nothing for a non-member.
    void removeUserVM(const std::shared_ptr<OnlineUserViewModel>& user);
    void setUserSelectStatus(bool selected);
    // Every member selected; YES without members.
    bool isAllUserSelected() const;
    // Ends the earlier observations and observes the add and remove notifications of the
    // group's current ID.
    void bindViewModel();

private:
    std::shared_ptr<tagGroupInfoObj> m_groupInfo;
    OnlineUserViewModel::List m_userList;
    zmplatform::rx::Property<bool> m_isSelected{false};
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_reloadSubject;
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_removeNotifySubject;
    zmplatform::NotificationToken m_addToken, m_removeToken;
};
