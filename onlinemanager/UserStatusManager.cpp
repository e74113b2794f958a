#include "onlinemanager/UserStatusManager.h"

#include <algorithm>
#include <string>

#include "onlinemanager/PresenceRecords.h"

namespace onlinemanager {

namespace {

constexpr uint64_t kHashMix = 0x9e3779b9;

void Combine(uint64_t* seed, uint64_t value) { *seed ^= value + kHashMix + (*seed << 6) + (*seed >> 2); }

}  // namespace

UserTerminalInfo UserStatusManager::ConvertTerminalInfo(const avcore::ZbpUserTerminalInfo& info) {
    UserTerminalInfo out;
    out.mutexTerminal = info.mutex_type.c_str();
    out.terminalType = m_serializer ? m_serializer->ParseLoginExtInfo(info.extend_info.c_str()) : 0;
    out.status = uint32_t(info.status);
    out.customInfo = info.custom_state.c_str();
    return out;
}

uint64_t UserStatusManager::CalcTerminalInfoHash(const std::vector<UserTerminalInfo>& terminals) {
    const std::hash<std::string> hash;
    uint64_t result = 0;
    for (const UserTerminalInfo& t : terminals) {
        uint64_t s = 0;
        Combine(&s, hash(t.mutexTerminal));
        Combine(&s, t.status);
        Combine(&s, hash(t.customInfo));
        result ^= s << 1;
    }
    return result;
}

void UserStatusManager::UpdateStatus(UserOnlineInfo* user) {
    user->status = 0;
    for (const UserTerminalInfo& t : user->terminalInfos) {
        if (t.status == 1) {
            user->status = 1;
            break;
        }
        user->status = t.status;
    }
    user->terminalHash = CalcTerminalInfoHash(user->terminalInfos);
}

bool UserStatusManager::Add(uint32_t userId, const avcore::ZbpUserTerminalInfo& info) {
    UserTerminalInfo terminal = ConvertTerminalInfo(info);
    const auto it = m_table.find(userId);
    if (it == m_table.end()) {
        UserOnlineInfo user;
        user.userId = userId;
        user.terminalInfos.push_back(std::move(terminal));
        UpdateStatus(&user);
        m_table.emplace(userId, std::move(user));
        return true;
    }
    UserOnlineInfo& user = it->second;
    UserTerminalInfo* known = nullptr;
    for (UserTerminalInfo& t : user.terminalInfos)
        if (t.mutexTerminal == terminal.mutexTerminal) {
            known = &t;
            break;
        }
    if (known == nullptr) {
        user.terminalInfos.push_back(std::move(terminal));
    } else {
        if (known->status == terminal.status && known->customInfo == terminal.customInfo) return false;
        known->terminalType = terminal.terminalType;
        known->status = terminal.status;
        known->customInfo = std::move(terminal.customInfo);
    }
    UpdateStatus(&user);
    return true;
}

std::vector<uint32_t> UserStatusManager::Cache(uint32_t requestId, const WBASELIB::Vector<avcore::ZbpUserInfo>& users) {
    std::vector<uint32_t> dropped;
    if (users.IsEmpty()) return dropped;
    const auto [entry, added] = m_cache.try_emplace(requestId);
    if (added) m_order.push_back(requestId);
    std::vector<UserOnlineInfo>& cache = entry->second;
    for (const avcore::ZbpUserInfo& u : users) {
        UserOnlineInfo user;
        user.userId = ParseDecimalU32(u.user_id.c_str());
        for (const avcore::ZbpUserTerminalInfo& t : u.terminals) user.terminalInfos.push_back(ConvertTerminalInfo(t));
        UpdateStatus(&user);
        cache.push_back(std::move(user));
        ++m_cachedUsers;
    }
    while (!m_order.empty() && (m_order.size() > kMaxCachedRefreshes || m_cachedUsers > kMaxCachedUsers)) {
        const uint32_t oldest = m_order.front();
        dropped.push_back(oldest);
        DropCache(oldest);
    }
    return dropped;
}

void UserStatusManager::DropCache(uint32_t requestId) {
    const auto pending = m_cache.find(requestId);
    if (pending == m_cache.end()) return;
    m_cachedUsers -= pending->second.size();
    m_cache.erase(pending);
    m_order.erase(std::find(m_order.begin(), m_order.end(), requestId));
}

void UserStatusManager::DropAllCaches() {
    m_cache.clear();
    m_order.clear();
    m_cachedUsers = 0;
}

bool UserStatusManager::Differs(const UserOnlineInfo& known, const UserOnlineInfo& fresh) {
    return known.status != fresh.status || (fresh.status == 1 && known.terminalHash != fresh.terminalHash);
}

std::vector<UserOnlineInfo> UserStatusManager::TakeCache(uint32_t requestId) {
    std::vector<UserOnlineInfo> pages;
    const auto pending = m_cache.find(requestId);
    if (pending != m_cache.end()) {
        pages.swap(pending->second);
        m_cachedUsers -= pages.size();
        m_cache.erase(pending);
        m_order.erase(std::find(m_order.begin(), m_order.end(), requestId));
    }
    return pages;
}

std::vector<uint32_t> UserStatusManager::ResetByCache(uint32_t requestId) {
    std::vector<UserOnlineInfo> pages = TakeCache(requestId);
    std::vector<uint32_t> changed;
    std::map<uint32_t, UserOnlineInfo> table;
    for (UserOnlineInfo& cached : pages) {
        const auto old = m_table.find(cached.userId);
        if (old == m_table.end()) {
            changed.push_back(cached.userId);
            table[cached.userId] = std::move(cached);
        } else if (Differs(old->second, cached)) {
            changed.push_back(cached.userId);
            m_table.erase(old);
            table[cached.userId] = std::move(cached);
        } else if (cached.status == 1) {
            table[cached.userId] = std::move(old->second);
            m_table.erase(old);
        }
        // The same status other than online: the record stays only in the old table.
    }
    for (const auto& [id, user] : m_table)
        if (user.status == 1) changed.push_back(id);
    m_table.swap(table);
    return changed;
}

std::vector<uint32_t> UserStatusManager::UpdateByCache(uint32_t requestId, const std::vector<uint32_t>& asked) {
    std::vector<UserOnlineInfo> pages = TakeCache(requestId);
    std::vector<uint32_t> changed;
    std::vector<uint32_t> named;
    for (UserOnlineInfo& fresh : pages) {
        named.push_back(fresh.userId);
        const auto known = m_table.find(fresh.userId);
        if (known != m_table.end() && !Differs(known->second, fresh)) continue;
        changed.push_back(fresh.userId);
        m_table[fresh.userId] = std::move(fresh);
    }
    for (uint32_t id : asked) {
        if (std::find(named.begin(), named.end(), id) != named.end()) continue;
        const auto known = m_table.find(id);
        if (known == m_table.end()) continue;
        if (known->second.status == 1) changed.push_back(id);
        m_table.erase(known);
    }
    return changed;
}

bool UserStatusManager::Query(const std::vector<uint32_t>& userIds,
                              const std::function<void(const UserOnlineInfo&)>& callback) const {
    for (uint32_t id : userIds) {
        const auto it = m_table.find(id);
        if (it != m_table.end()) {
            callback(it->second);
        } else {
            UserOnlineInfo empty;
            empty.userId = id;
            callback(empty);
        }
    }
    return true;
}

void UserStatusManager::Clear() { m_table.clear(); }

}  // namespace onlinemanager
