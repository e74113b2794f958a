// The audio device adaptor over the fake device: fixed answers without a device, the playback
// format and names, and the two bridges called from the device's own threads after their
// receivers have gone.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/AudioDeviceAdaptor.h"
#include "tests/Adaptor/MeetingCoreAdaptor/AVDeviceFixture.h"

namespace {

using avadaptortest::AVDeviceFixture;
using AudioDeviceAdaptorTest = AVDeviceFixture;

std::vector<std::string> AudioCalls() { return fakeav::Calls("AudioDevice", 0); }

// Notes what the detectors report and on which thread.
class DetectorDelegate : public AudioDeviceDelegate {
public:
    void handleHowlChanged(int32_t level) override {
        ++*calls;
        std::lock_guard<std::mutex> hold(lock);
        howls.push_back(level);
        threads.push_back(std::this_thread::get_id());
    }
    int32_t handleDelayDetectCallBack(uint64_t state, int32_t delay) override {
        ++*calls;
        std::lock_guard<std::mutex> hold(lock);
        delays.emplace_back(state, delay);
        return answer;
    }
    std::mutex lock;
    std::vector<int32_t> howls;
    std::vector<std::pair<uint64_t, int32_t>> delays;
    std::vector<std::thread::id> threads;
    int32_t answer = 42;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);  // outlives it
};

class RecordingTarget : public AudioDataTarget {
public:
    void onAudioData(unsigned char* data, uint32_t dataLen, uint64_t userData) override {
        ++*calls;
        std::lock_guard<std::mutex> hold(lock);
        blocks.emplace_back(std::string(reinterpret_cast<char*>(data), dataLen), userData);
    }
    std::mutex lock;
    std::vector<std::pair<std::string, uint64_t>> blocks;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);  // outlives it
};

// A sink holder over any core sink.
class RawHolder : public AudioDataSinkHolder {
public:
    explicit RawHolder(IAudioDataSink* s) : sink(s) {}
    IAudioDataSink* getAudioDataSinkPtr() override { return sink; }
    IAudioDataSink* sink;
};

