// The table of the other users' terminal status: rebuilt from each paged refresh (each refresh's
// pages are cached apart, by request id, until its last one) and updated by each terminal change.
// The cache is bounded: at most kMaxCachedRefreshes refreshes and kMaxCachedUsers records in all;
// beyond either the oldest refresh is dropped (its owner hears which). Not locked itself: its
// owner (UserOnlineImp) calls it under its state lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ZODudu/wmultiavmp/zbp_port/ZbpCpProtocol.h"
#include "onlinemanager/IUserOnline.h"

namespace onlinemanager {

class UserStatusManager {
public:
    static constexpr size_t kMaxCachedRefreshes = 16;
    static constexpr size_t kMaxCachedUsers = 100000;

    explicit UserStatusManager(std::shared_ptr<ISerialization> serializer) : m_serializer(std::move(serializer)) {}
    virtual ~UserStatusManager() = default;

    // Puts one terminal's state into the table; true when the user's record changed (a change of
    // the terminal type alone is none).
    bool Add(uint32_t userId, const avcore::ZbpUserTerminalInfo& info);
    UserTerminalInfo ConvertTerminalInfo(const avcore::ZbpUserTerminalInfo& info);
    static uint64_t CalcTerminalInfoHash(const std::vector<UserTerminalInfo>& terminals);
    // Appends one page of the refresh requestId to its cache; the refreshes dropped (oldest
    // first, possibly this one) to keep the cache within its bounds.
    std::vector<uint32_t> Cache(uint32_t requestId, const WBASELIB::Vector<avcore::ZbpUserInfo>& users);
    // Replaces the table by the cached refresh requestId and drops its cache; the ids whose
    // records changed: those of the refresh in its order, then online users it missed, ascending.
    std::vector<uint32_t> ResetByCache(uint32_t requestId);
    // Updates the users asked for by the refresh requestId from its cached pages and drops them:
    // each user it names takes its record; an asked user it leaves out reads offline. The ids
    // whose records changed: those it names in its order, then the left-out online ones as asked.
    std::vector<uint32_t> UpdateByCache(uint32_t requestId, const std::vector<uint32_t>& asked);
    // Drops the pages of the refresh requestId (it failed, or nobody waits for it).
    void DropCache(uint32_t requestId);
    // Drops every cached page (a logout or a reconnection cut the refreshes under way).
    void DropAllCaches();
    // The refreshes with cached pages, oldest first, and the records cached in all.
    std::vector<uint32_t> CachedRefreshes() const { return {m_order.begin(), m_order.end()}; }
    size_t CachedUsers() const { return m_cachedUsers; }
    // The callback gets each user's record, or an empty one with the id for unknown users.
    bool Query(const std::vector<uint32_t>& userIds, const std::function<void(const UserOnlineInfo&)>& callback) const;
    // Empties the table (the refresh cache is kept).
    void Clear();

private:
    static void UpdateStatus(UserOnlineInfo* user);
    // Whether a refreshed record differs from the known one: another status, or another terminal
    // list of an online user.
    static bool Differs(const UserOnlineInfo& known, const UserOnlineInfo& fresh);
    std::vector<UserOnlineInfo> TakeCache(uint32_t requestId);

    std::map<uint32_t, std::vector<UserOnlineInfo>> m_cache;  // request id → its pages so far
    std::deque<uint32_t> m_order;                             // the cached request ids, oldest first
    size_t m_cachedUsers = 0;
    std::map<uint32_t, UserOnlineInfo> m_table;
    std::shared_ptr<ISerialization> m_serializer;
};

}  // namespace onlinemanager
