// For the tests of the receive side (source buffers, audio sources): a frozen test clock, the
// audio filter module's log captured, an element pool, recording fakes of the play clock, the
// statistics service and the reversed data callback, and builders of received packets (real
// Opus and G.722.1 frames of a test signal behind an audio packet header).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ZODudu/WAVDevice/IReversedDataCb.h"
#include "ZODudu/waudiofilter/AudioCodec.h"
#include "ZODudu/waudiofilter/AudioFilterLog.h"
#include "ZODudu/waudiofilter/AudioPacketHeader.h"
#include "ZODudu/waudiofilter/AudioSourceBuffer.h"
#include "ZODudu/wmultiavmp/IPlaySyncTime.h"
#include "ZODudu/wmultiavmp/zbp_port/IZbpMds.h"
#include "framecore/base/WTime.h"
#include "tests/peers/media/RecordingStatsReporter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"

namespace zmtest {

// A play clock that records SetTime and reads whatever the test puts in `now`.
class FakePlayClock : public IPlaySyncTime {
public:
    HRESULT SetTime(uint32_t t) override {
        sets.push_back(t);
        return 0;
    }
    uint32_t GetTime() override { return now; }
    HRESULT SetRate(double r) override {
        rate = r;
        return 0;
    }
    double GetRate() override { return rate; }
    uint32_t GetBaseTick() override { return 0; }
    HRESULT Reset() override {
        sets.clear();
        return 0;
    }

    std::vector<uint32_t> sets;
    uint32_t now = 0;
    double rate = 1.0;
};

class FakeReversedCb : public IReversedDataCb {
public:
    struct Echo {
        uint32_t captureTime, bufferedMs;
        int32_t value;
    };
    HRESULT OnReverseTimestamp(uint32_t t, uint32_t ms, int32_t v) override {
        echoes.push_back({t, ms, v});
        return 0;
    }
    HRESULT OnReverseForceEncodeVideoKeyframe() override { return 0; }
    HRESULT OnReverseVideoEncChanged(uint32_t, uint32_t, bool) override { return 0; }

    std::vector<Echo> echoes;
};

// A received packet: the header of `h` followed by `payload`.
inline std::vector<uint8_t> MakePacket(const audio_filter::AudioPacketHeader& h, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(audio_filter::kAudioHeaderLen);
    audio_filter::WriteAudioPacketHeader(h, p.data(), uint32_t(p.size()));
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

inline audio_filter::AudioPacketHeader HeaderOf(uint8_t codec, uint32_t rate, uint8_t channels, uint32_t durationMs,
                                                uint32_t captureTime = 0, uint8_t level = 0) {
    audio_filter::AudioPacketHeader h;
    h.codecId = codec;
    h.sampleRate = rate;
    h.channels = channels;
    h.durationMs = durationMs;
    h.captureTime = captureTime;
    h.energy = level;
    return h;
}

// Encodes a test signal into packets of `framesPerPacket` 20-ms frames of one codec, the way a
// sender does; each packet's capture time is its first sample's millisecond.
class PacketMaker {
public:
    PacketMaker(uint8_t codec, int bitRate, uint32_t rate, uint8_t channels, uint32_t framesPerPacket,
                double toneHz = 440)
        : m_codec(codec), m_rate(rate), m_channels(channels), m_frames(framesPerPacket),
          m_signal(SineWave(toneHz, 8000, rate, 2.0, channels)),
          m_encoder(AudioEnc_Create(codec, bitRate, int(rate), 16, channels)) {}
    ~PacketMaker() { AudioEnc_Close(m_encoder); }
    PacketMaker(const PacketMaker&) = delete;
    PacketMaker& operator=(const PacketMaker&) = delete;

    bool ok() const { return m_encoder != nullptr; }
    void SetCaptureTime(uint32_t t) { m_captureTime = t; }
    uint32_t durationMs() const { return 20 * m_frames; }

    std::vector<uint8_t> Next(uint8_t level = 0) {
        const size_t frameSamples = m_rate / 50 * m_channels;
        std::vector<uint8_t> payload;
        for (uint32_t f = 0; f < m_frames; ++f) {
            if (m_pos + frameSamples > m_signal.size()) m_pos = 0;
            uint8_t out[4000];
            audio_filter::AudioStreamPacket p{};
            p.pInData = reinterpret_cast<uint8_t*>(m_signal.data() + m_pos);
            p.dwInLen = uint32_t(frameSamples * 2);
            p.pOutData = out;
            p.dwOutSize = sizeof out;
            if (!AudioEnc_Encode(m_encoder, &p) || p.nOutLen <= 0) return {};
            payload.insert(payload.end(), out, out + p.nOutLen);
            m_pos += frameSamples;
        }
        const auto packet =
            MakePacket(HeaderOf(m_codec, m_rate, m_channels, durationMs(), m_captureTime, level), payload);
        m_captureTime += durationMs();
        return packet;
    }

private:
    uint8_t m_codec;
    uint32_t m_rate;
    uint8_t m_channels;
    uint32_t m_frames;
    Pcm m_signal;
    void* m_encoder;
    size_t m_pos = 0;
    uint32_t m_captureTime = 1000;
};

class ReceiveSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_pAudioFilterLog.load();
        g_pAudioFilterLog.store(&LogCapture::Printf);
        WBASELIB::TestClock::Install(true);
    }
    void TearDown() override {
        WBASELIB::TestClock::Uninstall();
        g_pAudioFilterLog.store(m_saved);
    }
    static void Advance(uint32_t ms) { WBASELIB::TestClock::Advance(ms); }
    // How many logged lines are exactly `line` (ending in a newline only where the line does).
    int CountLine(const std::string& line) const {
        const std::vector<std::string> lines = m_log.Lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }
    static uint32_t Now() { return WBASELIB::timeGetTime(); }

    LogCapture m_log;
    audio_filter::AudioBufferPool m_pool{16};

private:
    PFN_AudioFilterLog m_saved = nullptr;
};

}  // namespace zmtest
