// The video device adaptor over the fake camera: fixed answers without a device, the settings
// taken from the device before a capture starts, the texts and names at the edges of their
// buffers, and frames handed over without a copy.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/VideoDeviceAdaptor.h"
#include "ZODudu/WVideo/VideoParam.h"
#include "framecore/base/WTextConv.h"
#include "tests/Adaptor/MeetingCoreAdaptor/AVDeviceFixture.h"

namespace {

using avadaptortest::AVDeviceFixture;
using VideoDeviceAdaptorTest = AVDeviceFixture;

std::vector<std::string> VideoCalls() { return fakeav::Calls("VideoDevice", 0); }

// A record whose sixteen mirrored values all differ from each other and from the device's.
Video_CapEnc_ParamObj Distinct(int base) {
    Video_CapEnc_ParamObj obj;
    auto& cap = *obj.videoCaptureParamObj;
    cap.nCapDevIndex = base + 1;
    cap.nWidth = base + 2;
    cap.nHeight = base + 3;
    cap.nFrameRate = base + 4;
    cap.nVideoInputIndex = base + 5;
    cap.nVideoStandand = base + 6;
    cap.bVideoDenoise = true;
    cap.bVFlip = true;
    cap.nVideoCsp = base + 7;
    auto& enc = *obj.videoEncoderParamObj;
    enc.nEncoderID = base + 8;
    enc.nEncoderMode = base + 9;
    enc.nFrameRate = base + 10;
    enc.nVBRQuality = base + 11;
    enc.nQuality = base + 12;
    enc.nBitRate = base + 13;
    enc.nKeyFrameInterval = base + 14;
    return obj;
}

// The sixteen mirrored values of a record and of a core record, in one order.
std::vector<int64_t> Values(const Video_CapEnc_ParamObj& o) {
    const auto& c = *o.videoCaptureParamObj;
    const auto& e = *o.videoEncoderParamObj;
    return {c.nCapDevIndex, c.nWidth, c.nHeight, c.nFrameRate, c.nVideoInputIndex, c.nVideoStandand,
            c.bVideoDenoise, c.bVFlip, c.nVideoCsp, e.nEncoderID, e.nEncoderMode, e.nFrameRate,
            e.nVBRQuality, e.nQuality, e.nBitRate, e.nKeyFrameInterval};
}
std::vector<int64_t> Values(const Video_Param& p) {
    const auto& c = p.CapParam;
    const auto& e = p.EncParam;
    return {c.nCapDevIndex, c.nWidth, c.nHeight, c.nFrameRate, c.nVideoInputIndex, c.nVideoStandand,
            c.bVideoDenoise != 0, c.bVFlip != 0, static_cast<int32_t>(c.nVideoCsp), e.nEncoderID, e.nEncoderMode,
            e.nFrameRate, e.nVBRQuality, e.nQuality, e.nBitRate, e.nKeyFrameInterval};
}

// What the device holds as its current settings: the defaults with values of its own, and the
// members no record mirrors set too.
Video_Param DeviceCurrent() {
    Video_Param p = MakeDefaultVideoParam();
    p.CapParam.nCapDevIndex = 2;
    p.CapParam.nWidth = 1280;
    p.CapParam.nHeight = 720;
    p.CapParam.nFrameRate = 30;
    p.CapParam.bVFlip = 1;
    p.CapParam.nVideoCsp = kVideoCspI420;
    p.CapParam.bHFlip = 1;
    p.CapParam.nBeautyLevel = 4;
    p.EncParam.nBitRate = 1500000;
    p.EncParam.nKeyFrameInterval = 60;
    p.EncParam.nSliceMaxSize = 1200;
    p.EncParam.cSvc = 1;
    p.EncParam.cTemporalLayerNum = 3;
    p.EncParam.cSpatialLayerNum = 2;
    p.EncParam.nRotation = 90;
    return p;
}

std::string Utf8(const std::wstring& w) {
    std::string out;
    for (wchar_t ch : w) {
        char buf[8] = {0};
        wchar_t one[2] = {ch, 0};
        WBASELIB::ConvertUnicodeToUtf8(one, buf, sizeof(buf));
        out += buf;
    }
    return out;
}

TEST_F(VideoDeviceAdaptorTest, WithoutDeviceEveryCallAnswersItsFixedResultAndCallsNothing) {
    EXPECT_EQ(nullptr, VideoDeviceAdaptor::initWithIndex(0));
    Video();
    EXPECT_EQ(nullptr, VideoDeviceAdaptor::initWithIndex(1));  // one camera only
    EXPECT_EQ(nullptr, VideoDeviceAdaptor::initWithIndex(uint64_t(1) << 32));
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    ReleaseVideo();
    const size_t callsBefore = VideoCalls().size();
    const uint64_t framesBefore = fakeav::Received().frames;

    Video_CapEnc_ParamObj record = Distinct(10);
    const std::vector<int64_t> recordBefore = Values(record);
    std::string name = "kept";
    int64_t value = 5, type = 3;
    uint8_t pixels[16] = {0};
    struct Row {
        const char* call;
        std::function<int64_t(VideoDeviceAdaptor&)> run;
        int64_t without;
    };
    const std::vector<Row> rows = {
        {"getCapDevicesCount", [](VideoDeviceAdaptor& a) { return a.getCapDevicesCount(); }, 0},
        {"getCapDeviceInfo", [&](VideoDeviceAdaptor& a) { return a.getCapDeviceInfo(0, &name, 256); }, 0},
        {"startCapture", [&](VideoDeviceAdaptor& a) { return a.startCapture(&record); }, 0},
        {"stopCapture", [](VideoDeviceAdaptor& a) { return a.stopCapture(); }, 1},
        {"addDataSink", [](VideoDeviceAdaptor& a) { return a.addDataSink(nullptr, 7); }, 1},
        {"removeDataSink", [](VideoDeviceAdaptor& a) { return a.removeDataSink(nullptr); }, 1},
        {"setParam", [&](VideoDeviceAdaptor& a) { return a.setParam(&record); }, 0},
        {"getParam", [&](VideoDeviceAdaptor& a) { return a.getParam(&record); }, 0},
        {"showPropertyPage", [](VideoDeviceAdaptor& a) { return a.showPropertyPage(nullptr); }, 0},
        {"showConfigPage", [](VideoDeviceAdaptor& a) { return a.showConfigPage(nullptr); }, 0},
        {"showCrossbar", [](VideoDeviceAdaptor& a) { return a.showCrossbar(nullptr); }, 0},
        {"getVideoInputCount", [](VideoDeviceAdaptor& a) { return a.getVideoInputCount(); }, 0},
        {"getVideoInputInfo", [&](VideoDeviceAdaptor& a) { return a.getVideoInputInfo(0, &name, 256, &type); }, 0},
        {"getVideoColor", [&](VideoDeviceAdaptor& a) { return a.getVideoColor(1, &value); }, 0},
        {"setVideoColor", [](VideoDeviceAdaptor& a) { return a.setVideoColor(1, 2); }, 0},
        {"setVideoInput", [](VideoDeviceAdaptor& a) { return a.setVideoInput(1, 2, true); }, 0},
        {"setText", [](VideoDeviceAdaptor& a) { return a.setText("caption"); }, 0},
        {"setText2", [](VideoDeviceAdaptor& a) { return a.setText2("caption", 0xFF, 1, 2, 3, 4); }, 0},
        {"setText3", [](VideoDeviceAdaptor& a) { return a.setText3(1, "caption", 0xFF, 1, 2, 3, 4); }, 0},
        {"enable", [](VideoDeviceAdaptor& a) { return a.enable(true); }, 0},
        {"writeVideoSample", [&](VideoDeviceAdaptor& a) { return a.writeVideoSample(1.0, pixels, 16, 4, 1); }, 0},
        {"addRender", [](VideoDeviceAdaptor& a) { return static_cast<int64_t>(a.addRender(nullptr, nullptr, nullptr)); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        EXPECT_EQ(row.without, row.run(*adaptor));
    }
    EXPECT_EQ(callsBefore, VideoCalls().size());
    EXPECT_EQ(framesBefore, fakeav::Received().frames);
    EXPECT_EQ(recordBefore, Values(record));
    EXPECT_EQ("kept", name);
    EXPECT_EQ(5, value);
    EXPECT_EQ(3, type);
    EXPECT_EQ(nullptr, adaptor->videoDevice());
}

TEST_F(VideoDeviceAdaptorTest, CallsPassThroughToTheDeviceOfTheirIndexWithTheCoreResult) {
    Video({L"Front camera", L"Back camera"});
    auto first = VideoDeviceAdaptor::initWithIndex(0);
    auto second = VideoDeviceAdaptor::initWithIndex(1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(c.GetVideoDevice(1), second->videoDevice());
    EXPECT_NE(first->videoDevice(), second->videoDevice());
    second->setVideoDevice(nullptr);  // the device is looked up, never stored
    EXPECT_EQ(c.GetVideoDevice(1), second->videoDevice());

    EXPECT_EQ(2, second->getCapDevicesCount());
    EXPECT_EQ(0, second->stopCapture());
    EXPECT_EQ(0, second->enable(false));
    // An operation the device refuses gives its status code, widened with its sign.
    EXPECT_EQ(int64_t(int32_t(0x80004005)), second->showCrossbar(nullptr));
    const auto calls = fakeav::Calls("VideoDevice", 1);
    EXPECT_EQ((std::vector<std::string>{"GetCapDevicesCount", "StopCapture", "Enable 0", "ShowCrossbar"}),
              std::vector<std::string>(calls.end() - 4, calls.end()));
}

TEST_F(VideoDeviceAdaptorTest, StartCaptureStartsWithTheDevicesCurrentSettingsWhichTheRecordThenHolds) {
    Video();
    const Video_Param current = DeviceCurrent();
    fakeav::Locked([&](fakeav::Settings& s) { s.video.current = current; });
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);

    Video_CapEnc_ParamObj record = Distinct(100);
    EXPECT_EQ(0, adaptor->startCapture(&record));
    EXPECT_EQ(Values(current), Values(record));
    const Video_Param started = fakeav::Received().lastParam;
    EXPECT_EQ(Values(current), Values(started));
    // Built from zero: one layer of each kind, none of the device's other members.
    EXPECT_EQ(0, started.profile);
    EXPECT_EQ(0, started.EncParam.cSvc);
    EXPECT_EQ(1, started.EncParam.cTemporalLayerNum);
    EXPECT_EQ(1, started.EncParam.cSpatialLayerNum);
    EXPECT_EQ(1, started.EncParam.cQualityLayerNum);
    EXPECT_EQ(0, started.EncParam.nSliceMaxSize);
    EXPECT_EQ(0, started.EncParam.nRotation);
    EXPECT_EQ(0, started.CapParam.bHFlip);
    EXPECT_EQ(0u, started.CapParam.nBeautyLevel);
    const auto calls = fakeav::Calls("VideoDevice", 0);
    EXPECT_EQ("GetParam", calls.at(calls.size() - 2));
    EXPECT_EQ("StartCapture 2 1280 720", calls.back());
}

TEST_F(VideoDeviceAdaptorTest, BeforeTheRemoteRenderManagerGetParamLeavesTheRecordAndCaptureUsesIt) {
    CamerasOnly();
    fakeav::Locked([&](fakeav::Settings& s) { s.video.current = DeviceCurrent(); });
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    Video_CapEnc_ParamObj record = Distinct(100);
    const std::vector<int64_t> mine = Values(record);

    EXPECT_EQ(0, adaptor->getParam(&record));
    EXPECT_EQ(mine, Values(record));
    EXPECT_EQ(0, adaptor->startCapture(&record));
    EXPECT_EQ(mine, Values(record));
    EXPECT_EQ(mine, Values(fakeav::Received().lastParam));
    for (const std::string& call : VideoCalls()) EXPECT_NE("GetParam", call);
}

TEST_F(VideoDeviceAdaptorTest, SettingsCrossBothWaysMemberForMember) {
    Video();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    for (int base : {0, 1000}) {
        SCOPED_TRACE(base);
        Video_CapEnc_ParamObj sent = Distinct(base);
        if (base) {
            sent.videoCaptureParamObj->bVFlip = false;
            sent.videoCaptureParamObj->nVideoCsp = -1;
        }
        EXPECT_EQ(0, adaptor->setParam(&sent));
        const Video_Param received = fakeav::Received().lastParam;
        EXPECT_EQ(Values(sent), Values(received));
        EXPECT_EQ(1, received.EncParam.cQualityLayerNum);

        fakeav::Locked([&](fakeav::Settings& s) { s.video.current = received; });
        Video_CapEnc_ParamObj back;
        EXPECT_EQ(0, adaptor->getParam(&back));
        EXPECT_EQ(Values(sent), Values(back));
    }
    // A flag other than 0 or 1 in the core comes back as true.
    Video_Param odd = DeviceCurrent();
    odd.CapParam.bVideoDenoise = 7;
    fakeav::Locked([&](fakeav::Settings& s) { s.video.current = odd; });
    Video_CapEnc_ParamObj back;
    adaptor->getParam(&back);
    EXPECT_TRUE(back.videoCaptureParamObj->bVideoDenoise);
}

TEST_F(VideoDeviceAdaptorTest, MissingRecordsAndPartsAnswerZeroAndCallNothing) {
    Video();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    const size_t before = VideoCalls().size();
    Video_CapEnc_ParamObj partless;
    partless.videoEncoderParamObj.reset();
    int64_t type = 0;
    std::string name;
    uint8_t pixels[4] = {0};
    EXPECT_EQ(0, adaptor->startCapture(nullptr));
    EXPECT_EQ(0, adaptor->setParam(nullptr));
    EXPECT_EQ(0, adaptor->getParam(nullptr));
    EXPECT_EQ(0, adaptor->setParam(&partless));
    EXPECT_EQ(0, adaptor->getParam(&partless));
    EXPECT_EQ(0, adaptor->getCapDeviceInfo(0, nullptr, 256));
    EXPECT_EQ(0, adaptor->getVideoInputInfo(0, nullptr, 256, &type));
    EXPECT_EQ(0, adaptor->getVideoInputInfo(0, &name, 256, nullptr));
    EXPECT_EQ(0, adaptor->getVideoColor(0, nullptr));
    EXPECT_EQ(0, adaptor->addDataSink(nullptr, 1));
    EXPECT_EQ(0, adaptor->removeDataSink(nullptr));
    struct NoSink : VideoDataSinkHolder {
        IVideoDataSink* getVideoDataSink() override { return nullptr; }
    } empty;
    EXPECT_EQ(0, adaptor->addDataSink(&empty, 1));
    EXPECT_EQ(0, adaptor->removeDataSink(&empty));
    // Frames the device could not read safely.
    EXPECT_EQ(0, adaptor->writeVideoSample(0, nullptr, 16, 4, 1));
    EXPECT_EQ(0, adaptor->writeVideoSample(0, pixels, 0, 1, 1));
    EXPECT_EQ(0, adaptor->writeVideoSample(0, pixels, uint64_t(1) << 32, 1, 1));
    EXPECT_EQ(0, adaptor->writeVideoSample(0, pixels, 4, -1, 1));
    EXPECT_EQ(0, adaptor->writeVideoSample(0, pixels, 4, 1, 0));
    EXPECT_EQ(before, VideoCalls().size());
    EXPECT_EQ(0u, fakeav::Received().frames);
}

TEST_F(VideoDeviceAdaptorTest, TextsReachTheDeviceCutToTwoHundredFiftyFiveCharacters) {
    Video();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    std::wstring long300;
    for (int i = 0; i < 300; ++i) long300 += (i % 3 == 0) ? L'\u00e9' : (i % 3 == 1 ? L'\u4e2d' : L'a');
    struct Row {
        const char* call;
        std::function<int64_t(const std::string&)> run;
    };
    const std::vector<Row> rows = {
        {"setText", [&](const std::string& t) { return adaptor->setText(t); }},
        {"setText2", [&](const std::string& t) { return adaptor->setText2(t, 0x0000FF, 1, 2, 3, 4); }},
        {"setText3", [&](const std::string& t) { return adaptor->setText3(2, t, 0x0000FF, 1, 2, 3, 4); }},
    };
    const std::vector<std::pair<std::wstring, std::wstring>> texts = {
        {long300, long300.substr(0, 255)},
        {long300.substr(0, 255), long300.substr(0, 255)},
        {L"Room 1 \u00b7 Alice", L"Room 1 \u00b7 Alice"},
        {L"", L""},
    };
    for (const Row& row : rows) {
        for (const auto& [given, reached] : texts) {
            SCOPED_TRACE(std::string(row.call) + " of " + std::to_string(given.size()));
            EXPECT_EQ(0, row.run(Utf8(given)));
            EXPECT_EQ(reached, fakeav::Received().lastText);
        }
        // Bytes that are not UTF-8: what comes before them.
        SCOPED_TRACE(row.call);
        EXPECT_EQ(0, row.run("Room\xff\xfe 2"));
        EXPECT_EQ(L"Room", fakeav::Received().lastText);
    }
    EXPECT_EQ("SetText2 255 255 1 2 3 4", fakeav::Calls("VideoDevice", 0, "SetText2").front());
    EXPECT_EQ("SetText3 2 255 255 1 2 3 4", fakeav::Calls("VideoDevice", 0, "SetText3").front());
}

TEST_F(VideoDeviceAdaptorTest, NamesComeBackWholeOrCutAtACharacterWithinTheBuffer) {
    std::wstring long300;
    for (int i = 0; i < 300; ++i) long300 += L'\u00e9';  // two bytes each in UTF-8
    const std::wstring ascii = L"USB camera";
    fakeav::Locked([&](fakeav::Settings& s) {
        s.video.inputs = {long300, ascii};
        s.video.inputType = -2;
    });
    Video({long300, ascii});
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    struct Row {
        const char* call;
        std::function<int64_t(int32_t, std::string*, int64_t)> run;
    };
    const std::vector<Row> rows = {
        {"getCapDeviceInfo", [&](int32_t n, std::string* s, int64_t size) { return adaptor->getCapDeviceInfo(n, s, size); }},
        {"getVideoInputInfo", [&](int32_t n, std::string* s, int64_t size) {
             int64_t type = 9;
             const int64_t hr = adaptor->getVideoInputInfo(n, s, size, &type);
             EXPECT_EQ(-2, type);  // sign-extended from the core's 32 bits
             return hr;
         }},
    };
    const std::string cut = Utf8(long300.substr(0, 127));  // 254 bytes: the next would pass 255
    for (const Row& row : rows) {
        for (int64_t size : {int64_t(10), int64_t(0), int64_t(-1), int64_t(1) << 40}) {
            SCOPED_TRACE(std::string(row.call) + " size " + std::to_string(size));
            std::string name = "old text";
            EXPECT_EQ(0, row.run(1, &name, size));
            EXPECT_EQ("USB camera", name);
            EXPECT_EQ(0, row.run(0, &name, size));
            EXPECT_EQ(cut, name);
        }
    }
    EXPECT_EQ("GetCapDeviceInfo 0 256", fakeav::Calls("VideoDevice", 0, "GetCapDeviceInfo 0").back());
    // A device that fills the whole buffer without a terminator: cut at 255 characters.
    fakeav::Locked([](fakeav::Settings& s) { s.unterminatedNames = true; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        std::string name;
        row.run(1, &name, 256);
        EXPECT_EQ(255u, name.size());
        EXPECT_EQ("USB cameraUSB", name.substr(0, 13));
    }
}

TEST_F(VideoDeviceAdaptorTest, FramesGoToTheDeviceAsTheCallersBufferOnlyWhileDeviceZeroExists) {
    Video({L"Front camera", L"Back camera"});
    auto second = VideoDeviceAdaptor::initWithIndex(1);
    ASSERT_NE(nullptr, second);
    std::vector<uint8_t> pixels(1280 * 720 * 3 / 2, 0x40);
    EXPECT_EQ(0, second->writeVideoSample(12.5, pixels.data(), pixels.size(), 1280, 720));
    const fakeav::VideoReceived got = fakeav::Received();
    EXPECT_EQ(1u, got.frames);
    EXPECT_EQ(1280u, got.lastFrame.width);
    EXPECT_EQ(720u, got.lastFrame.height);
    EXPECT_EQ(0u, got.lastFrame.fourcc);
    EXPECT_EQ(0, got.lastFrame.sampleTime);  // the sample time is not passed on
    EXPECT_EQ(pixels.data(), got.lastFrame.data);  // not copied
    EXPECT_EQ(pixels.size(), got.lastFrame.length);
    EXPECT_EQ(nullptr, got.lastFrame.node);

    ReleaseVideo();
    EXPECT_EQ(0, second->writeVideoSample(13.0, pixels.data(), pixels.size(), 1280, 720));
    EXPECT_EQ(1u, fakeav::Received().frames);
}

TEST_F(VideoDeviceAdaptorTest, RendersAreAddedOnLocalRenderManagerZeroWithANotifyThatSendsNothing) {
    Video();
    auto adaptor = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, adaptor);
    int view = 0, target = 0;
    const uint64_t id = adaptor->addRender(&view, &target, nullptr);
    EXPECT_NE(0u, id);
    const auto added = fakeav::Calls("VideoDevice", 0, "AddRender");
    ASSERT_EQ(1u, added.size());
    EXPECT_EQ("AddRender 5 none 200", added[0]);
    EXPECT_EQ(int64_t(int32_t(0x80004005)), adaptor->setDisplayMode(id, 2));  // the fake refuses
    EXPECT_EQ(1u, fakeav::Calls("VideoDevice", 0, "SetDisplayMode").size());
}

// Frames keep arriving on the capture queue while the main thread drives the same camera:
// every frame reaches it whole, and the adaptor adds no shared state of its own.
TEST_F(VideoDeviceAdaptorTest, FramesOnTheCaptureQueueWhileTheMainThreadDrivesTheCamera) {
    Video();
    auto capture = VideoDeviceAdaptor::initWithIndex(0);
    auto control = VideoDeviceAdaptor::initWithIndex(0);
    ASSERT_NE(nullptr, capture);
    ASSERT_NE(nullptr, control);
    std::vector<uint8_t> pixels(320 * 240 * 3 / 2, 0x10);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread queue([&] {
        while (!stop.load() || written.load() < 100) {
            if (capture->writeVideoSample(0, pixels.data(), pixels.size(), 320, 240) == 0) ++written;
        }
    });
    for (int round = 0; round < 100; ++round) {
        Video_CapEnc_ParamObj param = Distinct(round);
        control->setParam(&param);
        control->startCapture(&param);
        control->setText("frame " + std::to_string(round));
        control->addRender(nullptr, nullptr, nullptr);
        control->stopCapture();
    }
    stop = true;
    queue.join();
    const fakeav::VideoReceived got = fakeav::Received();
    EXPECT_EQ(static_cast<uint64_t>(written.load()), got.frames);
    EXPECT_EQ(pixels.data(), got.lastFrame.data);
    EXPECT_EQ(pixels.size(), got.lastFrame.length);
}

// The user leaves while the camera runs: frames keep arriving on the capture queue while the
// main thread releases the cameras and makes them again. A frame under way keeps its camera alive
// until it is written; a frame after the release finds no camera and writes nothing.
TEST_F(VideoDeviceAdaptorTest, FramesOnTheCaptureQueueWhileTheCoreReleasesAndRemakesTheCameras) {
    CamerasOnly({L"Front camera", L"Back camera"});
    auto front = VideoDeviceAdaptor::initWithIndex(0);
    auto back = VideoDeviceAdaptor::initWithIndex(1);
    ASSERT_NE(nullptr, front);
    ASSERT_NE(nullptr, back);
    std::vector<uint8_t> pixels(64 * 48 * 3 / 2, 0x20);
    std::atomic<bool> stop{false};
    std::atomic<int> attempts{0};
    std::thread queue([&] {
        while (!stop.load() || attempts.load() < 200) {
            front->writeVideoSample(0, pixels.data(), pixels.size(), 64, 48);
            back->writeVideoSample(0, pixels.data(), pixels.size(), 64, 48);
            ++attempts;
        }
    });
    for (int round = 0; round < 100; ++round) {
        mgr.ReleaseVideoComponent();
        fakeav::Locked([&](fakeav::Settings& s) { s.video.cameras = {L"Front camera", L"Back camera"}; });
        mgr.CreateVideoComponent();
    }
    stop = true;
    queue.join();
    ReleaseVideo();
    const uint64_t before = fakeav::Received().frames;
    EXPECT_EQ(0, front->writeVideoSample(0, pixels.data(), pixels.size(), 64, 48));
    EXPECT_EQ(before, fakeav::Received().frames);
}

}  // namespace
