// The participants of one room: every RoomUserInfo keyed by user id (online and offline), the
// organisation-node and department trees the room sends at log-in, and the ids of the local
// user, the presenter (bDataState 2) and the chair (last user added with bUserRight 3).
//
// The data container owns two: the users of the current room and, while the local user is in a
// group room, the saved users of the main room. The in-meeting action adds, changes and removes
// users; the bridge reads lists for the participant screens. Main thread only; no lock.
//
// Display names: AddUser and ModifyUser turn the last "/" of a nick name into a space, unless
// it is the name's last character ("Sales/Anna" -> "Sales Anna", "a/b/c" -> "a/b c").
//
// Order of a list (first user first): the local user; online before offline; seated users by
// seat number before unseated ones; higher level; higher right (chair, attender, listener);
// nick name, byte by byte. Users the order cannot tell apart keep their id order.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "meetingcore/records/ConfRecords.h"

class IUserManager {
public:
    // Flag bits of GetUserList and GetUserRightList: which users are listed besides the online
    // users in the room who are not the local user.
    enum : uint32_t {
        LIST_OFFLINE = 1,      // users with bUserState not 0
        LIST_IN_GROUP = 2,     // users in a group room (bGroupState not 0)
        LIST_LOCAL_USER = 4,   // the local user
    };
    static constexpr uint32_t kNoChair = 0xFFFFFFFF;

    // Negative when a sorts before b, positive when after, 0 when the order cannot tell. By id:
    // both known, the order above; only the first known 1; otherwise -1.
    virtual int32_t CompareUser(uint32_t a, uint32_t b) = 0;
    virtual int32_t CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) = 0;
    virtual void SortUserList(std::vector<RoomUserInfo>& users) = 0;
    // Replace the organisation-node list (its levels computed) / append a part of the department
    // list, which replaces the list (levels computed over all parts) once complete is set.
    virtual void SetNodeList(const std::list<DeptNodeInfo>& nodes) = 0;
    virtual void SetDeptList(const std::list<DeptNodeInfo>& depts, bool complete) = 0;
    virtual int GetNodeList(std::list<DeptNodeInfo>& nodes) = 0;
    virtual bool IsHaveDeptList() = 0;
    virtual int GetDeptList(std::list<DeptNodeInfo>& depts) = 0;
    virtual void SetShowUserTree(bool show) = 0;
    virtual bool GetShowUserTree() = 0;
    // The tree the participant list shows: the node list when the tree kind is 1, else the
    // department list; and a user's parent in it.
    virtual int GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) = 0;
    virtual std::string GetUserTreeParentNodeID(const RoomUserInfo& user) = 0;
    // The local user's stored record (null when unknown) / a copy of it.
    virtual RoomUserInfo* GetLocalUser() = 0;
    virtual bool GetLocalUser(RoomUserInfo& user) = 0;
    // The first user in id order whose strUserName is the text; false for a null or empty text.
    virtual bool GetUserByUserName(const char* userName, RoomUserInfo& user) = 0;
    // The stored record itself (null when unknown); valid until the user is removed or cleared.
    virtual RoomUserInfo* GetUserObj(uint32_t userID) = 0;
    virtual bool GetUser(uint32_t userID, RoomUserInfo& user) = 0;
    // Replaces a known user's record (its display name formatted first); a stored non-zero audio
    // source id survives a record without one. False for an unknown id.
    virtual bool ModifyUser(uint32_t userID, RoomUserInfo& user) = 0;
    virtual bool RemoveUser(uint32_t userID) = 0;
    // Formats the record's display name in place and stores a copy unless the id is known (the
    // stored record then stays); either way the record's presenter and chair state count.
    virtual void AddUser(RoomUserInfo& user) = 0;
    // Keeps the user, marked offline with its data, screen, group, annotation and audio state off.
    virtual void UserOffline(uint32_t userID) = 0;
    virtual uint32_t GetLocalAliasUserID() = 0;
    virtual void SetLocalAliasUserID(uint32_t userID) = 0;
    virtual uint32_t GetLocalUserID() = 0;
    virtual void SetLocalUserID(uint32_t userID) = 0;
    virtual uint32_t GetUserCount() = 0;
    virtual uint32_t GetOnlineUserCount() = 0;
    // Appends copies of the selected users (LIST_ flags), then sorts the whole vector.
    virtual void GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) = 0;
    // As GetUserList, only users with that bUserRight when right is not 0.
    virtual void GetUserRightList(std::vector<RoomUserInfo>& users, int32_t right, uint32_t flags) = 0;
    // Appends, in id order and unsorted, the online users who are no listener (bUserRight 1) and
    // whose nick name contains the text.
    virtual void SearchUser(const std::string& text, std::vector<RoomUserInfo>& users) = 0;
    // The presenter; false when there is none.
    virtual bool GetDataUser(RoomUserInfo& user) = 0;
    virtual bool HasDataUser() = 0;
    // Empties the users and the trees and sets presenter, local and alias id to 0; the chair id,
    // the tree flag and the tree kind stay.
    virtual void Clear() = 0;
    virtual ~IUserManager() = default;
    // Clears the received mark of every video channel of every user.
    virtual void ResetVideoRecvState() = 0;
    virtual uint32_t GetChairUserID() = 0;
};

