// One node of the company's department tree as the address book shows it: the department
// record, its own users (the address book's shared OnlineUserViewModel objects) in listing
// order, its sub-departments in name order, and its check state in the selection modes.
//
// The address book builds a fresh tree from each web result, asks the held tree whether the
// departments changed (isEqual) and merges the fresh tree into it (updateWithData), so that open
// screens keep their nodes.
//
// A tree from the server may repeat a department ID or loop back to a department above: each
// ID is built once and nothing below a repeat is walked. The walk goes down in reply order:
// a node claims all its listed sub-departments, then the first one's subtree is walked, then
// the next one's; so a department listed below two siblings stays below the first of them. Every walk of the tree keeps its own list of pending nodes, so no depth of
// departments makes it recurse.
//
// Threads: the node takes no lock. Its owner builds, compares and merges trees where no screen
// reads them at the same time (the address book hands its merge to the main thread); screens
// read and select on the main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Classes/Base/ZMViewModel.h"
#include "Classes/MeetingFront/Contacts/ViewModel/OnlineUserViewModel.h"
#include "Classes/records/WebRecords.h"
#include "platform/reactive/Subject.h"

class DeptNodeViewModel : public ZMViewModel {
public:
    DeptNodeViewModel() = default;
    // Sub-departments only this node holds are taken apart level by level, not by recursion.
    ~DeptNodeViewModel() override;

    using List = std::vector<std::shared_ptr<DeptNodeViewModel>>;
    using UserList = OnlineUserViewModel::List;
    // Department ID to the users whose deptId it is.
    using DeptUserDict = std::map<int64_t, UserList>;

    // create<DeptNodeViewModel>(node, users): the node with its whole subtree; a department
    // without an entry in users gets an empty list. create<DeptNodeViewModel>() is an empty node
    // without a record.
    void initWith(const std::shared_ptr<tagDeptNodeObj>& node, const DeptUserDict& users);

    const std::shared_ptr<tagDeptInfoObj>& deptInfo() const { return m_deptInfo; }
    void setDeptInfo(std::shared_ptr<tagDeptInfoObj> info) { m_deptInfo = std::move(info); }
    List& children() { return m_children; }
    const List& children() const { return m_children; }
    void setChildren(List children) { m_children = std::move(children); }
    UserList& userList() { return m_userList; }
    const UserList& userList() const { return m_userList; }
    void setUserList(UserList users) { m_userList = std::move(users); }
    bool isSelected() const { return m_isSelected.get(); }
    void setIsSelected(bool on) { m_isSelected.set(on); }
    // The check state's observation: the current value first, then every assignment.
    zmplatform::rx::Signal<bool> isSelectedSignal() const { return m_isSelected.signal(); }

    // The departments in the sectioned order of their names (ZMSort.h); a new list.
    static List sortedByDeptName(const List& nodes);

    // Every user of the subtree selected; a department with neither users nor sub-departments
    // answers its own isSelected.
    bool isAllUserSelected() const;
    // Sets every user and department of the subtree, and this node last.
    void changeSubDeptSelectStatus(bool selected);

    // All users of the subtree, depth first: the department's own, then the first
    // sub-department's subtree, then the next. Built on the first read and kept (the same list
    // object) until updateWithData.
    std::shared_ptr<UserList> deptAllUserList();
    void setDeptAllUserList(std::shared_ptr<UserList> list) { m_deptAllUserList = std::move(list); }

    // The same tree of department IDs (names, users and selection are not compared).
    bool isEqual(const DeptNodeViewModel& other) const;

    // Merges a fresh tree of the same department: users are replaced by the fresh ones;
    // sub-departments still there keep their objects, order and selection and are merged in
    // turn; new ones (the fresh objects) are appended; gone ones removed. The record becomes the
    // fresh one and the cached list of all users is dropped throughout the merged subtree.
    void updateWithData(const std::shared_ptr<DeptNodeViewModel>& fresh);

private:
    std::shared_ptr<tagDeptInfoObj> m_deptInfo;
    List m_children;
    UserList m_userList;
    zmplatform::rx::Property<bool> m_isSelected{false};
    std::shared_ptr<UserList> m_deptAllUserList;
};
