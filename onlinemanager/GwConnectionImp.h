// The gateway meeting tunnel: the meeting is joined by logging the gateway connection in to the
// old media gateway and left by logging it out; no platform login is needed. Its reconnection
// is reported to the platform login object (IReconnectionNotify) with tunnel type 2.
//
// Threads: JoinMeeting and LeaveMeeting run on the conference core's thread, the connection's
// events on its executor thread (with the connection's lock held). The state and the
// join-pending flag are atomics. m_joinLock pairs the join result's store of both with
// JoinMeeting's "joining" (a result may be handled before LoginOldGw returns); it is held for
// nothing else and never while calling out.
#pragma once

#include <atomic>
#include <mutex>

#include "ZODudu/wmultiavmp/zbp_port/IZbpConnection.h"
#include "onlinemanager/IPaasOnline.h"
#include "onlinemanager/PaasOnlineImp.h"

namespace onlinemanager {

class IGwConnection : public MeetingTunnelBase {
public:
    virtual bool InitModel() = 0;
    virtual bool UninitModel() = 0;

protected:
    ~IGwConnection() = default;
};

class GwConnectionImp : public IGwConnection, public avcore::IZbpConnectionListener {
public:
    static constexpr TunnelType kType = kTunnelGateway;
    enum State : int32_t { kOutside = 0, kJoining = 1, kInMeeting = 2 };

    // connection is the presence component's field holding the gateway connection (read at
    // every call); reconnection (may be null, not owned) hears this tunnel's reconnection.
    GwConnectionImp(avcore::IZbpConnection* const& connection, IReconnectionNotify* reconnection);
    virtual ~GwConnectionImp();

    bool InitModel() override;
    bool UninitModel() override;
    bool JoinMeeting(JoinData data) override;
    bool LeaveMeeting() override;
    int32_t GetState() const { return m_state.load(); }

    // avcore::IZbpConnectionListener
    void OnLoginResult(avcore::ZbpPortErrCode err, const char*, const char*, const char*) override;
    void OnJoinGroupResult(avcore::ZbpPortErrCode) override {}
    void OnLeaveGroupResult(avcore::ZbpPortErrCode) override {}
    void OnLogouted(avcore::ZbpPortErrCode err) override;
    int OnReconnectStart() override;
    void OnReconnectSucess() override;
    void OnReconnectFail(avcore::ZbpPortErrCode err, const char*) override;
    void OnGroupUserJoined(const char* userId) override;
    void OnGroupUserLeaved(const char* userId) override;
    void OnGroupUserSync(const WBASELIB::Vector<WBASELIB::TStringBase<char>>&,
                         const WBASELIB::Vector<avcore::ZbpMediaInfo>&, bool) override {}

private:
    avcore::IZbpConnection* const& m_zbp_connection;
    IReconnectionNotify* m_reconnection;
    std::atomic<int32_t> m_state{kOutside};
    std::mutex m_joinLock;
};

}  // namespace onlinemanager
