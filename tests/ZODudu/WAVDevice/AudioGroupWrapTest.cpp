// The "AudioGroup" component over the audio mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZODudu/WAVDevice/AVDeviceLog.h"
#include "ZODudu/WAVDevice/AudioGroupWrap.h"
#include "ZODudu/waudiofilter/AudioFormat.h"
#include "tests/ZODudu/WAVDevice/FakeLogCentre.h"
#include "tests/support/TestSignals.h"

using av_device::CAudioGroupWrap;

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);

tWAVEFORMATEX Format(uint32_t rate, uint16_t channels, uint16_t bits = 16) {
    tWAVEFORMATEX f{};
    audio_filter::AudioInitWaveFormat(&f, rate, channels);
    f.wBitsPerSample = bits;
    return f;
}

class AudioGroupWrapTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(av_device::AVDevice_InitLog(&m_logFactory), S_OK); }
    void TearDown() override { av_device::AVDevice_ReleaseLog(); }
    IAudioGroup* Make() {
        int32_t result = -1;
        FRAMEWORKSDK::INonDelegatingUnknown* made = CAudioGroupWrap::CreateInstance(nullptr, &m_logFactory, &result);
        EXPECT_EQ(result, 0);
        IAudioGroup* itf = nullptr;
        if (made) EXPECT_EQ(made->NonDelegatingQueryInterface(IID_IAudioGroup, reinterpret_cast<void**>(&itf)), 0);
        return itf;
    }
    int Count(const std::string& line) {
        const std::vector<std::string> lines = m_centre.mgr.Lines();
        return int(std::count(lines.begin(), lines.end(), line));
    }

    zmtest::FakeCentre m_centre;
    zmtest::FakeFactory m_logFactory{&m_centre};
};

TEST_F(AudioGroupWrapTest, TheComponentAnswersItsInterfaceAndRefusesANullOutPointer) {
    EXPECT_EQ(CAudioGroupWrap::CreateInstance(nullptr, &m_logFactory, nullptr), nullptr);
    IAudioGroup* group = Make();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->QueryInterface(IID_IAudioGroup, nullptr), kPointer);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(group->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), 0);
    ASSERT_NE(unknown, nullptr);
    unknown->Release();
    void* other = nullptr;
    EXPECT_NE(group->QueryInterface(IID_IComponentFactory, &other), 0);
    // The mixers, through the interface.
    short acc[2] = {30000, -30000}, add[2] = {30000, -30000}, out[2] = {};
    EXPECT_EQ(group->Mix16_2(acc, add, out, 2), 0);
    EXPECT_EQ(group->Mix16(acc, add, 2), 0);
    EXPECT_EQ(acc[0], 32767);
    EXPECT_EQ(out[1], -32767);
    group->Release();
    EXPECT_EQ(Count("Call Interface CAudioGroupWrap::CreateInstance\n"), 2);
}

TEST_F(AudioGroupWrapTest, WithoutAGroupEveryOperationHasItsPlainAnswer) {
    IAudioGroup* group = Make();
    ASSERT_NE(group, nullptr);
    // Create(null) keeps no group either, and an 8-bit format leaves none.
    EXPECT_EQ(group->Create(nullptr), kPointer);
    tWAVEFORMATEX eightBit = Format(16000, 1, 8);
    EXPECT_EQ(group->Create(&eightBit), kFail);
    const tWAVEFORMATEX pcm = Format(16000, 1);
    unsigned char block[320] = {1};
    struct Row {
        const char* name;
        int64_t answer;
        std::function<int64_t()> call;
    };
    const Row rows[] = {
        {"SourceIsExist", 0, [&] { return int64_t(group->SourceIsExist(1)); }},
        {"AddSource", 0, [&] { return int64_t(group->AddSource(AUDIO_SOURCE_PCM, &pcm)); }},
        {"SetSyncTime", kFail, [&] { return int64_t(group->SetSyncTime(1, nullptr)); }},
        {"RemoveSource", kFail, [&] { return int64_t(group->RemoveSource(1)); }},
        {"WriteSource", kFail, [&] { return int64_t(group->WriteSource(1, block, 320)); }},
        {"SetSourceVolume", kFail, [&] { return int64_t(group->SetSourceVolume(1, 40)); }},
        {"GetSourceVolume", 0, [&] { return int64_t(group->GetSourceVolume(1)); }},
        {"EnableSourceCalEnergy", kFail, [&] { return int64_t(group->EnableSourceCalEnergy(1, true)); }},
        {"GetSourceEnergy", 0, [&] { return int64_t(group->GetSourceEnergy(1)); }},
        {"ReadData", 0, [&] { return int64_t(group->ReadData(block, 320)); }},
        {"GetEnergy", 0, [&] { return int64_t(group->GetEnergy()); }},
        {"EnableCalEnergy", kFail, [&] { return int64_t(group->EnableCalEnergy(true)); }},
        {"Destroy", 0, [&] { return int64_t(group->Destroy()); }},
    };
    for (const Row& row : rows) EXPECT_EQ(row.call(), row.answer) << row.name;
    EXPECT_EQ(block[0], 1);
    group->Release();
}

