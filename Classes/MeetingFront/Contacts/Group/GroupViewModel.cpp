#include "Classes/MeetingFront/Contacts/Group/GroupViewModel.h"

#include <algorithm>
#include <string>
#include <utility>

using namespace zmplatform;

GroupViewModel::~GroupViewModel() {
    m_removeNotifySubject.sendNext(rx::Unit());
    m_addToken.reset();
    m_removeToken.reset();
}

void GroupViewModel::initialize() {
    ZMViewModel::initialize();
    m_groupInfo = std::make_shared<tagGroupInfoObj>();
    m_userList.clear();
}

void GroupViewModel::initWith(std::shared_ptr<tagGroupInfoObj> groupInfo, const AllUserMap& users) {
    m_groupInfo = groupInfo ? std::move(groupInfo) : std::make_shared<tagGroupInfoObj>();
    OnlineUserViewModel::List members;
    for (const auto& record : m_groupInfo->userList) {
        if (!record) continue;
        auto found = users.find(record->ID);
        if (found == users.end() || !found->second) continue;
        // A member listed twice is shown once.
        if (std::find(members.begin(), members.end(), found->second) != members.end()) continue;
        if (m_groupInfo->type == 0) found->second->setIsCollection(true);
        members.push_back(found->second);
    }
    m_userList = OnlineUserViewModel::sortedByNickname(members);
    bindViewModel();
}

void GroupViewModel::bindViewModel() {
    m_removeNotifySubject.sendNext(rx::Unit());
    m_addToken.reset();
    m_removeToken.reset();
    const std::string id = std::to_string(m_groupInfo ? m_groupInfo->ID : 0);
    std::weak_ptr<GroupViewModel> weak = std::static_pointer_cast<GroupViewModel>(shared_from_this());
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_addToken = center.addObserver(std::string(kAddGroupUser) + id, nullptr, DispatchQueue(),
                                    [weak](const Notification& note) {
                                        auto self = weak.lock();
                                        auto user = std::dynamic_pointer_cast<OnlineUserViewModel>(note.object);
                                        if (self && user) self->addUserVM(user);
                                    });
    m_removeToken = center.addObserver(std::string(kRemoveGroupUser) + id, nullptr, DispatchQueue(),
                                       [weak](const Notification& note) {
                                           auto self = weak.lock();
                                           auto user = std::dynamic_pointer_cast<OnlineUserViewModel>(note.object);
                                           if (self && user) self->removeUserVM(user);
                                       });
}

void GroupViewModel::updateWithData(const std::shared_ptr<GroupViewModel>& other) {
    if (!other || other.get() == this) return;
    m_groupInfo = other->m_groupInfo ? other->m_groupInfo : std::make_shared<tagGroupInfoObj>();
    m_userList = other->m_userList;
    bindViewModel();
}

void GroupViewModel::addUserVM(const std::shared_ptr<OnlineUserViewModel>& user) {
    if (!user || std::find(m_userList.begin(), m_userList.end(), user) != m_userList.end()) return;
    m_userList.push_back(user);
    m_userList = OnlineUserViewModel::sortedByNickname(m_userList);
    m_reloadSubject.sendNext(rx::Unit());
}

void GroupViewModel::removeUserVM(const std::shared_ptr<OnlineUserViewModel>& user) {
    auto it = std::find(m_userList.begin(), m_userList.end(), user);
    if (!user || it == m_userList.end()) return;
    m_userList.erase(it);
    m_reloadSubject.sendNext(rx::Unit());
}

void GroupViewModel::setUserSelectStatus(bool selected) {
    for (const auto& user : m_userList)
        if (user) user->setIsSelected(selected);
}

bool GroupViewModel::isAllUserSelected() const {
    return std::all_of(m_userList.begin(), m_userList.end(), [](const auto& user) { return !user || user->isSelected(); });
}
