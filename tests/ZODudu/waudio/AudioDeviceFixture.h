// For tests of the audio device and the managers on it: the process's headless audio
// hardware and audio session put back to their defaults around each test.
#pragma once

#include "ZODudu/waudio/AudioCoreDevice.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/VirtualAudioUnit.h"
#include "tests/ZODudu/waudio/WAudioFixture.h"

namespace zmtest {

class AudioDeviceTest : public WAudioTest {
protected:
    void SetUp() override {
        WAudioTest::SetUp();
        waudio::AudioCoreDevice::AudioCoreUninit();
        hw = zmplatform::AudioHardware::shared();
        session = zmplatform::AudioSession::shared();
        hw->reset();
        session->reset();
    }
    void TearDown() override {
        hw->reset();
        session->reset();
        waudio::AudioCoreDevice::AudioCoreUninit();
        WAudioTest::TearDown();
    }

    std::shared_ptr<zmplatform::AudioHardware> hw;
    std::shared_ptr<zmplatform::AudioSession> session;
};

}  // namespace zmtest