TEST_F(AudioGroupWrapTest, AGroupMixesItsSourcesAndUnknownIdsAreRefused) {
    IAudioGroup* group = Make();
    ASSERT_NE(group, nullptr);
    tWAVEFORMATEX pcm = Format(16000, 1);
    ASSERT_EQ(group->Create(&pcm), 0);
    const uint32_t id = group->AddSource(AUDIO_SOURCE_PCM, &pcm);
    EXPECT_EQ(id, 1u);
    EXPECT_TRUE(group->SourceIsExist(id));
    EXPECT_EQ(group->RemoveSource(7), kFail);
    EXPECT_EQ(group->WriteSource(7, nullptr, 0), kFail);
    EXPECT_EQ(group->SetSyncTime(7, nullptr), kFail);
    EXPECT_EQ(group->SetSourceVolume(id, 40), 0);
    EXPECT_EQ(group->GetSourceVolume(id), 40);
    EXPECT_EQ(group->SetSourceVolume(id, 80), 0);
    EXPECT_EQ(group->EnableSourceCalEnergy(id, true), 0);
    EXPECT_EQ(group->EnableCalEnergy(true), 0);

    // One source plays through as written.
    const zmtest::Pcm tone = zmtest::SineWave(440, 10000, 16000, 0.1);
    std::vector<uint8_t> bytes = zmtest::PcmBytes(tone);
    for (size_t at = 0; at < bytes.size(); at += 320) ASSERT_EQ(group->WriteSource(id, bytes.data() + at, 320), 0);
    zmtest::Pcm mixed;
    for (size_t at = 0; at < bytes.size(); at += 320) {
        unsigned char block[320];
        ASSERT_EQ(group->ReadData(block, 320), 320u);
        const zmtest::Pcm p = zmtest::PcmFromBytes(block, 320);
        mixed.insert(mixed.end(), p.begin(), p.end());
    }
    EXPECT_EQ(mixed, tone);

    // A second Create replaces the group: the source is gone.
    ASSERT_EQ(group->Create(&pcm), 0);
    EXPECT_FALSE(group->SourceIsExist(id));
    EXPECT_EQ(group->RemoveSource(id), kFail);
    EXPECT_EQ(group->AddSource(AUDIO_SOURCE_ENCODED, nullptr), 1u);
    EXPECT_EQ(group->RemoveSource(1), 0);
    group->Release();   // destroys the group

    for (const char* line : {"Call Interface CAudioGroupWrap::Create\n", "Call Interface CAudioGroupWrap::AddSource\n",
                             "Call Interface CAudioGroupWrap::SetSyncTime\n",
                             "Call Interface CAudioGroupWrap::RemoveSource dwSourceID[7]\n",
                             "Call Interface CAudioGroupWrap::RemoveSource dwSourceID[1]\n",
                             "Call Interface CAudioGroupWrap::SetSourceVolume dwSourceID[1] nVolume[40]\n",
                             "Call Interface CAudioGroupWrap::GetSourceVolume dwSourceID[1]\n",
                             "Call Interface CAudioGroupWrap::EnableSourceCalEnergy dwSourceID[1] bEnable[1]\n",
                             "Call Interface CAudioGroupWrap::EnableCalEnergy bEnable[1]\n",
                             "Call Interface CAudioGroupWrap::Destroy\n"})
        EXPECT_GE(Count(line), 1) << line;
}

// Create and Destroy on a control thread while the play thread reads and the receive thread
// writes.
TEST_F(AudioGroupWrapTest, RecreatingWhileOtherThreadsReadAndWrite) {
    IAudioGroup* group = Make();
    ASSERT_NE(group, nullptr);
    tWAVEFORMATEX pcm = Format(16000, 1);
    ASSERT_EQ(group->Create(&pcm), 0);
    std::atomic<bool> stop{false};
    std::thread play([&] {
        unsigned char block[320];
        while (!stop.load()) group->ReadData(block, 320);
    });
    std::thread receive([&] {
        std::vector<unsigned char> block(320, 3);
        while (!stop.load()) group->WriteSource(1, block.data(), 320);
    });
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(group->Create(&pcm), 0);
        EXPECT_EQ(group->AddSource(AUDIO_SOURCE_PCM, &pcm), 1u);
        if (i % 10 == 0) group->Destroy();
    }
    stop = true;
    play.join();
    receive.join();
    group->Release();
}

}  // namespace
