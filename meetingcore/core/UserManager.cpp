#include "meetingcore/core/UserManager.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "meetingcore/records/DesktopLog.h"

namespace {

bool IsListedUser(const RoomUserInfo& user, uint32_t localUserID, uint32_t flags) {
    if (user.bUserState != 0 && (flags & IUserManager::LIST_OFFLINE) == 0)
        return false;
    if (user.bGroupState != 0 && (flags & IUserManager::LIST_IN_GROUP) == 0)
        return false;
    if (user.dwUserID == localUserID && (flags & IUserManager::LIST_LOCAL_USER) == 0)
        return false;
    return true;
}

}  // namespace

std::string CUserManager::FormatDisplayName(const std::string& nickName) {
    const size_t slash = nickName.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == nickName.size())
        return nickName;
    std::string name = nickName;
    name[slash] = ' ';
    return name;
}

int32_t CUserManager::CompareUsers(const RoomUserInfo& a, const RoomUserInfo& b, uint32_t localUserID) {
    if (a.dwUserID == localUserID)
        return -1;
    if (b.dwUserID == localUserID)
        return 1;
    if (a.bUserState != b.bUserState)
        return a.bUserState < b.bUserState ? -1 : 1;
    if (a.nSeatList != b.nSeatList) {
        if (b.nSeatList == 0 || (a.nSeatList != 0 && a.nSeatList < b.nSeatList))
            return -1;
        return 1;
    }
    if (a.bUserLevel != b.bUserLevel)
        return a.bUserLevel > b.bUserLevel ? -1 : 1;
    if (a.bUserRight != b.bUserRight)
        return a.bUserRight > b.bUserRight ? -1 : 1;
    const int byName = std::strcmp(a.strNickName.c_str(), b.strNickName.c_str());
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

void CUserManager::ComputeLevels(std::list<DeptNodeInfo>& nodes) {
    // The first node listed under each id, among the nodes seen so far.
    std::unordered_map<std::string, const DeptNodeInfo*> earlier;
    earlier.reserve(nodes.size());
    for (DeptNodeInfo& node : nodes) {
        node.nLevel = 1;
        auto parent = earlier.find(node.strParentID);
        if (parent != earlier.end())
            node.nLevel = parent->second->nLevel + 1;
        earlier.emplace(node.strNodeID, &node);
    }
}

int32_t CUserManager::CompareUser(uint32_t a, uint32_t b) {
    const RoomUserInfo* first = GetUserObj(a);
    if (first == nullptr)
        return -1;
    const RoomUserInfo* second = GetUserObj(b);
    if (second == nullptr)
        return 1;
    return CompareUsers(*first, *second, m_dwLocalUserID);
}

int32_t CUserManager::CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) {
    return CompareUsers(a, b, m_dwLocalUserID);
}

void CUserManager::SortWith(std::vector<RoomUserInfo>& users, const std::vector<const RoomUserInfo*>& more) const {
    // Records are large: the order is found on pointers and each record is copied or moved once.
    std::vector<RoomUserInfo> given = std::move(users);
    std::vector<const RoomUserInfo*> order;
    order.reserve(given.size() + more.size());
    for (const RoomUserInfo& user : given) order.push_back(&user);
    order.insert(order.end(), more.begin(), more.end());
    const uint32_t local = m_dwLocalUserID;
    std::stable_sort(order.begin(), order.end(), [local](const RoomUserInfo* a, const RoomUserInfo* b) {
        return CompareUsers(*a, *b, local) < 0;
    });
    users.clear();
    users.reserve(order.size());
    const RoomUserInfo* givenBegin = given.data();
    const RoomUserInfo* givenEnd = given.data() + given.size();
    for (const RoomUserInfo* user : order) {
        if (user >= givenBegin && user < givenEnd)
            users.push_back(std::move(given[static_cast<size_t>(user - givenBegin)]));
        else
            users.push_back(*user);
    }
}

void CUserManager::SortUserList(std::vector<RoomUserInfo>& users) {
    SortWith(users, {});
}

void CUserManager::SetNodeList(const std::list<DeptNodeInfo>& nodes) {
    m_lsNode = nodes;
    ComputeLevels(m_lsNode);
}

void CUserManager::SetDeptList(const std::list<DeptNodeInfo>& depts, bool complete) {
    m_lsPendingDept.insert(m_lsPendingDept.end(), depts.begin(), depts.end());
    if (!complete)
        return;
    m_lsDept = std::move(m_lsPendingDept);
    m_lsPendingDept.clear();
    ComputeLevels(m_lsDept);
}

int CUserManager::GetNodeList(std::list<DeptNodeInfo>& nodes) {
    nodes = m_lsNode;
    return 1;
}

bool CUserManager::IsHaveDeptList() {
    return !m_lsDept.empty();
}

int CUserManager::GetDeptList(std::list<DeptNodeInfo>& depts) {
    depts = m_lsDept;
    return 1;
}

void CUserManager::SetShowUserTree(bool show) {
    m_bShowUserTree = show;
}

bool CUserManager::GetShowUserTree() {
    return m_bShowUserTree;
}

int CUserManager::GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) {
    nodes = m_nTreeKind == 1 ? m_lsNode : m_lsDept;
    return 1;
}

std::string CUserManager::GetUserTreeParentNodeID(const RoomUserInfo& user) {
    return m_nTreeKind == 1 ? user.strNodeID : user.strDeptID;
}

RoomUserInfo* CUserManager::GetLocalUser() {
    return GetUserObj(m_dwLocalUserID);
}

