// A started conference core with the AV fakes registered, for the device adaptors: the room
// configuration enables audio and video; the test chooses when the devices are made (the
// cameras alone, or the whole video set with the remote render managers) and released.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "meetingcore/core/AvDeviceManager.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/support/TestSupport.h"

namespace avadaptortest {

class AVDeviceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("ZM_DOCUMENTS_DIR")) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        fakeav::Reset();
        const auto config = data.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                                         "</DefaultServerList></root>");
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        ASSERT_EQ(S_OK, fakeav::RegisterAV());
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.bEnableAudio = 1;
        client.config.bEnableVideo = 1;
        client.config.bEnableMultiVideo = 1;
        c.GetConfConfig()->WriteClientConfig(client);
    }
    void TearDown() override {
        c.DestroyComponent();
        c.Release();
        fakeav::Reset();
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }

    // The cameras (one device each) without the remote render managers.
    void CamerasOnly(std::vector<std::wstring> names = {L"Front camera"}) {
        fakeav::Locked([&](fakeav::Settings& s) { s.video.cameras = std::move(names); });
        mgr.CreateVideoComponent();
        ASSERT_NE(nullptr, c.GetVideoDevice(0));
    }
    // The whole video set: cameras and both remote render managers.
    void Video(std::vector<std::wstring> names = {L"Front camera"}) {
        fakeav::Locked([&](fakeav::Settings& s) { s.video.cameras = std::move(names); });
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        c.CreateVideoComponent(client);
        ASSERT_NE(nullptr, c.GetVideoDevice(0));
        ASSERT_NE(nullptr, c.GetRemoteVideoRenderManager());
    }
    void ReleaseVideo() {
        mgr.ReleaseVideoComponent();
        ASSERT_EQ(nullptr, c.GetVideoDevice(0));
    }
    void Audio() {
        mgr.CreateAudioComponent();
        ASSERT_NE(nullptr, c.GetAudioDevice());
    }

    zmtest::TempDir docs;
    zmtest::TempDir data;
    CConfDataContainer& c = CConfDataContainer::getInstance();
    CAvDeviceManager& mgr = CAvDeviceManager::GetInstance();

private:
    std::string m_oldDocuments;
};

}  // namespace avadaptortest
