// The room's participants as the screens see them: the conference core's user manager
// (CUserManager) with its users turned into RoomUserInfoObj and its tree nodes into
// DeptNodeInfoObj. The data-container adaptor makes the one instance over the container's user
// manager (borrowed: the container owns it for the life of the process).
//
// Every operation that passes a user builds a fresh core record (the core's defaults: numbers 0,
// terminal type 1, empty texts, audio source id 0, no video channels); user ids arrive as 64-bit
// numbers and reach the core as their low 32 bits. Without a user manager every operation
// answers false, 0 or nothing.
//
// Threads: the core's user list is read and changed on the main thread and takes no lock; so
// is this adaptor. The borrowed pointer is atomic, so replacing it from another thread is safe,
// but a call under way still uses the old one. No lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/records/RoomRecords.h"
#include "meetingcore/core/UserManager.h"
#include "platform/foundation/Object.h"

class UserMgrAdaptor : public zmplatform::Object {
public:
    using Users = std::vector<std::shared_ptr<RoomUserInfoObj>>;
    using Nodes = std::vector<std::shared_ptr<DeptNodeInfoObj>>;

    static std::shared_ptr<UserMgrAdaptor> initWithUserMgr(IUserManager* userMgr);

    IUserManager* userMgr() const { return m_userMgr.load(); }
    void setUserMgr(IUserManager* userMgr) { m_userMgr.store(userMgr); }

    // The local user into the record; false while the local user is not in the list, and the
    // record then receives the fresh core record's values (nDefVideoDevID 0, TerminalType 1).
    bool getLocalUser(RoomUserInfoObj* user);
    uint64_t getLocalUserID();
    // The user of that id into the record; false, record untouched, for an unknown id.
    bool getUser(uint64_t userID, RoomUserInfoObj* user);
    // The user who presents data; false, record untouched, when nobody does.
    bool getDataUser(RoomUserInfoObj* user);
    bool hasDataUser();
    // Replaces the stored user of that id with the record; the stored audio source id stays,
    // the fields the record does not carry take the fresh record's values. False for a missing
    // record or an unknown id.
    bool modifyUser(uint64_t userID, const RoomUserInfoObj* user);
    // The list emptied, then every online user outside a breakout room, the local user
    // included, in display order.
    void getUserList(Users* users);
    // Always true (an unknown id is ignored).
    bool removeUser(uint64_t userID);
    bool modifyUserOffline(uint64_t userID);
    uint64_t getOnlineCount();
    // Negative when a sorts before b, positive when after (see UserManager.h for the order);
    // 0 when either record is missing.
    int32_t compareUser(const RoomUserInfoObj* a, const RoomUserInfoObj* b);
    void setShowUserTree(bool show);
    bool getShowUserTree();
    // Appends one new record per tree node, in the core's order (the list is not emptied); a
    // node text that is not UTF-8 gives an empty text.
    bool getUserTreeNodeList(Nodes* nodes);

protected:
    template <class T, class... Args>
    friend std::shared_ptr<T> zmplatform::make(Args&&... args);
    explicit UserMgrAdaptor(IUserManager* userMgr) : m_userMgr(userMgr) {}

private:
    std::atomic<IUserManager*> m_userMgr;
};
