// A conference core started through the data-container adaptor (so its configuration and
// user-manager adaptors exist) with every fake component registered and a room's media made:
// the audio device, the cameras with the remote and screen-share render managers, the media
// processor; a local user 7 and two other users, 20 and 21; the presence fake in place of the
// real presence component, for the meeting tunnels. A main loop runs on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Classes/records/AppShell.h"
#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/MainLoop.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace avadaptortest {

class MeetingMediaFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kLocal = 7;

    void SetUp() override {
        if (const char* old = std::getenv("ZM_DOCUMENTS_DIR")) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        fakeav::Reset();
        AppDelegateFlags::setShared(nullptr);
        bundle.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                       "</DefaultServerList></root>");
        a.setBundlePath(bundle.str());
        a.setStr_localDirPath(data.str() + "/");
        ASSERT_TRUE(a.initDataContainer());
        ASSERT_EQ(S_OK, fakeav::Register());
        // The fake presence component in place of the real one, for the meeting tunnels.
        c.ReleaseOnlineManagerComponent();
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config = RoomConfig{};
        client.config.bEnableAudio = 1;
        client.config.bEnableVideo = 1;
        client.config.bEnableMultiVideo = 1;
        client.config.bEnableApp = 1;
        c.GetConfConfig()->WriteClientConfig(client);
        fakeav::Locked([](fakeav::Settings& s) { s.video.cameras = {L"Front camera"}; });
        for (uint32_t id : {kLocal, 20u, 21u}) {
            RoomUserInfo user;
            user.dwUserID = id;
            user.strNickName = "user" + std::to_string(id);
            c.GetUserManager().AddUser(user);
        }
        c.SetLocalUserID(kLocal);
    }
    void TearDown() override {
        c.StopVncHost();
        c.UpdateMeetingOnlineStatus(false);
        c.DestroyComponent();
        c.ReleaseOnlineManagerComponent();
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        a.releaseDataContainer();
        loop.RunUntilIdle();
        fakeav::Reset();
        AppDelegateFlags::setShared(nullptr);
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }

    // The room's audio device, cameras, render managers and media processor.
    void Media() {
        ASSERT_EQ(1, c.CreateComponent());
        ASSERT_NE(nullptr, c.GetAudioDevice());
        ASSERT_NE(nullptr, c.GetRemoteVideoRenderManager());
        ASSERT_NE(nullptr, c.GetMultiAVMP());
    }
    // The meeting tunnel of that type (1 signalling port, 2 gateway).
    void EnterTunnel(int type) {
        c.GetConfigChannel().Set("zbp.login.enable", "true");
        c.GetConfigChannel().Set("zbp.ss.enable", "true");
        c.GetCurrentRoomSrvInfo().bSupportZBP = type == 1 ? 1 : 0;
        ASSERT_TRUE(c.UpdateMeetingOnlineStatus(true));
        ASSERT_EQ(type, c.GetTunnelType());
    }
    // The calls of every fake since the last call, in order, as "<kind> <call>", only those
    // starting with one of the prefixes.
    std::vector<std::string> Since(const std::vector<std::string>& prefixes) {
        const std::vector<std::string> all = fakeav::Order();
        std::vector<std::string> out;
        for (size_t i = m_seen; i < all.size(); ++i)
            for (const std::string& p : prefixes)
                if (all[i].compare(0, p.size(), p) == 0) {
                    out.push_back(all[i]);
                    break;
                }
        m_seen = all.size();
        return out;
    }
    void Mark() { m_seen = fakeav::Order().size(); }

    zmplatform::MainLoop loop;
    zmtest::TempDir docs;
    zmtest::TempDir data;
    zmtest::TempDir bundle;
    ConfDataContainerAdaptor& a = ConfDataContainerAdaptor::getInstance();
    CConfDataContainer& c = CConfDataContainer::getInstance();

private:
    std::string m_oldDocuments;
    size_t m_seen = 0;
};

}  // namespace avadaptortest
