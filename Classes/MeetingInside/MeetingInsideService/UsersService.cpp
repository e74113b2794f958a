#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"

#include <cctype>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/UserMgrAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "platform/dispatch/WallClock.h"
#include "platform/reactive/SignalOperators.h"

using namespace zmplatform;

namespace {

std::unique_ptr<UsersService>& Shared() {
    static auto* shared = new std::unique_ptr<UsersService>();  // lives as long as the process
    return *shared;
}

// Wall-clock milliseconds of the last sort request; never reset.
double g_lastSortRequestMs = 0;

bool IsHiddenTerminal(const RoomUserInfoObj& user) { return user.TerminalType % 10 == 6; }

// The head count of a placeholder nickname: the leading digits after the first ":" (up to the
// next ":"); 0 without a ":" or digits.
uint64_t HeadCount(const std::string& nick) {
    const size_t colon = nick.find(':');
    if (colon == std::string::npos) return 0;
    uint64_t n = 0;
    for (size_t i = colon + 1; i < nick.size() && std::isdigit(static_cast<unsigned char>(nick[i])); ++i)
        n = n * 10 + static_cast<uint64_t>(nick[i] - '0');
    return n;
}

}  // namespace

UsersService& UsersService::shareInstance() {
    auto& shared = Shared();
    if (!shared) shared.reset(new UsersService());
    return *shared;
}

void UsersService::destroy() {
    auto& shared = Shared();
    if (!shared) return;
    std::unique_ptr<UsersService> gone = std::move(shared);
    gone->m_userLeave.sendCompleted();
    gone->m_users.clear();
}

UsersService::~UsersService() { m_deferredSort.cancel(); }

void UsersService::keepFirst() {
    if (!m_users.empty()) m_localUser.set(m_users.front());
}

std::shared_ptr<BaseUser> UsersService::localUser() {
    keepFirst();
    return m_localUser.get();
}

std::shared_ptr<RoomUserInfoObj> UsersService::localUserInfo() const {
    auto info = std::make_shared<RoomUserInfoObj>();
    if (auto users = ConfDataContainerAdaptor::getInstance().userMgr()) users->getLocalUser(info.get());
    return info;
}

void UsersService::setUserList(std::vector<std::shared_ptr<BaseUser>> users) {
    m_users = std::move(users);
    reindex();
    keepFirst();
}

void UsersService::reindex() {
    m_rowsById.clear();
    for (const auto& user : m_users)
        if (auto info = user ? user->userInfo() : nullptr) ++m_rowsById[info->dwUserID];
}

uint64_t UsersService::currentUserNumber() {
    auto local = localUser();
    if (!local || !local->isListener()) return m_currentUserNumber;
    const std::string marker = kHeadCountMarker;
    for (const auto& user : m_users) {
        auto info = user ? user->userInfo() : nullptr;
        if (!info || info->strNickName.compare(0, marker.size(), marker) != 0) continue;
        const uint64_t total = HeadCount(info->strNickName) + m_users.size();
        m_currentUserNumber = total >= 2 ? total - 2 : 0;
        return m_currentUserNumber;
    }
    return m_currentUserNumber;
}

void UsersService::applyMaster() {
    if (auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState())
        adaptor->UserDataState(localUserInfo()->dwUserID, 1);
}

void UsersService::abandonMaster() {
    if (auto adaptor = MeetingRoomService::shareInstance()->adaptor_MeetingRoomState())
        adaptor->UserDataState(localUserInfo()->dwUserID, 0);
}

std::shared_ptr<BaseUser> UsersService::queryUserByUserId(uint64_t userId) const {
    for (const auto& user : m_users)
        if (user && user->userInfo() && user->userInfo()->dwUserID == userId) return user;
    return nullptr;
}

bool UsersService::hasMainSpeaker() const {
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    return users && users->hasDataUser();
}

bool UsersService::checkUserVideoState() {
    auto local = localUser();
    for (const auto& user : m_users)
        if (user && user != local && user->isVideoOpen()) return true;
    return false;
}

void UsersService::replaceAt(size_t index, const std::shared_ptr<RoomUserInfoObj>& user) {
    const bool wasLocal = m_users[index] == m_localUser.get();
    m_users[index] = BaseUser::baseUserWithUserInfo(user);
    if (wasLocal) setLocalUser(m_users[index]);
}