TEST_F(AudioDeviceAdaptorTest, WithoutDeviceEveryCallAnswersZeroAndCallsNothing) {
    EXPECT_EQ(nullptr, AudioDeviceAdaptor::init());
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    mgr.ReleaseAudioComponent();
    ASSERT_EQ(nullptr, c.GetAudioDevice());
    const size_t before = AudioCalls().size();

    auto delegate = std::make_shared<DetectorDelegate>();
    adaptor->configAudioDeviceNotify(delegate);
    EXPECT_EQ(nullptr, adaptor->p_Notify());
    AudioDataSinkAdaptor sink;
    WaveFormatExObj format;
    format.nChannels = 9;
    std::string name = "kept";
    int32_t a = 1, b = 2, d = 3, id = 4;
    bool flag = true;
    uint64_t type = 6;
    unsigned char bytes[4] = {0};
    struct Row {
        const char* call;
        std::function<int64_t(AudioDeviceAdaptor&)> run;
    };
    const std::vector<Row> rows = {
        {"getCapDevicesCount", [](AudioDeviceAdaptor& x) { return x.getCapDevicesCount(); }},
        {"getCapDeviceInfo", [&](AudioDeviceAdaptor& x) { return x.getCapDeviceInfo(0, &name, 256); }},
        {"getPlayDevicesCount", [](AudioDeviceAdaptor& x) { return x.getPlayDevicesCount(); }},
        {"getPlayDeviceInfo", [&](AudioDeviceAdaptor& x) { return x.getPlayDeviceInfo(0, &name, 256); }},
        {"getEncoderCount", [](AudioDeviceAdaptor& x) { return x.getEncoderCount(); }},
        {"getEncoderInfo", [&](AudioDeviceAdaptor& x) { return x.getEncoderInfo(0, &id, &a, &name, 256); }},
        {"startCapture", [](AudioDeviceAdaptor& x) { return x.startCapture(0); }},
        {"stopCapture", [](AudioDeviceAdaptor& x) { return x.stopCapture(); }},
        {"startPlay", [](AudioDeviceAdaptor& x) { return x.startPlay(0); }},
        {"stopPlay", [](AudioDeviceAdaptor& x) { return x.stopPlay(); }},
        {"addPlayDataSink", [&](AudioDeviceAdaptor& x) { return x.addPlayDataSink(&sink, 1); }},
        {"removePlayDataSink", [&](AudioDeviceAdaptor& x) { return x.removePlayDataSink(&sink); }},
        {"getPlayDataFormat", [&](AudioDeviceAdaptor& x) { return x.getPlayDataFormat(&format); }},
        {"addCapDataSink", [&](AudioDeviceAdaptor& x) { return x.addCapDataSink(&sink, 1); }},
        {"removeCapDataSink", [&](AudioDeviceAdaptor& x) { return x.removeCapDataSink(&sink); }},
        {"setParam", [&](AudioDeviceAdaptor& x) { return x.setParam(4097, &a, 4); }},
        {"getParam", [&](AudioDeviceAdaptor& x) { return x.getParam(4097, &a, 4); }},
        {"addSource", [](AudioDeviceAdaptor& x) { return static_cast<int64_t>(x.addSource()); }},
        {"setSyncTime", [](AudioDeviceAdaptor& x) { return x.setSyncTime(1, nullptr); }},
        {"removeSource", [](AudioDeviceAdaptor& x) { return x.removeSource(1); }},
        {"sourceIsExist", [](AudioDeviceAdaptor& x) { return static_cast<int64_t>(x.sourceIsExist(1)); }},
        {"writeSource", [&](AudioDeviceAdaptor& x) { return x.writeSource(1, bytes, 4); }},
        {"setSourceVolume", [](AudioDeviceAdaptor& x) { return x.setSourceVolume(1, 50); }},
        {"getSourceVolume", [&](AudioDeviceAdaptor& x) { return x.getSourceVolume(1, &a, &b, &d); }},
        {"getSourceEnergy", [&](AudioDeviceAdaptor& x) { return x.getSourceEnergy(1, &a, &b, &d); }},
        {"getCapEnergy", [&](AudioDeviceAdaptor& x) { return x.getCapEnergy(&a, &b, &d); }},
        {"getPlayEnergy", [&](AudioDeviceAdaptor& x) { return x.getPlayEnergy(&a, &b, &d); }},
        {"setCapVolume", [](AudioDeviceAdaptor& x) { return x.setCapVolume(50); }},
        {"getCapVolume", [&](AudioDeviceAdaptor& x) { return x.getCapVolume(&a, &b, &d); }},
        {"setPlayVolume", [](AudioDeviceAdaptor& x) { return x.setPlayVolume(50); }},
        {"getPlayVolume", [&](AudioDeviceAdaptor& x) { return x.getPlayVolume(&a, &b, &d); }},
        {"setCapMute", [](AudioDeviceAdaptor& x) { return x.setCapMute(true); }},
        {"getCapMute", [&](AudioDeviceAdaptor& x) { return x.getCapMute(&flag); }},
        {"setPlayMute", [](AudioDeviceAdaptor& x) { return x.setPlayMute(true); }},
        {"getPlayMute", [&](AudioDeviceAdaptor& x) { return x.getPlayMute(&flag); }},
        {"setCapInputType", [](AudioDeviceAdaptor& x) { return x.setCapInputType(2); }},
        {"getCapInputType", [&](AudioDeviceAdaptor& x) { return x.getCapInputType(&type); }},
        {"setPlayLocal", [](AudioDeviceAdaptor& x) { return x.setPlayLocal(true); }},
        {"getPlayLocal", [&](AudioDeviceAdaptor& x) { return x.getPlayLocal(&flag); }},
        {"setPlaySoftMute", [](AudioDeviceAdaptor& x) { return x.setPlaySoftMute(true); }},
        {"getPlaySoftMute", [&](AudioDeviceAdaptor& x) { return x.getPlaySoftMute(&flag); }},
        {"setAudioEngine", [](AudioDeviceAdaptor& x) { return x.setAudioEngine(1); }},
        {"startAudioDevice", [](AudioDeviceAdaptor& x) { return x.startAudioDevice(0, 0); }},
        {"stopAudioDevice", [](AudioDeviceAdaptor& x) { return x.stopAudioDevice(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(0, row.run(*adaptor));
    }
    EXPECT_EQ(before, AudioCalls().size());
    EXPECT_EQ("kept", name);
    EXPECT_EQ(9, format.nChannels);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), (std::vector<int32_t>{a, b, d, id}));
    EXPECT_TRUE(flag);
    EXPECT_EQ(6u, type);
}

TEST_F(AudioDeviceAdaptorTest, SourcesFormatAndNamesPassThrough) {
    std::wstring long300(300, L'\u00e9');
    fakeav::Locked([&](fakeav::Settings& s) {
        s.audio.capNames = {L"Built-in microphone"};
        s.audio.playNames = {long300};
        s.audio.encoderNames = {L"Opus wideband encoder"};
        s.audio.playFormat = tWAVEFORMATEX{1, 2, 48000, 192000, 4, 16, 0};
    });
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    EXPECT_EQ(c.GetAudioDevice(), adaptor->vptr_audioDevice());

    // A mixer source of type 1 without a format; 0 when the device refuses it.
    EXPECT_EQ(1u, adaptor->addSource());
    fakeav::Locked([](fakeav::Settings& s) { s.audio.nextSource = 0; });
    EXPECT_EQ(0u, adaptor->addSource());
    EXPECT_EQ((std::vector<std::string>{"AddSource 1 none", "AddSource 1 none"}),
              fakeav::Calls("AudioDevice", 0, "AddSource"));

    WaveFormatExObj format;
    EXPECT_EQ(0, adaptor->getPlayDataFormat(&format));
    EXPECT_EQ(1, format.wFormatTag);
    EXPECT_EQ(2, format.nChannels);
    EXPECT_EQ(48000u, format.nSamplesPerSec);
    EXPECT_EQ(192000u, format.nAvgBytesPerSec);
    EXPECT_EQ(4, format.nBlockAlign);
    EXPECT_EQ(16, format.wBitsPerSample);
    EXPECT_EQ(0, format.cbSize);

    // The size arguments are not used: every name arrives as far as the buffers go.
    std::string name;
    int32_t id = 0, rate = 0;
    EXPECT_EQ(0, adaptor->getEncoderInfo(0, &id, &rate, &name, 10));
    EXPECT_EQ("Opus wideband encoder", name);
    EXPECT_EQ(100, id);
    EXPECT_EQ(16000, rate);
    EXPECT_EQ(0, adaptor->getEncoderInfo(0, nullptr, nullptr, &name, 0));
    EXPECT_EQ("Opus wideband encoder", name);
    EXPECT_EQ(0, adaptor->getCapDeviceInfo(0, &name, 3));
    EXPECT_EQ("Built-in microphone", name);
    EXPECT_EQ(0, adaptor->getPlayDeviceInfo(0, &name, 1000));
    EXPECT_EQ(254u, name.size());  // 127 two-byte characters: the next would pass 255 bytes
    EXPECT_EQ(std::string("\xc3\xa9"), name.substr(252));
    // A refusal comes back as the device's code.
    EXPECT_EQ(int64_t(int32_t(0x80004005)), adaptor->getPlayDeviceInfo(5, &name, 256));
    EXPECT_EQ("GetEncoderInfo 0 256", fakeav::Calls("AudioDevice", 0, "GetEncoderInfo").front());
    // A device that fills the whole buffer without a terminator: cut at 255 characters.
    fakeav::Locked([](fakeav::Settings& s) { s.unterminatedNames = true; });
    const std::vector<std::function<int64_t(std::string*)>> unterminated = {
        [&](std::string* n) { return adaptor->getCapDeviceInfo(0, n, 256); },
        [&](std::string* n) { return adaptor->getEncoderInfo(0, nullptr, nullptr, n, 256); },
    };
    for (const auto& read : unterminated) {
        name.clear();
        EXPECT_EQ(0, read(&name));
        EXPECT_EQ(255u, name.size());
    }
    fakeav::Locked([](fakeav::Settings& s) { s.unterminatedNames = false; });

    // Outputs the caller does not want are not written through.
    EXPECT_EQ(0, adaptor->getCapEnergy(nullptr, nullptr, nullptr));
    int32_t energy = -1;
    EXPECT_EQ(0, adaptor->getCapEnergy(&energy, nullptr, nullptr));
    EXPECT_EQ(0, energy);
}

TEST_F(AudioDeviceAdaptorTest, NotifyForwardsOnTheDetectorThreadAndDropsEventsOnceTheDelegateHasGone) {
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    auto delegate = std::make_shared<DetectorDelegate>();
    adaptor->configAudioDeviceNotify(delegate);
    AudioDeviceNotify* notify = adaptor->p_Notify();
    ASSERT_NE(nullptr, notify);
    EXPECT_EQ("SetAuidoDeviceCallback callback", fakeav::Calls("AudioDevice", 0, "SetAuidoDeviceCallback").back());

    ASSERT_TRUE(fakeav::RunAudioDetector(3, 1, 120));
    {
        std::lock_guard<std::mutex> hold(delegate->lock);
        EXPECT_EQ(std::vector<int32_t>{3}, delegate->howls);
        EXPECT_EQ((std::vector<std::pair<uint64_t, int32_t>>{{1, 120}}), delegate->delays);
        ASSERT_EQ(1u, delegate->threads.size());
        EXPECT_NE(std::this_thread::get_id(), delegate->threads[0]);
    }
    int32_t answer = -1;
    std::thread([&] { answer = notify->DelayDetect(2, 80); }).join();
    EXPECT_EQ(42, answer);

    // The delegate released, and the adaptor with it: the notify stays registered and safe.
    const auto calls = delegate->calls;
    const int before = *calls;
    std::weak_ptr<DetectorDelegate> gone = delegate;
    delegate.reset();
    adaptor.reset();
    ASSERT_TRUE(gone.expired());
    EXPECT_TRUE(fakeav::RunAudioDetector(4, 1, 100));
    std::thread([&] { answer = notify->DelayDetect(1, 100); }).join();
    EXPECT_EQ(0, answer);
    EXPECT_EQ(before, *calls);
}

TEST_F(AudioDeviceAdaptorTest, ASecondRegistrationReplacesTheFirstWhichStopsForwarding) {
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    auto first = std::make_shared<DetectorDelegate>();
    auto second = std::make_shared<DetectorDelegate>();
    adaptor->configAudioDeviceNotify(first);
    AudioDeviceNotify* old = adaptor->p_Notify();
    adaptor->configAudioDeviceNotify(second);
    ASSERT_NE(old, adaptor->p_Notify());
    EXPECT_EQ(nullptr, old->delegate());

    ASSERT_TRUE(fakeav::RunAudioDetector(5, 0, 10));
    // A detector that loaded the old pointer before the swap still finds it alive and silent.
    old->OnHowlChanged(6);
    EXPECT_EQ(0, old->DelayDetect(0, 10));
    EXPECT_TRUE(first->howls.empty());
    EXPECT_EQ(std::vector<int32_t>{5}, second->howls);
}

TEST_F(AudioDeviceAdaptorTest, SinkBridgeReachesItsTargetAndOutlivesItsAdaptorWhileRegistered) {
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    auto target = std::make_shared<RecordingTarget>();
    auto sink = std::make_unique<AudioDataSinkAdaptor>();
    sink->setIAudioDataSinkAdaptor(target);
    std::weak_ptr<IAudioDataSinkCppToOc> bridge = sink->iAudioDataSinkCppToOc();
    EXPECT_EQ(0, adaptor->addCapDataSink(sink.get(), 77));
    unsigned char pcm[4] = {'p', 'c', 'm', '!'};

    EXPECT_EQ(1, fakeav::RunAudioData(pcm, 4));
    ASSERT_EQ(1u, target->blocks.size());
    EXPECT_EQ("pcm!", target->blocks[0].first);
    EXPECT_EQ(77u, target->blocks[0].second);

    // The target released: blocks go nowhere.
    const auto calls = target->calls;
    target.reset();
    EXPECT_EQ(1, fakeav::RunAudioData(pcm, 4));
    EXPECT_EQ(1, *calls);

    // The holder freed while the device still holds its bridge: the bridge stays until removed.
    IAudioDataSink* raw = sink->getAudioDataSinkPtr();
    sink.reset();
    EXPECT_FALSE(bridge.expired());
    EXPECT_EQ(1, fakeav::RunAudioData(pcm, 4));
    RawHolder holder(raw);
    EXPECT_EQ(0, adaptor->removeCapDataSink(&holder));
    EXPECT_TRUE(bridge.expired());
    EXPECT_EQ(0, fakeav::RunAudioData(pcm, 4));
    // Removing it again is the device's refusal and gives nothing back twice.
    EXPECT_EQ(int64_t(int32_t(0x80004005)), adaptor->removeCapDataSink(&holder));
}

TEST_F(AudioDeviceAdaptorTest, SinkBridgeKeptPerRegistrationOnBothLists) {
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    auto sink = std::make_unique<AudioDataSinkAdaptor>();
    std::weak_ptr<IAudioDataSinkCppToOc> bridge = sink->iAudioDataSinkCppToOc();
    RawHolder holder(sink->getAudioDataSinkPtr());
    EXPECT_EQ(0, adaptor->addCapDataSink(sink.get(), 1));
    EXPECT_EQ(0, adaptor->addPlayDataSink(sink.get(), 2));
    sink.reset();
    unsigned char pcm[2] = {1, 2};
    EXPECT_EQ(2, fakeav::RunAudioData(pcm, 2));
    EXPECT_EQ(0, adaptor->removePlayDataSink(&holder));
    EXPECT_FALSE(bridge.expired());  // still on the capture list
    EXPECT_EQ(1, fakeav::RunAudioData(pcm, 2));
    EXPECT_EQ(0, adaptor->removeCapDataSink(&holder));
    EXPECT_TRUE(bridge.expired());
}

}  // namespace

