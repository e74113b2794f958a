// A conference core started through the data-container adaptor for each test, over a bundle and
// data folder of the test process, with helpers to seat users in its room and to catch what its
// message writer sends. Released at the end of each test, so every test meets new engines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/RecordingSessionManager.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

// The main bundle and the user defaults take their folders once, on first use.
class StartedContainerFolders : public ::testing::Environment {
public:
    void SetUp() override {
        bundle = std::make_unique<TempDir>();
        data = std::make_unique<TempDir>();
        docs = std::make_unique<TempDir>();
        ::setenv("ZM_BUNDLE_DIR", bundle->str().c_str(), 1);
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
        ::setenv("ZM_DOCUMENTS_DIR", docs->str().c_str(), 1);
    }
    void TearDown() override {
        bundle.reset();
        data.reset();
        docs.reset();
    }
    std::unique_ptr<TempDir> bundle;
    std::unique_ptr<TempDir> data;
    std::unique_ptr<TempDir> docs;
};

inline StartedContainerFolders* g_startedContainerFolders =
    static_cast<StartedContainerFolders*>(::testing::AddGlobalTestEnvironment(new StartedContainerFolders));

class StartedContainer : public ::testing::Test {
protected:
    static constexpr uint16_t kSession = 9;

    void SetUp() override {
        g_startedContainerFolders->bundle->WriteFile("config.xml", zmpeer::kLocalServerConfig);
        a.setStr_localDirPath(g_startedContainerFolders->data->str() + "/");
        Start();
    }
    void TearDown() override { Stop(); }

    // Started, with the writer's messages caught.
    void Start() {
        ASSERT_TRUE(a.initDataContainer());
        m_original = c.GetSessionManager();
        sessions.AddSession(kSession);
        c.SetSessionManager(&sessions);
        ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
        c.GetMsgProcessor().SetSessionID(kSession);
    }
    // Released (the core frees its engines and its session manager).
    void Stop() {
        c.GetMsgProcessor().Init(m_original);
        c.SetSessionManager(m_original);
        a.releaseDataContainer();
    }
    void Restart() {
        Stop();
        Start();
    }

    // Seats a user with that role in the room.
    RoomUserInfo& Seat(uint32_t id, const std::string& role) {
        RoomUserInfo user;
        user.dwUserID = id;
        user.strNickName = "user" + std::to_string(id);
        user.strRole = role;
        c.GetUserManager().AddUser(user);
        return *c.GetUserManager().GetUserObj(id);
    }
    void SetLocal(uint32_t id) { c.SetLocalUserID(id); }

    // The texts written since the last call.
    std::vector<std::string> Sent() {
        std::vector<std::string> texts;
        for (const auto& frame : sessions.Frames()) texts.push_back(RecordingSessionManager::Text(frame));
        sessions.Clear();
        return texts;
    }

    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    CConfDataContainer& c = CConfDataContainer::getInstance();
    RecordingSessionManager sessions;

private:
    ISessionManager2* m_original = nullptr;
};

}  // namespace zmtest