class CUserManager : public IUserManager {
public:
    CUserManager() = default;
    CUserManager(const CUserManager&) = default;
    CUserManager& operator=(const CUserManager&) = default;
    ~CUserManager() override = default;

    // The display name of a nick name: its last "/" becomes a space unless it ends the name.
    static std::string FormatDisplayName(const std::string& nickName);
    // The order of two users when localUserID is the local user (see the top of this file).
    static int32_t CompareUsers(const RoomUserInfo& a, const RoomUserInfo& b, uint32_t localUserID);
    // Sets nLevel of every node: 1, or its parent's level + 1 when the parent is listed earlier.
    static void ComputeLevels(std::list<DeptNodeInfo>& nodes);

    int32_t CompareUser(uint32_t a, uint32_t b) override;
    int32_t CompareUser(const RoomUserInfo& a, const RoomUserInfo& b) override;
    void SortUserList(std::vector<RoomUserInfo>& users) override;
    void SetNodeList(const std::list<DeptNodeInfo>& nodes) override;
    void SetDeptList(const std::list<DeptNodeInfo>& depts, bool complete) override;
    int GetNodeList(std::list<DeptNodeInfo>& nodes) override;
    bool IsHaveDeptList() override;
    int GetDeptList(std::list<DeptNodeInfo>& depts) override;
    void SetShowUserTree(bool show) override;
    bool GetShowUserTree() override;
    int GetUserTreeNodeList(std::list<DeptNodeInfo>& nodes) override;
    std::string GetUserTreeParentNodeID(const RoomUserInfo& user) override;
    RoomUserInfo* GetLocalUser() override;
    bool GetLocalUser(RoomUserInfo& user) override;
    bool GetUserByUserName(const char* userName, RoomUserInfo& user) override;
    RoomUserInfo* GetUserObj(uint32_t userID) override;
    bool GetUser(uint32_t userID, RoomUserInfo& user) override;
    bool ModifyUser(uint32_t userID, RoomUserInfo& user) override;
    bool RemoveUser(uint32_t userID) override;
    void AddUser(RoomUserInfo& user) override;
    void UserOffline(uint32_t userID) override;
    uint32_t GetLocalAliasUserID() override;
    void SetLocalAliasUserID(uint32_t userID) override;
    uint32_t GetLocalUserID() override;
    void SetLocalUserID(uint32_t userID) override;
    uint32_t GetUserCount() override;
    uint32_t GetOnlineUserCount() override;
    void GetUserList(std::vector<RoomUserInfo>& users, uint32_t flags) override;
    void GetUserRightList(std::vector<RoomUserInfo>& users, int32_t right, uint32_t flags) override;
    void SearchUser(const std::string& text, std::vector<RoomUserInfo>& users) override;
    bool GetDataUser(RoomUserInfo& user) override;
    bool HasDataUser() override;
    void Clear() override;
    void ResetVideoRecvState() override;
    uint32_t GetChairUserID() override;
    // Forgets every user's mixer source (the audio device that held them is gone).
    void ClearAudioSources();

private:
    // Sorts users together with further stored records, appended in the given order.
    void SortWith(std::vector<RoomUserInfo>& users, const std::vector<const RoomUserInfo*>& more) const;

    bool m_bShowUserTree = false;
    int32_t m_nTreeKind = 2;   // 1: organisation nodes and strNodeID; else departments and strDeptID
    std::map<uint32_t, RoomUserInfo> m_mapUser;
    std::list<DeptNodeInfo> m_lsNode;
    std::list<DeptNodeInfo> m_lsDept;
    std::list<DeptNodeInfo> m_lsPendingDept;
    uint32_t m_dwLocalUserID = 0;
    uint32_t m_dwLocalAliasUserID = 0;
    uint32_t m_dwDataUserID = 0;
    uint32_t m_dwChairUserID = kNoChair;
};