namespace {

// The device's threads keep calling while the main thread re-registers notifies, releases
// delegates, and adds, removes and frees sinks: every call lands on a live object, and what has
// been released is not called.
TEST_F(AudioDeviceAdaptorTest, DeviceThreadsCallingWhileTheMainThreadReplacesAndReleases) {
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    auto keep = std::make_shared<DetectorDelegate>();
    adaptor->configAudioDeviceNotify(keep);
    std::atomic<bool> stop{false};
    std::thread detector([&] {
        while (!stop.load()) fakeav::RunAudioDetector(1, 1, 10);
    });
    std::thread capture([&] {
        unsigned char pcm[8] = {0};
        while (!stop.load()) fakeav::RunAudioData(pcm, sizeof(pcm));
    });
    std::vector<std::shared_ptr<std::atomic<int>>> releasedCounts;
    for (int round = 0; round < 150; ++round) {
        auto delegate = std::make_shared<DetectorDelegate>();
        adaptor->configAudioDeviceNotify(delegate);
        auto target = std::make_shared<RecordingTarget>();
        auto sink = std::make_unique<AudioDataSinkAdaptor>();
        sink->setIAudioDataSinkAdaptor(target);
        RawHolder holder(sink->getAudioDataSinkPtr());
        ASSERT_EQ(0, adaptor->addCapDataSink(sink.get(), round));
        if (round % 2) sink.reset();  // the holder goes first: the device keeps the bridge
        target.reset();
        delegate.reset();
        ASSERT_EQ(0, adaptor->removeCapDataSink(&holder));
        if (round % 3 == 0) adaptor = AudioDeviceAdaptor::init();  // a fresh adaptor registers next
    }
    stop = true;
    detector.join();
    capture.join();
    // The notify registered first was replaced long ago: it no longer reaches its delegate.
    const int before = *keep->calls;
    EXPECT_TRUE(fakeav::RunAudioDetector(2, 2, 20));
    EXPECT_EQ(before, *keep->calls);  // replaced long ago
    EXPECT_EQ(0, fakeav::RunAudioData(nullptr, 0));
}

}  // namespace

