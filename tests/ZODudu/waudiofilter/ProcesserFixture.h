// For the tests of the send-side audio processer: a real configuration centre with the three
// switches set as asked, a frozen test clock and the audio filter module's log captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "ZODudu/waudiofilter/AudioProcesser.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

struct Switches {
    bool opus;
    bool stereo;
    bool k48;
};

// A configuration centre of its own (no test file) holding one reference for the test.
class TestConfig {
public:
    TestConfig() {
        auto* cc = new CConfigCenter(nullptr, nullptr, (m_tmp.path() / "none.json").string().c_str());
        cc->NonDelegatingQueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&m_config));
    }
    ~TestConfig() {
        if (m_config) m_config->Release();
    }
    TestConfig(const TestConfig&) = delete;
    TestConfig& operator=(const TestConfig&) = delete;

    void Apply(const Switches& s) {
        m_config->Set("avcore.trans.audioheader.v1", s.opus ? "true" : "false");
        m_config->Set("avcore.audio.channel.stereo", s.stereo ? "true" : "false");
        m_config->Set("avcore.audio.sample.48k", s.k48 ? "true" : "false");
    }
    IConfigCenter* get() const { return m_config; }

private:
    TempDir m_tmp;
    IConfigCenter* m_config = nullptr;
};

class ProcesserTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        g_pAudioFilterLog.store(&LogCapture::Printf);
        WBASELIB::TestClock::Install(true);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        g_pAudioFilterLog.store(m_saved);
    }

    static tWAVEFORMATEX Format(uint32_t rate, uint16_t channels) {
        tWAVEFORMATEX f{};
        audio_filter::AudioInitWaveFormat(&f, rate, channels);
        return f;
    }
    static audio_filter::AudioProcessParam Param(uint8_t codec, tWAVEFORMATEX in, tWAVEFORMATEX out) {
        audio_filter::AudioProcessParam p{};
        p.bCodecID = codec;
        p.inFormat = in;
        p.outFormat = out;
        return p;
    }

    PFN_AudioFilterLog m_saved = g_pAudioFilterLog.load();
    LogCapture m_log;
    TestConfig m_config;
};

}  // namespace zmtest
