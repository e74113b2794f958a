// The AV device holder and manager over the fake device and media components: a started
// container (its own documents and data folders, a config.xml of the test's), the fakes
// registered with its framework, a room configuration of the test's, and a media fake handed to
// the container. Each test leaves the single objects as it found them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreTestLog.h"
#include "ZODudu/WAVDevice/IAudioDevice.h"
#include "ZODudu/wmultiavmp/IMultiAVMP.h"
#include "meetingcore/core/AvDataContainer.h"
#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace avtest {

// a, then b.
inline std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AvDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        fakeav::Reset();
    }
    void TearDown() override {
        mgr.ReleaseVideoComponent();
        mgr.ReleaseAudioComponent();
        c.SetMultiAVMP(nullptr);
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        c.Release();
        fakeav::Reset();
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }

    // PreInit (with a priority file of this text, when given) and Init, the fakes registered.
    void Start(const std::string& priorityFile = "") {
        if (!priorityFile.empty()) data.WriteFile("DevPriorlist.xml", priorityFile);
        const auto config = data.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                                         "</DefaultServerList></root>");
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        ASSERT_EQ(S_OK, fakeav::Register());
        // Init made the real online manager; the fake takes its place when one is made next.
        c.ReleaseOnlineManagerComponent();
    }
    // Changes the room configuration of the client configuration.
    template <typename F>
    void Room(F change) {
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        change(client.config);
        c.GetConfConfig()->WriteClientConfig(client);
    }
    // A media fake made through the factory and handed to the container.
    void GiveMedia() {
        IMultiAVMP* media = nullptr;
        ASSERT_EQ(S_OK, c.GetComponentFactory()->CreateComponent(CLSID_MultiAVMP, IID_IMultiAVMP, nullptr,
                                                                 reinterpret_cast<void**>(&media)));
        c.SetMultiAVMP(media);
        media->Release();
    }
    // Audio devices with these names, the audio device created and its names loaded.
    void Audio(std::vector<std::wstring> capture, std::vector<std::wstring> playback) {
        fakeav::Locked([&](fakeav::Settings& s) {
            s.audio.capNames = std::move(capture);
            s.audio.playNames = std::move(playback);
        });
        mgr.CreateAudioComponent();
        ASSERT_NE(nullptr, av.GetAudioDevice());
        mgr.InitAudioDevice();
    }
    void Cameras(std::vector<std::wstring> names) {
        fakeav::Locked([&](fakeav::Settings& s) { s.video.cameras = std::move(names); });
    }
    // The local user, in the room user list.
    RoomUserInfo& AddLocalUser(uint32_t id) {
        local.dwUserID = id;
        c.SetLocalUserID(id);
        c.GetUserManager().AddUser(local);
        return local;
    }
    void StoreLocalUser() { c.GetUserManager().ModifyUser(local.dwUserID, local); }
    RoomUserInfo StoredUser(uint32_t id) {
        RoomUserInfo user;
        c.GetUserManager().GetUser(id, user);
        return user;
    }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    CAvDataContainer& av = CAvDataContainer::GetInstance();
    CAvDeviceManager& mgr = CAvDeviceManager::GetInstance();
    zmtest::TempDir docs;
    zmtest::TempDir data;
    coretest::CapturedDesktopLog log;
    RoomUserInfo local;

private:
    std::string m_oldDocuments;
};

}  // namespace avtest
