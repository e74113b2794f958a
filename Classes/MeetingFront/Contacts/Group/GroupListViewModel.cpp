#include "Classes/MeetingFront/Contacts/Group/GroupListViewModel.h"

#include <algorithm>
#include <map>
#include <utility>

#include "Adaptor/MeetingmanagerAdaptor/MeetingFrontManager.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"

using namespace zmplatform;
using rx::Disposable;
using rx::Signal;
using rx::Subscriber;
using rx::Unit;

namespace {

std::map<int32_t, std::shared_ptr<GroupViewModel>> IndexById(const GroupListViewModel::List& groups) {
    std::map<int32_t, std::shared_ptr<GroupViewModel>> index;
    for (const auto& group : groups)
        if (group && group->groupInfo()) index.emplace(group->groupInfo()->ID, group);
    return index;
}

}  // namespace

void GroupListViewModel::initialize() {
    ZMViewModel::initialize();
    m_groupListObj = std::make_shared<::tagGroupListObj>();
    m_groupVMList.clear();
    std::weak_ptr<GroupListViewModel> weak = std::static_pointer_cast<GroupListViewModel>(shared_from_this());
    m_removeGroupCommand = std::make_shared<RemoveCommand>([weak](const std::shared_ptr<GroupViewModel>& group) {
        auto self = weak.lock();
        if (!self || !group) return Signal<Unit>::error(Error());
        return self->Remove(group);
    });
}

void GroupListViewModel::initWith(std::shared_ptr<::tagGroupListObj> groupList, const AllUserMap& users) {
    Fill(groupList, users);
}

void GroupListViewModel::Fill(const std::shared_ptr<::tagGroupListObj>& groupList, const AllUserMap& users) {
    m_groupListObj = groupList ? groupList : std::make_shared<::tagGroupListObj>();
    m_groupVMList.clear();
    for (const auto& group : m_groupListObj->groupList)
        if (group && group->type == 1) m_groupVMList.push_back(ZMViewModel::create<GroupViewModel>(group, users));
}

void GroupListViewModel::resetGroupList(std::shared_ptr<::tagGroupListObj> groupList, const AllUserMap& users) {
    Fill(groupList, users);
    m_reloadSubject.sendNext(Unit());
}

bool GroupListViewModel::isEqual(const GroupListViewModel& other) const {
    if (m_groupVMList.size() != other.m_groupVMList.size()) return false;
    auto index = IndexById(m_groupVMList);
    // A list that repeats an ID is compared by its distinct IDs, both ways.
    if (index.size() != IndexById(other.m_groupVMList).size()) return false;
    for (const auto& group : other.m_groupVMList) {
        if (!group || !group->groupInfo()) return false;
        auto it = index.find(group->groupInfo()->ID);
        if (it == index.end()) continue;  // a repeat of one already taken out
        index.erase(it);
    }
    return index.empty();
}

void GroupListViewModel::updateWithData(const std::shared_ptr<GroupListViewModel>& other) {
    if (!other || other.get() == this) return;
    m_groupListObj = other->m_groupListObj;
    auto index = IndexById(m_groupVMList);
    for (const auto& fresh : other->m_groupVMList) {
        if (!fresh || !fresh->groupInfo()) continue;
        auto it = index.find(fresh->groupInfo()->ID);
        if (it != index.end()) {
            it->second->updateWithData(fresh);
            index.erase(it);
        } else if (std::find(m_groupVMList.begin(), m_groupVMList.end(), fresh) == m_groupVMList.end()) {
            m_groupVMList.push_back(fresh);
        }
    }
    m_groupVMList.erase(std::remove_if(m_groupVMList.begin(), m_groupVMList.end(),
                                       [&](const std::shared_ptr<GroupViewModel>& group) {
                                           if (!group || !group->groupInfo()) return true;
                                           auto it = index.find(group->groupInfo()->ID);
                                           return it != index.end() && it->second == group;
                                       }),
                        m_groupVMList.end());
}

Signal<Unit> GroupListViewModel::Remove(const std::shared_ptr<GroupViewModel>& group) {
    std::weak_ptr<GroupListViewModel> weak = std::static_pointer_cast<GroupListViewModel>(shared_from_this());
    return Signal<Unit>::create([weak, group](const Subscriber<Unit>& s) -> Disposable {
        auto answered = std::make_shared<bool>(false);
        WebRequestBack<tagRespondInfoObj> back = [weak, group, s, answered](uint32_t,
                                                                            std::shared_ptr<tagRespondInfoObj> r) {
            if (*answered) return;
            *answered = true;
            if (r && r->nCode == 1) {
                if (auto self = weak.lock()) {
                    auto& list = self->m_groupVMList;
                    list.erase(std::remove(list.begin(), list.end(), group), list.end());
                }
                s.sendCompleted();
                return;
            }
            OnlineUserViewModel::showTip(r ? r->strMessage : ZMCommonString::getCommonStringByKey("NetworkFailedMsg"));
            s.sendError(Error());
        };
        MeetingFrontManager& bridge = MeetingFrontManager::instance();
        const int64_t task = bridge.removeUserGroup(group->groupInfo() ? group->groupInfo()->ID : 0, back);
        if (task > 0) {
            bridge.setTimeOutBlock([s, answered] {
                if (*answered) return;
                *answered = true;
                OnlineUserViewModel::showTip(ZMCommonString::getCommonStringByKey("TimeOutHint"));
                s.sendError(Error());
            });
        } else if (!*answered) {
            // Not taken and never to be answered: ends as a call without a result record.
            back(0, nullptr);
        }
        return Disposable();
    });
}
