// The in-meeting participant service: the room's users in display order, the first of them
// being the local user. One per meeting (shareInstance), made on first use and dropped by
// destroy, after which the next shareInstance makes a fresh list.
//
// Display order (delaySortList): the local user; the first other presenter; the chairs; the
// attenders that are not telephone terminals; the listeners (telephone terminals included);
// users of any other right; then the remaining telephone terminals (telephone attenders). Ties
// keep the list's previous order, so arrival decides.
//
// Sort pacing (sortUserList): while the participant screen is visible (needSort), a request
// 500 ms or more after the previous one sorts at once; one sooner arms a single 0.3 s sort on
// the main queue and switches needSort off until that sort ran (so a burst sorts once more).
// While the screen is hidden requests only move the time mark. The mark (wall-clock
// milliseconds) belongs to the class and survives destroy.
//
// localUser is the first user of the list while the list has any, else the one kept last (none
// before the first user arrived). localUserNickName follows the key path
// "localUser.userInfo.strNickName": the nickname now, then again whenever the local user, its
// record or the record's fields (BaseUser::userInfoChanged) change.
//
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/BaseUser.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Subject.h"

class UsersService {
public:
    // The nickname prefix of the placeholder entry that carries a listener's head count
    // ("<marker>:<count>").
    static constexpr const char* kHeadCountMarker = "参会人人数";
    static constexpr double kSortWindowMs = 500;
    static constexpr uint32_t kDeferredSortMs = 300;

    static UsersService& shareInstance();
    // Ends the meeting's list: completes userLeaveDataDeleteSubject, empties the list and drops
    // the instance.
    static void destroy();
    ~UsersService();

    std::shared_ptr<BaseUser> localUser();
    // Tells the observers of the local user (the list calls it when the local user's record is
    // replaced).
    void setLocalUser(std::shared_ptr<BaseUser> user) { m_localUser.set(std::move(user)); }
    // The core's record of the local user (a fresh record, filled whether or not it was found).
    std::shared_ptr<RoomUserInfoObj> localUserInfo() const;

    const std::vector<std::shared_ptr<BaseUser>>& userList() const { return m_users; }
    const std::vector<std::shared_ptr<BaseUser>>& usersList() const { return m_users; }
    // Replaces the list (the room's users, the local one first).
    void setUserList(std::vector<std::shared_ptr<BaseUser>> users);
    void setUsersList(std::vector<std::shared_ptr<BaseUser>> users) { setUserList(std::move(users)); }

    // The participant count; for a listener the head count of the placeholder entry, when the
    // list has one.
    uint64_t currentUserNumber();
    void setCurrentUserNumber(uint64_t n) { m_currentUserNumber = n; }

    // ---- the local user's presenter request ----
    void applyMaster();    // asks to present
    void abandonMaster();  // gives up presenting or the request

    std::shared_ptr<BaseUser> queryUserByUserId(uint64_t userId) const;
    // Asks the core, not the list.
    bool hasMainSpeaker() const;
    // A listed user other than the local user has video open.
    bool checkUserVideoState();

    // Appends a user (or replaces the entry of a listed id) and requests a sort. Terminals whose
    // type modulo 10 is 6 are never listed: such a record changes nothing. A null record only
    // requests a sort.
    void addUser(const std::shared_ptr<RoomUserInfoObj>& user);
    // Removes the last entry of that id, requests a sort and sends the id on
    // userLeaveDataDeleteSubject (also for an id not listed).
    void removeUserByUserId(uint64_t userId);
    void removeAllUser();
    // Replaces the entry of a listed user with the core's record now; an unknown id changes
    // nothing but requests a sort.
    void updateByUserId(uint64_t userId);
    void updateByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user);

    void sortUserList();
    void delaySortList();

    bool needSort() const { return m_needSort; }
    void setNeedSort(bool on) { m_needSort = on; }
    uint64_t lastDataState() const { return m_lastDataState; }
    void setLastDataState(uint64_t s) { m_lastDataState = s; }
    uint64_t lastAudioState() const { return m_lastAudioState; }
    void setLastAudioState(uint64_t s) { m_lastAudioState = s; }
    uint64_t lastVideoState() const { return m_lastVideoState; }
    void setLastVideoState(uint64_t s) { m_lastVideoState = s; }
    uint8_t lastUserLevel() const { return m_lastUserLevel; }
    // Any thread; lastUserLevelChanged sends the level on the thread that set it.
    void setLastUserLevel(uint8_t level) {
        m_lastUserLevel = level;
        m_lastUserLevelChanged.sendNext(level);
    }
    const zmplatform::rx::Subject<uint8_t>& lastUserLevelChanged() const { return m_lastUserLevelChanged; }

    // The id of every removal request.
    const zmplatform::rx::Subject<uint64_t>& userLeaveDataDeleteSubject() const { return m_userLeave; }

    // The local user's nickname now ("" without a user or a record), then every change.
    zmplatform::rx::Signal<std::string> localUserNickName() const;
    // The local user now, then at every change.
    zmplatform::rx::Signal<std::shared_ptr<BaseUser>> localUserSignal() const { return m_localUser.signal(); }

    // Forgets the users and the kept local user (between tests).
    void reset();

private:
    UsersService() = default;
    void keepFirst();
    void replaceAt(size_t index, const std::shared_ptr<RoomUserInfoObj>& user);
    void reindex();


    std::vector<std::shared_ptr<BaseUser>> m_users;
    // How many rows each user id has (the ids the rows had when listed), so that an entering
    // user is looked for only when listed.
    std::unordered_map<uint64_t, uint32_t> m_rowsById;
    zmplatform::rx::Property<std::shared_ptr<BaseUser>> m_localUser{nullptr, zmplatform::rx::Publish::DistinctValues};
    uint64_t m_currentUserNumber = 0;
    bool m_needSort = false;
    uint64_t m_lastDataState = 0;
    uint64_t m_lastAudioState = 0;
    uint64_t m_lastVideoState = 0;
    std::atomic<uint8_t> m_lastUserLevel{0};
    zmplatform::rx::Subject<uint8_t> m_lastUserLevelChanged;
    zmplatform::rx::Subject<uint64_t> m_userLeave;
    zmplatform::TimerToken m_deferredSort;
};