namespace {

// A long-running app joins and leaves many meetings: each one makes the audio device, registers
// a notify and a data sink, and releases the device without removing the sink. What the adaptors
// keep for the device's threads stays bounded, and the bridges of released devices are let go.
TEST_F(AudioDeviceAdaptorTest, MeetingAfterMeetingKeepsABoundedSetOfNotifiesAndFreesOldSinkBridges) {
    std::set<AudioDeviceNotify*> notifies;
    std::vector<std::weak_ptr<IAudioDataSinkCppToOc>> bridges;
    for (int meeting = 0; meeting < 500; ++meeting) {
        Audio();
        auto adaptor = AudioDeviceAdaptor::init();
        ASSERT_NE(nullptr, adaptor);
        auto delegate = std::make_shared<DetectorDelegate>();
        adaptor->configAudioDeviceNotify(delegate);
        notifies.insert(adaptor->p_Notify());
        ASSERT_TRUE(fakeav::RunAudioDetector(meeting, 0, 0));
        ASSERT_EQ(std::vector<int32_t>{meeting}, delegate->howls);
        auto sink = std::make_unique<AudioDataSinkAdaptor>();
        bridges.push_back(sink->iAudioDataSinkCppToOc());
        ASSERT_EQ(0, adaptor->addCapDataSink(sink.get(), meeting));
        mgr.ReleaseAudioComponent();
    }
    EXPECT_GE(2u, notifies.size());
    // The next meeting's device: nothing of the earlier devices' sinks is held any more.
    Audio();
    auto adaptor = AudioDeviceAdaptor::init();
    ASSERT_NE(nullptr, adaptor);
    size_t alive = 0;
    for (const auto& bridge : bridges) alive += bridge.expired() ? 0 : 1;
    EXPECT_EQ(0u, alive);
}

}  // namespace
