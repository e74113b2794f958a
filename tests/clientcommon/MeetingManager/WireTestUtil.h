// Helpers shared by the suites that send requests through the fake web API: the engine
// fixture, a recorder of one request's result and the Basic credentials text the engine must
// send.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "clientcommon/MeetingManager/MainThreadWndProcess.h"
#include "clientcommon/MeetingManager/MeetingFrontManager.h"
#include "clientcommon/MeetingManager/MeetingMgrDataContainer.h"
#include "clientcommon/WebRequest/WebRequestImp.h"
#include "framecore/base/WBase64.h"
#include "platform/MainLoop.h"
#include "tests/peers/webapi/FakeWebApi.h"
#include "tests/support/TestSupport.h"

namespace wiretest {

// Records the result a request's callback delivers, with the error record of its task.
template <class T>
struct Got {
    std::atomic<int> calls{0};
    uint32_t taskId = 0;
    T value{};
    meetingmanager::RespondErrorInfo error;
    std::function<void(uint32_t, const T&)> Callback(meetingmanager::CMeetingFrontManager* fm) {
        return [this, fm](uint32_t id, const T& v) {
            taskId = id;
            value = v;
            if (auto e = fm->GetErrorInfo(id)) error = *e;
            ++calls;
        };
    }
};

// Base64 of "id:secret", as it follows "Basic " in the Authorization header.
inline std::string Basic(const std::string& plain) {
    std::string out(CBase64::GetEncodeLen((int)plain.size()) + 1, '\0');
    int n = CBase64::EncodeBase64((const unsigned char*)plain.data(), (int)plain.size(), (unsigned char*)out.data(),
                                  (int)out.size());
    out.resize(n > 0 ? n : 0);
    return out;
}

// The request engine against the fake web API: a web request component and a front manager
// initialised from a config file whose OAuth token address is the fake's "/oauth/token".
// Suites call StartEngine from their SetUp with the API keys they point at the fake.
class EngineFixture : public ::testing::Test {
protected:
    // loginPassword is the password LoginOk sends.
    explicit EngineFixture(std::string loginPassword) : m_loginPassword(std::move(loginPassword)) {}

    void StartEngine(const std::map<std::string, std::string>& interfaceUrls,
                     const std::map<int, std::string>& languages = {{1033, "en-us"}, {2052, "zh-cn"}}) {
        ASSERT_EQ(web.Initialize(nullptr), S_OK);
        path = dir.WriteFile("meetingMgrCfg.xml",
                             zmtest::MeetingMgrConfigXml("client-id", "client-s3cret",
                                                         {{"OAUTH_GET_TOKEN", api.BaseUrl() + "/oauth/token"}},
                                                         interfaceUrls, languages, "CH01"))
                   .string();
        ASSERT_TRUE(fm.Init(&web, path, 1033));
        meetingmanager::CMeetingMgrDataContainer::GetInstance()->SetTimeOutMs(3000);
    }

    void TearDown() override {
        fm.Logout();
        Pump([] { return false; }, std::chrono::milliseconds(20));
        fm.Exit();
        loop.RunUntilIdle();
        web.Uninstall();
    }

    // Runs the main loop until pred holds or the bound (real time, also under a frozen test
    // clock) passes.
    bool Pump(const std::function<bool()>& pred, std::chrono::milliseconds bound = std::chrono::milliseconds(30000)) {
        auto end = std::chrono::steady_clock::now() + bound;
        for (;;) {
            loop.RunUntilIdle();
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Logs "alice" in with the fixture's password; the fake answers with these tokens.
    void LoginOk(const std::string& access = "A1", const std::string& refresh = "R1") {
        api.QueueReply("/oauth/token", zmtest::ScriptedReply{200, zmtest::TokenReplyJson(access, refresh)});
        meetingmanager::RequestParam param;
        param.BuildForAccessUser("alice", m_loginPassword, "password");
        std::atomic<int> calls{0};
        bool ok = false;
        ASSERT_NE(fm.AccessUser(param,
                                [&](uint32_t, bool flag) {
                                    ok = flag;
                                    ++calls;
                                }),
                  0u);
        ASSERT_TRUE(Pump([&] { return calls == 1; }));
        ASSERT_TRUE(ok);
    }

    // The test's main thread runs the application's main loop; results arrive there.
    zmplatform::MainLoop loop;
    zmtest::TempDir dir;
    zmtest::FakeWebApi api;
    webrequest::WebRequestImp web;
    meetingmanager::CMeetingFrontManager fm;
    std::string path;

private:
    std::string m_loginPassword;
};

}  // namespace wiretest
