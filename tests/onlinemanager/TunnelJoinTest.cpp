// Meeting tunnels over a connection that answers a join before the join call returns (a fast
// server: the result is handled on the connection's thread while the caller is still inside
// JoinMeeting). The result must win: the tunnel is in the meeting and a later reconnection
// reports no join cut off. A refused join leaves nothing pending.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "onlinemanager/GwConnectionImp.h"
#include "onlinemanager/PaasOnlineImp.h"
#include "tests/ZODudu/wmultiavmp/zbp_port/RecordingConnection.h"

namespace {

using onlinemanager::ErrCode;

// Reports each join's result to its listeners from inside the join call.
class InstantAnswerConnection : public zbptest::RecordingConnection {
public:
    std::vector<avcore::IZbpConnectionListener*> listeners;
    bool refuse = false;  // joins are refused at once, nothing is reported

    HRESULT AddListener(avcore::IZbpConnectionListener* l) override {
        listeners.push_back(l);
        return S_OK;
    }
    HRESULT RemoveListener(avcore::IZbpConnectionListener* l) override {
        std::erase(listeners, l);
        return S_OK;
    }
    HRESULT Login(const char*, avcore::IZbpHttpClient*, const char*, const char*, const char*, const char*,
                  const char*, const char*, const char*, bool, bool) override {
        return S_OK;
    }
    HRESULT LoginOldGw(const _GUID&, const char*, uint32_t, uint16_t, const char*) override {
        if (refuse) return E_FAIL;
        for (auto* l : std::vector(listeners)) l->OnLoginResult(avcore::ZBP_PORT_OK, nullptr, nullptr, nullptr);
        return S_OK;
    }
    avcore::ZbpPortErrCode JoinGroup(const char*) override {
        if (refuse) return avcore::ZBP_PORT_CONNECT_FAIL;
        for (auto* l : std::vector(listeners)) l->OnJoinGroupResult(avcore::ZBP_PORT_OK);
        return avcore::ZBP_PORT_OK;
    }
    // What the connection's reconnection check does: asks every listener.
    std::vector<int> StartReconnection() {
        std::vector<int> answers;
        for (auto* l : std::vector(listeners)) answers.push_back(l->OnReconnectStart());
        return answers;
    }
};

class TunnelRecorder : public onlinemanager::IMeetingTunnelNotify {
public:
    std::vector<std::string> calls;
    void OnTunnelStateChanged(ErrCode code) override { calls.push_back("state " + std::to_string(code)); }
    void OnLeaveMeetingResult(ErrCode code) override { calls.push_back("left " + std::to_string(code)); }
    void OnMeetingUserJoined(uint32_t id) override { calls.push_back("joined " + std::to_string(id)); }
    void OnMeetingUserLeaved(uint32_t id) override { calls.push_back("leaved " + std::to_string(id)); }
};

using Calls = std::vector<std::string>;

TEST(TunnelJoinTest, AJoinResultThatArrivesBeforeTheJoinCallReturnsIsNotReportedAsCutOffLater) {
    InstantAnswerConnection connection;
    avcore::IZbpConnection* field = &connection;
    onlinemanager::JoinData data;
    data.dwUserID = 7;
    data.strSrvAddr = "127.0.0.1:1";

    // Gateway tunnel: in the meeting after the result; a reconnection passes through the
    // in-meeting state (reconnect, answer 1) and cuts off no join.
    {
        onlinemanager::GwConnectionImp gateway(field, nullptr);
        TunnelRecorder recorder;
        gateway.AddNotify(&recorder);
        ASSERT_TRUE(gateway.InitModel());
        ASSERT_TRUE(gateway.JoinMeeting(data));
        EXPECT_EQ(gateway.GetState(), onlinemanager::GwConnectionImp::kInMeeting);
        EXPECT_EQ(connection.StartReconnection(), std::vector<int>{1});
        EXPECT_EQ(recorder.calls, Calls{"state 0"});
        gateway.UninitModel();
    }
    // A refused gateway join leaves nothing pending and the tunnel outside (answer 2).
    {
        connection.refuse = true;
        onlinemanager::GwConnectionImp gateway(field, nullptr);
        TunnelRecorder recorder;
        gateway.AddNotify(&recorder);
        ASSERT_TRUE(gateway.InitModel());
        EXPECT_FALSE(gateway.JoinMeeting(data));
        EXPECT_EQ(gateway.GetState(), onlinemanager::GwConnectionImp::kOutside);
        EXPECT_EQ(connection.StartReconnection(), std::vector<int>{2});
        EXPECT_EQ(recorder.calls, Calls{});
        gateway.UninitModel();
        connection.refuse = false;
    }

    // Platform tunnel, logged in.
    {
        onlinemanager::PaasOnlineImp paas(field, nullptr);
        paas.InitModel(nullptr);
        onlinemanager::LoginParam login;
        login.userId = 5;
        login.appId = "app";
        login.token = "t";
        login.serverAddrLink = "127.0.0.1:1";
        ASSERT_TRUE(paas.Login(login, false));
        paas.OnLoginResult(avcore::ZBP_PORT_OK, nullptr, nullptr, nullptr);
        onlinemanager::IMeetingTunnel* tunnel = nullptr;
        ASSERT_EQ(paas.GetMeetingTunnel(&tunnel), S_OK);
        TunnelRecorder recorder;
        tunnel->AddNotify(&recorder);
        connection.refuse = true;  // refused: nothing pending
        EXPECT_FALSE(tunnel->JoinMeeting(data));
        connection.refuse = false;
        ASSERT_TRUE(tunnel->JoinMeeting(data));
        connection.StartReconnection();
        EXPECT_EQ(recorder.calls, Calls{"state 0"});
        tunnel->RmvNotify(&recorder);
    }
}

}  // namespace
