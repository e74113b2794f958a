// The signalling connection against the fake signalling server and the fake gateway on
// 127.0.0.1, made with a component factory that hands out the client's session manager and a
// timer allocator whose one-second tick the test fires by hand; a listener records every
// event as a line of text.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/wmultiavmp/MediaLog.h"
#include "ZODudu/wmultiavmp/zbp_port/ZbpConnectionImpl.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "onlinemanager/HttpHelper.h"
#include "peers/sessionserver/HangGuard.h"
#include "peers/sessionserver/SessionServer.h"
#include "peers/signalling/FakeGateway.h"
#include "peers/signalling/FakeSignallingServer.h"
#include "support/CaptureLogMgr.h"
#include "support/TestSupport.h"
#include "tests/ZODudu/wmultiavmp/zbp_port/ZbpComponentFactory.h"
#include "tests/peers/webapi/FakeWebApi.h"

namespace zbptest {

// Records every event as one line: "login <code> <guid>|<state>|<extend>", "join <code>",
// "leave <code>", "logout <code>", "reconnect?", "reconnected", "reconnectfail <code>",
// "joined <user>", "left <user>", "sync <ids, comma-separated> media <count>".
class RecordingListener : public avcore::IZbpConnectionListener {
public:
    std::atomic<int> reconnectAnswer{1};

    void OnLoginResult(avcore::ZbpPortErrCode err, const char* guid, const char* state, const char* extend) override {
        Add("login " + std::to_string(err) + (guid ? " " + std::string(guid) + "|" + S(state) + "|" + S(extend) : ""));
    }
    void OnJoinGroupResult(avcore::ZbpPortErrCode err) override { Add("join " + std::to_string(err)); }
    void OnLeaveGroupResult(avcore::ZbpPortErrCode err) override { Add("leave " + std::to_string(err)); }
    void OnLogouted(avcore::ZbpPortErrCode err) override { Add("logout " + std::to_string(err)); }
    int OnReconnectStart() override {
        Add("reconnect?");
        return reconnectAnswer;
    }
    void OnReconnectSucess() override { Add("reconnected"); }
    void OnReconnectFail(avcore::ZbpPortErrCode err, const char*) override { Add("reconnectfail " + std::to_string(err)); }
    void OnGroupUserJoined(const char* user) override { Add("joined " + S(user)); }
    void OnGroupUserLeaved(const char* user) override { Add("left " + S(user)); }
    void OnGroupUserSync(const WBASELIB::Vector<WBASELIB::TStringBase<char>>& ids,
                         const WBASELIB::Vector<avcore::ZbpMediaInfo>& media, bool complete) override {
        std::string line = "sync";
        for (const auto& id : ids) line += " " + std::string(id.c_str());
        line += " media " + std::to_string(media.GetCount()) + (complete ? "" : " partial");
        Add(line);
    }

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.clear();
    }
    bool WaitFor(const std::string& line, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        return zmtest::WaitUntil(
            [&] {
                std::lock_guard<std::mutex> g(m_lock);
                for (const auto& e : m_events)
                    if (e == line) return true;
                return false;
            },
            bound);
    }

private:
    static std::string S(const char* s) { return s ? s : "(null)"; }
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> g(m_lock);
        m_events.push_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

class ConnectionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        wmultiavmp::g_mediaLog.Bind(&log, zmtest::CaptureLogMgr::kLoggerId);
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(client.Start());
        // The endpoint owns its manager: the connection's reference must not be the last.
        static_cast<ISessionManager2&>(client.Manager()).AddRef();
        web = new webrequest::WebRequestImp;
        web->AddRef();
        ASSERT_EQ(web->Initialize(nullptr), S_OK);
        ASSERT_TRUE(http.Init(static_cast<webrequest::IWebRequest*>(web)));
        access.SetReply(zmtest::kAccessPath, {200, zmtest::AccessAnswerJson(0, server.AddrLink())});
        HRESULT hr = E_FAIL;
        conn = std::make_unique<zbp_port::ZbpConnectionImpl>(nullptr, &factory, &hr);
        ASSERT_EQ(S_OK, hr);
        conn->AddListener(&listener);
    }
    void TearDown() override {
        conn.reset();
        wmultiavmp::CSessionExecutorCenter::GetInstance().Destroy();
        access.Stop();
        client.Stop();
        server.Stop();
        web->Release();
        wmultiavmp::g_mediaLog.Bind(nullptr, 0);
    }

    std::string AccessUrl() const { return access.BaseUrl() + zmtest::kAccessPath; }
    HRESULT LoginTo(const std::string& address, const char* token = "secret-token", bool force = true) {
        return conn->Login(address.c_str(), &http, "app1", token, "dev-guid", "com9", "user7", "pc", "ext", force,
                           true);
    }
    // Logs in directly and waits for the login result.
    void LoggedIn() {
        ASSERT_EQ(S_OK, LoginTo(server.AddrLink()));
        ASSERT_TRUE(listener.WaitFor("login 0"));
    }
    void InGroup(const char* group = "g1") {
        LoggedIn();
        ASSERT_EQ(avcore::ZBP_PORT_OK, conn->JoinGroup(group));
        ASSERT_TRUE(listener.WaitFor("join 0"));
        listener.Clear();
    }
    bool WaitStatus(int internal) {
        return zmtest::WaitUntil([&] { return conn->GetInternalStatus() == internal; }, std::chrono::seconds(10));
    }
    // The internal statuses in the order the log shows them.
    std::vector<std::string> StatusTrail() {
        std::vector<std::string> out;
        const std::string key = "new status: ";
        for (const auto& line : log.Lines()) {
            const size_t p = line.find(key);
            if (p != std::string::npos && line.find("ChangeToStatus") != std::string::npos) {
                const std::string name = line.substr(p + key.size());
                if (out.empty() || out.back() != name) out.push_back(name);
            }
        }
        return out;
    }

    zmpeer::HangGuard guard{std::chrono::seconds(120), "signalling connection"};
    zmtest::CaptureLogMgr log;
    zmpeer::SessionStack stack;
    zmpeer::FakeSignallingServer server{stack};
    zmpeer::SessionEndpoint client{stack, [](const zmpeer::SessionEvent&) {}};
    zmtest::FakeWebApi access;
    webrequest::WebRequestImp* web = nullptr;
    onlinemanager::HttpHelper http;
    ManualTimerAllocator timers;
    TestFactory factory{&client.Manager(), &timers};
    RecordingListener listener;
    std::unique_ptr<zbp_port::ZbpConnectionImpl> conn;
};

}  // namespace zbptest
