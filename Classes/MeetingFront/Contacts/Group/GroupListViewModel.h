// The contact groups the signed-in user made (type 1), for the address book and the group list
// screen. The favourites group (type 0) and groups of other types are not listed.
//
// The address book builds a fresh list after each load, asks the held one whether the groups
// changed (isEqual: the same group IDs, whatever their order, names or members) and merges the
// fresh one in (updateWithData: groups still there keep their objects and order and take the
// new record and members, new ones are appended, gone ones removed; nothing is sent). After a
// group was made it rebuilds the list (resetGroupList), which sends one value on reloadSubject.
//
// removeGroupCommand deletes one group (input: its GroupViewModel), one deletion at a time. It
// completes once the server accepted, after taking exactly that object out of the list; it
// fails with an empty error, leaving the list, after showing the server's message as it came,
// "NetworkFailedMsg" for a call without a result record, or "TimeOutHint" when the request's own
// time-out ran out (each request of the web bridge keeps its own time-out callback, so another
// request made meanwhile does not take it).
//
// Threads: a fresh list may be built anywhere (the address book builds it off the main thread,
// where no screen sees it yet); the held list is compared, merged, reset and changed by the
// deletion on the main thread only, where the screens read it. No lock.
#pragma once

#include <memory>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingFront/Contacts/Group/GroupViewModel.h"
#include "Classes/records/WebRecords.h"
#include "platform/reactive/Command.h"
#include "platform/reactive/Subject.h"

class GroupListViewModel : public ZMViewModel {
public:
    using AllUserMap = GroupViewModel::AllUserMap;
    using List = std::vector<std::shared_ptr<GroupViewModel>>;
    using RemoveCommand = zmplatform::rx::Command<std::shared_ptr<GroupViewModel>, zmplatform::rx::Unit>;

    // create<GroupListViewModel>(): empty.
    void initialize() override;
    // create<GroupListViewModel>(groups, users): the type-1 groups in reply order; sends nothing.
    void initWith(std::shared_ptr<::tagGroupListObj> groupList, const AllUserMap& users);

    const std::shared_ptr<::tagGroupListObj>& tagGroupListObj() const { return m_groupListObj; }
    List& groupVMList() { return m_groupVMList; }
    const List& groupVMList() const { return m_groupVMList; }
    zmplatform::rx::Subject<zmplatform::rx::Unit> reloadSubject() const { return m_reloadSubject; }
    const std::shared_ptr<RemoveCommand>& removeGroupCommand() const { return m_removeGroupCommand; }

    // Rebuilds the list from the record (new GroupViewModel objects), then sends one value on
    // reloadSubject.
    void resetGroupList(std::shared_ptr<::tagGroupListObj> groupList, const AllUserMap& users);
    bool isEqual(const GroupListViewModel& other) const;
    void updateWithData(const std::shared_ptr<GroupListViewModel>& other);

private:
    void Fill(const std::shared_ptr<::tagGroupListObj>& groupList, const AllUserMap& users);
    zmplatform::rx::Signal<zmplatform::rx::Unit> Remove(const std::shared_ptr<GroupViewModel>& group);

    std::shared_ptr<::tagGroupListObj> m_groupListObj;
    List m_groupVMList;
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_reloadSubject;
    std::shared_ptr<RemoveCommand> m_removeGroupCommand;
};