void UsersService::addUser(const std::shared_ptr<RoomUserInfoObj>& user) {
    if (user && IsHiddenTerminal(*user)) return;
    if (user) {
        // A user listed already (entered again without a leave) keeps one row.
        bool replaced = false;
        auto listed = m_rowsById.find(user->dwUserID);
        for (size_t i = listed != m_rowsById.end() && listed->second > 0 ? m_users.size() : 0; i-- > 0;) {
            auto info = m_users[i] ? m_users[i]->userInfo() : nullptr;
            if (info && info->dwUserID == user->dwUserID) {
                replaceAt(i, user);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            m_users.push_back(BaseUser::baseUserWithUserInfo(user));
            ++m_rowsById[user->dwUserID];
            ++m_currentUserNumber;
            keepFirst();
        }
    }
    sortUserList();
}

void UsersService::removeUserByUserId(uint64_t userId) {
    for (size_t i = m_users.size(); i-- > 0;) {
        auto info = m_users[i] ? m_users[i]->userInfo() : nullptr;
        if (info && info->dwUserID == userId) {
            m_users.erase(m_users.begin() + static_cast<std::ptrdiff_t>(i));
            auto rows = m_rowsById.find(userId);
            if (rows != m_rowsById.end() && rows->second > 0 && --rows->second == 0) m_rowsById.erase(rows);
            if (m_currentUserNumber > 0) --m_currentUserNumber;
            keepFirst();
            break;
        }
    }
    sortUserList();
    m_userLeave.sendNext(userId);
}

void UsersService::removeAllUser() {
    m_users.clear();
    m_rowsById.clear();
    m_currentUserNumber = 0;
}

void UsersService::updateByUserId(uint64_t userId) {
    auto info = std::make_shared<RoomUserInfoObj>();
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    if (users && users->getUser(userId, info.get())) {
        updateByUserInfo(info);
    } else {
        sortUserList();
    }
}

void UsersService::updateByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user) {
    if (user) {
        for (size_t i = m_users.size(); i-- > 0;) {
            auto info = m_users[i] ? m_users[i]->userInfo() : nullptr;
            if (info && info->dwUserID == user->dwUserID) {
                replaceAt(i, user);
                break;
            }
        }
    }
    sortUserList();
}

void UsersService::sortUserList() {
    const double now = WallClock::Now() * 1000.0;
    if (now - g_lastSortRequestMs < kSortWindowMs) {
        if (m_needSort) {
            m_needSort = false;
            m_deferredSort = DispatchQueue::main().after(kDeferredSortMs, [] {
                if (auto& shared = Shared()) shared->delaySortList();
            });
        }
    } else if (m_needSort) {
        delaySortList();
    }
    g_lastSortRequestMs = now;
}

void UsersService::delaySortList() {
    std::vector<std::shared_ptr<BaseUser>> rest;
    for (const auto& user : m_users)
        if (user) rest.push_back(user);
    std::vector<std::shared_ptr<BaseUser>> sorted;
    sorted.reserve(rest.size());
    auto takeFirst = [&](auto&& pick) {
        for (auto it = rest.begin(); it != rest.end(); ++it)
            if (pick(**it)) {
                sorted.push_back(*it);
                rest.erase(it);
                return;
            }
    };
    auto takeAll = [&](auto&& pick) {
        std::vector<std::shared_ptr<BaseUser>> kept;
        for (auto& user : rest) (pick(*user) ? sorted : kept).push_back(user);
        rest.swap(kept);
    };
    // The core's local user now (asked once per sort, not once per user).
    auto users = ConfDataContainerAdaptor::getInstance().userMgr();
    const uint64_t localId = localUserInfo()->dwUserID;
    takeFirst([&](const BaseUser& u) { return users && u.userInfo() && u.userInfo()->dwUserID == localId; });
    takeFirst([](const BaseUser& u) { return u.isMainSpeaker(); });
    takeAll([](const BaseUser& u) { return u.isChair(); });
    takeAll([](const BaseUser& u) { return u.isAttender() && !u.isTelephoneUser(); });
    takeAll([](const BaseUser& u) { return u.isListener(); });
    // A user of any other right stays listed, after the listeners.
    takeAll([](const BaseUser& u) { return !u.isTelephoneUser(); });
    takeAll([](const BaseUser&) { return true; });
    m_users = std::move(sorted);
    m_needSort = true;
    keepFirst();
}

rx::Signal<std::string> UsersService::localUserNickName() const {
    return m_localUser.signal()
        .map([](const std::shared_ptr<BaseUser>& user) {
            if (!user) return rx::Signal<std::string>::value(std::string());
            return user->userInfoSignal().map([](const std::shared_ptr<RoomUserInfoObj>& info) {
                return info ? info->strNickName : std::string();
            });
        })
        .switchToLatest();
}

void UsersService::reset() {
    m_users.clear();
    m_rowsById.clear();
    m_localUser.set(nullptr);
}