bool CUserManager::GetLocalUser(RoomUserInfo& user) {
    return GetUser(m_dwLocalUserID, user);
}

bool CUserManager::GetUserByUserName(const char* userName, RoomUserInfo& user) {
    if (userName == nullptr || *userName == 0)
        return false;
    for (const auto& [id, stored] : m_mapUser) {
        if (stored.strUserName == userName) {
            user = stored;
            return true;
        }
    }
    return false;
}

RoomUserInfo* CUserManager::GetUserObj(uint32_t userID) {
    auto it = m_mapUser.find(userID);
    return it != m_mapUser.end() ? &it->second : nullptr;
}

bool CUserManager::GetUser(uint32_t userID, RoomUserInfo& user) {
    const RoomUserInfo* stored = GetUserObj(userID);
    if (stored == nullptr)
        return false;
    user = *stored;
    return true;
}

bool CUserManager::ModifyUser(uint32_t userID, RoomUserInfo& user) {
    RoomUserInfo* stored = GetUserObj(userID);
    if (stored == nullptr)
        return false;
    user.strNickName = FormatDisplayName(user.strNickName);
    const uint32_t sourceID = stored->audioChannel.dwSourceID;
    *stored = user;
    if (sourceID != 0 && user.audioChannel.dwSourceID == 0) {
        stored->audioChannel.dwSourceID = sourceID;
        DesktopLogPrint(2, "ModifyUser,user:%d,dwSourceID:%d.\n", static_cast<int>(userID), static_cast<int>(sourceID));
    }
    if (m_dwDataUserID == userID && user.bDataState != 2)
        m_dwDataUserID = 0;
    else if (m_dwDataUserID != userID && user.bDataState == 2)
        m_dwDataUserID = userID;
    return true;
}

bool CUserManager::RemoveUser(uint32_t userID) {
    if (m_mapUser.erase(userID) == 0)
        return false;
    if (m_dwDataUserID == userID)
        m_dwDataUserID = 0;
    return true;
}

void CUserManager::AddUser(RoomUserInfo& user) {
    user.strNickName = FormatDisplayName(user.strNickName);
    m_mapUser.emplace(user.dwUserID, user);
    if (user.bDataState == 2)
        m_dwDataUserID = user.dwUserID;
    if (user.bUserRight == 3)
        m_dwChairUserID = user.dwUserID;
}

void CUserManager::UserOffline(uint32_t userID) {
    RoomUserInfo* user = GetUserObj(userID);
    if (user == nullptr)
        return;
    user->bUserState = 1;
    user->bDataState = 0;
    user->bVNCState = 0;
    user->bGroupState = 0;
    user->bWBMarkState = 0;
    user->audioChannel.bState = 0;
    user->audioChannel.bHasAudio = 0;
    if (m_dwDataUserID == userID)
        m_dwDataUserID = 0;
}

uint32_t CUserManager::GetLocalAliasUserID() {
    return m_dwLocalAliasUserID;
}

void CUserManager::SetLocalAliasUserID(uint32_t userID) {
    m_dwLocalAliasUserID = userID;
}

uint32_t CUserManager::GetLocalUserID() {
    return m_dwLocalUserID;
}

void CUserManager::SetLocalUserID(uint32_t userID) {
    m_dwLocalUserID = userID;
}

uint32_t CUserManager::GetUserCount() {
    return static_cast<uint32_t>(m_mapUser.size());
}

uint32_t CUserManager::GetOnlineUserCount() {
    return static_cast<uint32_t>(std::count_if(m_mapUser.begin(), m_mapUser.end(),
                                               [](const auto& entry) { return entry.second.bUserState == 0; }));
}

void CUserManager::GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) {
    GetUserRightList(users, 0, flags);
}

void CUserManager::GetUserRightList(std::vector<RoomUserInfo>& users, int32_t right, uint32_t flags) {
    std::vector<const RoomUserInfo*> selected;
    selected.reserve(m_mapUser.size());
    for (const auto& [id, user] : m_mapUser) {
        if (IsListedUser(user, m_dwLocalUserID, flags) && (right == 0 || user.bUserRight == right))
            selected.push_back(&user);
    }
    SortWith(users, selected);
}

void CUserManager::SearchUser(const std::string& text, std::vector<RoomUserInfo>& users) {
    for (const auto& [id, user] : m_mapUser) {
        if (user.bUserState == 0 && user.bUserRight != 1 && user.strNickName.find(text) != std::string::npos)
            users.push_back(user);
    }
}

bool CUserManager::GetDataUser(RoomUserInfo& user) {
    return m_dwDataUserID != 0 && GetUser(m_dwDataUserID, user);
}

bool CUserManager::HasDataUser() {
    return m_dwDataUserID != 0;
}

void CUserManager::Clear() {
    m_mapUser.clear();
    m_lsNode.clear();
    m_lsDept.clear();
    m_lsPendingDept.clear();
    m_dwDataUserID = 0;
    m_dwLocalUserID = 0;
    m_dwLocalAliasUserID = 0;
}

void CUserManager::ResetVideoRecvState() {
    for (auto& [id, user] : m_mapUser) {
        for (auto& [channelID, channel] : user.vclMgr.GetChannelMap())
            channel.bRecvVideo = 0;
    }
}

void CUserManager::ClearAudioSources() {
    for (auto& [id, user] : m_mapUser)
        user.audioChannel.dwSourceID = 0;
}

uint32_t CUserManager::GetChairUserID() {
    return m_dwChairUserID;
}
