// The telephone numbers called out of the meeting through the telephone gateway: one
// CallUserInfo per call (keyed by dwID) with its state, an index from phone number to call, three
// id sets (users not in the meeting, call history, users being called), the queues of call and
// hang-up ids waiting to be written, a history limit nothing enforces, and the calls to restore
// after a reconnection. The data container owns one; the in-meeting action and the bridge use
// it. Main thread only; no lock.
//
// A call is active in state 801, 802 or 804 (CallUserInfo::IsActiveStatus). A lookup by phone
// number only answers with a call that holds that number: the index keeps an entry per
// AddCallUser, and a call re-added under the same id with another number leaves the old entry.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "meetingcore/records/ConfRecords.h"

class ICallUserManager {
public:
    // Empties the calls, the id sets, the phone index and both queues (Clear keeps the queues).
    virtual void Init() = 0;
    virtual void Clear() = 0;
    virtual void SetLocalUserID(uint32_t userID) = 0;
    // Stores a copy, or overwrites every field of the call with that id; adds an index entry.
    virtual int AddCallUser(const CallUserInfo& call) = 0;
    // Erases the call of that id, the id from the calling and history sets, and the first index
    // entry with the record's number and id (the not-in-meeting set keeps the id).
    virtual int DelCallUser(const CallUserInfo& call) = 0;
    // DelCallUser, then AddCallUser.
    virtual bool CoverCallUser(const CallUserInfo& call) = 0;
    virtual bool IsHaveCallPhone() = 0;
    // Whether a call holding this number is active.
    virtual bool CheckIsCalling(const std::string& phone) = 0;
    virtual bool ModifyCallUserStatus(uint32_t callID, uint32_t status) = 0;
    // Sets the state of the stored call and copies the whole stored call back; false when unknown.
    virtual bool ModifyCallUserStatus(CallUserInfo& call, uint32_t status) = 0;
    virtual bool ModifyCallUserOperateStatus(CallUserInfo& call, uint8_t op) = 0;
    // Only while the call is active: sets its name and sex. Always 0.
    virtual int ModifyCallUserInfo(uint32_t callID, const std::string& name, uint8_t sex) = 0;
    // The argument takes the stored call's dwUserID and then replaces it; false when unknown.
    virtual bool MergeCallUser(CallUserInfo& call) = 0;
    virtual int AddNotInMeetingUser(uint32_t callID) = 0;
    // Each TestIn… keeps, in order, only the entries whose dwID is in its set.
    virtual int TestInNotInMeetingUserList(std::list<CallUserInfo>& calls) = 0;
    virtual void SetMaxHistoryUser(uint32_t count) = 0;
    virtual uint32_t GetMaxHistoryUser() = 0;
    virtual int AddCallHistoryUser(uint32_t callID) = 0;
    virtual int TestInHistoryUserList(std::list<CallUserInfo>& calls) = 0;
    virtual int AddCallingUser(uint32_t callID) = 0;
    virtual int TestInCallingUserList(std::list<CallUserInfo>& calls) = 0;
    virtual bool GetAllCallPhone(std::map<uint32_t, CallUserInfo>& calls) = 0;
    // Lookups: id 0 and virtual id 0 give false; out is untouched when nothing is found.
    virtual bool GetCallUserByCallID(uint32_t callID, CallUserInfo& call) = 0;
    virtual bool GetCallUserByVirtualUserID(uint32_t virtualUserID, CallUserInfo& call) = 0;
    virtual bool GetCallUserByPhone(const std::string& phone, CallUserInfo& call) = 0;
    // The queues: Write appends ids, Read takes the first (false, id untouched, when empty).
    virtual int WriteCallList(const std::list<uint32_t>& callIDs) = 0;
    virtual bool ReadCallList(uint32_t& callID) = 0;
    virtual int WriteHangupList(const std::list<uint32_t>& callIDs) = 0;
    virtual bool ReadHangupList(uint32_t& callID) = 0;
    virtual bool TestCallUserSatus(const CallUserInfo& call, uint32_t status) = 0;
    // Keeps only the entries in that state; whether any remain.
    virtual bool TestCallUserSatus(std::list<CallUserInfo>& calls, uint32_t status) = 0;
    virtual bool AddRestoreCallList(const std::list<CallUserInfo>& calls) = 0;
    virtual int GetRestoreCallList(std::list<CallUserInfo>& calls) = 0;
    virtual void ClearRestoreCallList() = 0;
    virtual ~ICallUserManager() = default;
};

class CCallUserManager : public ICallUserManager {
public:
    void Init() override;
    void Clear() override;
    void SetLocalUserID(uint32_t userID) override;
    int AddCallUser(const CallUserInfo& call) override;
    int DelCallUser(const CallUserInfo& call) override;
    bool CoverCallUser(const CallUserInfo& call) override;
    bool IsHaveCallPhone() override;
    bool CheckIsCalling(const std::string& phone) override;
    bool ModifyCallUserStatus(uint32_t callID, uint32_t status) override;
    bool ModifyCallUserStatus(CallUserInfo& call, uint32_t status) override;
    bool ModifyCallUserOperateStatus(CallUserInfo& call, uint8_t op) override;
    int ModifyCallUserInfo(uint32_t callID, const std::string& name, uint8_t sex) override;
    bool MergeCallUser(CallUserInfo& call) override;
    int AddNotInMeetingUser(uint32_t callID) override;
    int TestInNotInMeetingUserList(std::list<CallUserInfo>& calls) override;
    void SetMaxHistoryUser(uint32_t count) override;
    uint32_t GetMaxHistoryUser() override;
    int AddCallHistoryUser(uint32_t callID) override;
    int TestInHistoryUserList(std::list<CallUserInfo>& calls) override;
    int AddCallingUser(uint32_t callID) override;
    int TestInCallingUserList(std::list<CallUserInfo>& calls) override;
    bool GetAllCallPhone(std::map<uint32_t, CallUserInfo>& calls) override;
    bool GetCallUserByCallID(uint32_t callID, CallUserInfo& call) override;
    bool GetCallUserByVirtualUserID(uint32_t virtualUserID, CallUserInfo& call) override;
    bool GetCallUserByPhone(const std::string& phone, CallUserInfo& call) override;
    int WriteCallList(const std::list<uint32_t>& callIDs) override;
    bool ReadCallList(uint32_t& callID) override;
    int WriteHangupList(const std::list<uint32_t>& callIDs) override;
    bool ReadHangupList(uint32_t& callID) override;
    bool TestCallUserSatus(const CallUserInfo& call, uint32_t status) override;
    bool TestCallUserSatus(std::list<CallUserInfo>& calls, uint32_t status) override;
    bool AddRestoreCallList(const std::list<CallUserInfo>& calls) override;
    int GetRestoreCallList(std::list<CallUserInfo>& calls) override;
    void ClearRestoreCallList() override;

private:
    // The first stored call indexed under the number that holds that number (and is active,
    // when asked); null when none.
    const CallUserInfo* FindByPhone(const std::string& phone, bool activeOnly) const;
    CallUserInfo* Find(uint32_t callID);

    std::list<uint32_t> m_lsCall;
    std::list<uint32_t> m_lsHangup;
    uint32_t m_dwLocalUserID = 0;
    uint32_t m_dwMaxHistoryUser = 0;
    std::map<uint32_t, CallUserInfo> m_mapCall;
    std::set<uint32_t> m_setNotInMeeting;
    std::set<uint32_t> m_setHistory;
    std::set<uint32_t> m_setCalling;
    std::multimap<std::string, uint32_t> m_mapPhone;
    std::list<CallUserInfo> m_lsRestore;
};
