// The built-in presence and invitation business of the signalling connection.
//
// Lock: m_lock (recursive) guards the listener set, both invitation stores and the request ids
// (requests come from the callers' threads and from listeners on the connection's thread).
// Listeners are called with it held: a listener may send the business's requests from inside a
// call on the same thread. Requests build and send their messages outside the lock.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "ZODudu/wmultiavmp/zbp_port/IZbpOnline.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpListenerSet.h"
#include "framecore/base/WLock.h"

namespace zbp_port {

class OnlineBusinessImpl : public avcore::IZbpOnline {
public:
    // An invitation expires at the tick that takes its count above this.
    static constexpr int kInviteTicks = 90;

    explicit OnlineBusinessImpl(avcore::IZbpConnection* connection) : m_connection(connection) {}
    virtual ~OnlineBusinessImpl();

    bool ProcessBusinessCmd(const char* business, int id, const rapidjson::Document& doc) override;
    HRESULT AddListener(avcore::IZbpOnlineListener* listener) override;
    HRESULT RemoveListener(avcore::IZbpOnlineListener* listener) override;
    HRESULT RefreshUsersStatus(const avcore::ZbpStringList& userIds, unsigned int* seq) override;
    HRESULT RefreshCompanyUsrsStatus(unsigned int* seq) override;
    HRESULT RefreshAppIdUsrsStatus(unsigned int* seq) override;
    HRESULT SetCustomState(const char* state) override;
    HRESULT InviteUsers(const avcore::ZbpStringList& userIds, const avcore::ZbpAliasList& aliases, const char* groupId,
                        const char* extendInfo, unsigned int* inviteId) override;
    HRESULT CancelInvite(const avcore::ZbpStringList& userIds, const avcore::ZbpAliasList& aliases,
                         unsigned int inviteId) override;
    HRESULT AcceptInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo) override;
    HRESULT RejectInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo) override;

    // Called by the connection on its executor thread: once a second, and when the user logs out
    // (both invitation stores are emptied without telling anybody).
    void On1SecondTimer();
    void OnLogouted();

private:
    struct InInvite {
        std::string inviter;
        uint32_t inviteId;
        std::string groupId;
        int ticks;
    };
    struct OutInvite {
        std::string groupId;
        int ticks = 0;
        std::set<std::string> waiting;  // invitees that have not answered
    };

    // The next request id (channel 0), taken under the lock.
    unsigned int TakeId();
    // Sends a refresh with only "seq_id" after the envelope.
    HRESULT SendRefresh(const char* business, int id, unsigned int* seq);
    // Sends doc under request id seq: stored in *out when sent, released when not.
    HRESULT SendWithId(const rapidjson::Document& doc, unsigned int seq, unsigned int* out);
    HRESULT AnswerInvite(const char* inviterUserId, unsigned int inviteId, const char* extendInfo, int operate);
    // Removes the first received invitation with that id and returns its group id ("" when none).
    std::string EraseInInvite(uint32_t inviteId);
    void OnStatusAnswer(int id, const rapidjson::Document& doc);
    void OnTerminalState(const rapidjson::Document& doc);
    void OnInviteAnswer(const rapidjson::Document& doc);
    void OnInviteIncome(const rapidjson::Document& doc);

    avcore::IZbpConnection* m_connection;
    WBASELIB::WLock m_lock;
    ZbpListenerSet<avcore::IZbpOnlineListener> m_listeners;
    std::list<InInvite> m_inInvites;             // in arrival order
    std::map<uint32_t, OutInvite> m_outInvites;  // by invite id
    RequestIdGens m_ids;                         // channel 0 only; under m_lock
};

}  // namespace zbp_port
