// The presence and invitation business of the signalling connection: status refreshes ("PS"),
// the user's custom state and meeting invitations ("GS").
#pragma once

#include <cstdint>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"

namespace avcore {

// Why a sent invitation was turned down for one invitee.
enum ZbpInviteRejectReason : int32_t {
    ZBP_INVITE_REJECT_REFUSED = 0,  // the invitee answered with "result" 1
    ZBP_INVITE_REJECT_FAILED = 1,   // the invitee answered with another non-zero "result"
    ZBP_INVITE_REJECT_TIMEOUT = 2,  // no answer within 90 ticks
};

// Why a received invitation ended.
enum ZbpInviteCancelReason : int32_t {
    ZBP_INVITE_CANCEL_CLOSED = 0,     // notice 14008
    ZBP_INVITE_CANCEL_WITHDRAWN = 1,  // notice 14004
    ZBP_INVITE_CANCEL_TIMEOUT = 2,    // unanswered for 90 ticks
};

// One callee alias: first the alias name, second its value.
template <typename A, typename B>
struct QvtPair {
    A first;
    B second;
};

using ZbpStringList = WBASELIB::Vector<WBASELIB::TStringBase<char>>;
using ZbpAliasList = WBASELIB::Vector<QvtPair<WBASELIB::TStringBase<char>, WBASELIB::TStringBase<char>>>;

// Called on every registered listener in pointer order, with the business lock held. Texts taken
// from a message are null when the message lacks them.
class IZbpOnlineListener {
public:
    // err 0, or 302 when the answer carried a non-zero "result"; seq is the refresh's request id.
    virtual void OnRefreshUserStatusFinished(ZbpPortErrCode err, unsigned int seq,
                                             const WBASELIB::Vector<ZbpUserInfo>& users, int totalPages,
                                             int curPage) = 0;
    virtual void OnInviteIncome(const char* inviterUserId, unsigned int inviteId, const char* groupId,
                                const char* extendInfo) = 0;
    virtual void OnInviteAccepted(const char* userId, unsigned int inviteId, const char* extendInfo) = 0;
    virtual void OnInviteRejected(const char* userId, unsigned int inviteId, ZbpInviteRejectReason reason,
                                  const char* extendInfo) = 0;
    virtual void OnInviteCanceled(const char* inviterUserId, unsigned int inviteId, ZbpInviteCancelReason reason) = 0;
    virtual void OnUserTerminalStateChanged(const char* userId, const ZbpUserTerminalInfo& info) = 0;

protected:
    ~IZbpOnlineListener() = default;
};

// Reached through IZbpConnection::GetZbpBusiness(IID_IZbpOnline). The requests return what the
// connection's send returned (0, or negative when it refused the message); the refreshes and
// InviteUsers then store their request id in the out pointer when one is given.
class IZbpOnline : public IZbpBusinessBase {
public:
    // Null: 0x80070057, else 0.
    virtual HRESULT AddListener(IZbpOnlineListener* listener) = 0;
    virtual HRESULT RemoveListener(IZbpOnlineListener* listener) = 0;
    // An empty list sends nothing and returns 1.
    virtual HRESULT RefreshUsersStatus(const ZbpStringList& userIds, unsigned int* seq) = 0;
    virtual HRESULT RefreshCompanyUsrsStatus(unsigned int* seq) = 0;
    virtual HRESULT RefreshAppIdUsrsStatus(unsigned int* seq) = 0;
    virtual HRESULT SetCustomState(const char* state) = 0;
    // Invitees that do not answer within 90 ticks are reported rejected (reason 2).
    virtual HRESULT InviteUsers(const ZbpStringList& userIds, const ZbpAliasList& aliases, const char* groupId,
                                const char* extendInfo, unsigned int* inviteId) = 0;
    virtual HRESULT CancelInvite(const ZbpStringList& userIds, const ZbpAliasList& aliases, unsigned int inviteId) = 0;
    virtual HRESULT AcceptInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo) = 0;
    virtual HRESULT RejectInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo) = 0;

protected:
    ~IZbpOnline() = default;
};

}  // namespace avcore
