// For the audio engine's tests: the engine's log hook pointed at a capture and a configuration
// centre of the test's own as the engine's, both put back afterwards; PCM helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "framecore/framework/configcenter/ConfigCenter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TestSupport.h"

namespace zmtest {

// Every report of an echo-delay test, from whichever thread it comes.
struct DelayReports {
    using List = std::vector<std::pair<int, int>>;  // (state, delay)

    static int Callback(void* user, waudio::DELAY_DETECT_STATE state, int delay) {
        auto* self = static_cast<DelayReports*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->list.emplace_back(int(state), delay);
        return 0;
    }
    List Get() {
        std::lock_guard<std::mutex> lock(mutex);
        return list;
    }
    size_t Size() { return Get().size(); }

private:
    std::mutex mutex;
    List list;
};

class WAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedLog = waudio::g_pWAudioLog.load();
        m_savedConfig = waudio::g_pWAudioConfigCenter.load();
        waudio::g_pWAudioLog.store(&LogCapture::Printf);
        auto* cc = new CConfigCenter(nullptr, nullptr, (m_tmp.path() / "none.json").string().c_str());
        cc->NonDelegatingQueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&m_config));
        waudio::g_pWAudioConfigCenter.store(m_config);
    }
    void TearDown() override {
        waudio::g_pWAudioConfigCenter.store(m_savedConfig);
        waudio::g_pWAudioLog.store(m_savedLog);
        if (m_config) m_config->Release();
    }

    // A local value without conditions, as LocalGetInt64 reads it.
    void SetLocal(const char* key, const char* value) { m_config->LocalSet(key, nullptr, 0, value); }

    static tWAVEFORMATEX Format(uint32_t rate, uint16_t channels) {
        tWAVEFORMATEX f{};
        audio_filter::AudioInitWaveFormat(&f, rate, channels);
        return f;
    }
    // Samples [first, first + count) of a signal, zeros past either end.
    static Pcm Slice(const Pcm& pcm, long first, size_t count) {
        Pcm out(count, 0);
        for (size_t i = 0; i < count; ++i) {
            const long at = first + long(i);
            if (at >= 0 && size_t(at) < pcm.size()) out[i] = pcm[size_t(at)];
        }
        return out;
    }

    TempDir m_tmp;
    LogCapture m_log;
    IConfigCenter* m_config = nullptr;

private:
    waudio::PFN_WAudioLog m_savedLog = nullptr;
    IConfigCenter* m_savedConfig = nullptr;
};

}  // namespace zmtest
