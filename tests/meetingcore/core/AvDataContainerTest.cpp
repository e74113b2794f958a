// The AV device holder: creating and releasing the device components, audio settings, the
// cameras and their records, and turning camera settings into the device's record within the
// client's limits.
#include "AvDeviceTestSupport.h"

#include <cstring>

#include "ZODudu/WAVDevice/IVideoRenderManager.h"

namespace {

using avtest::AvDeviceTest;
using Lines = std::vector<std::string>;

TEST_F(AvDeviceTest, AudioSettingsGoToTheDeviceInOrderAndVolumesOnlyWhenAsked) {
    Start();
    GiveMedia();
    Audio({L"mic"}, {L"speaker"});
    AudioParam p;
    p.bAudioEngine = 3;
    p.nCapInput = 2;
    p.nCapVolume = 0;
    p.nPlayVolume = 70;
    p.nAEC = 11;
    p.nANS = 12;
    p.nVAD = 13;
    p.nAGC = 14;
    p.nEncoderID = 15;
    p.bCapVolumeAutoAdjust = 1;
    p.nFEC = 99;
    p.bAutoAdjust = 1;
    const Lines params = {"SetParam 4097 11 4", "SetParam 4098 12 4", "SetParam 4099 13 4",
                          "SetParam 4100 14 4", "SetParam 4102 15 4", "SetParam 4103 1 1"};

    EXPECT_EQ(0, av.SetAudioParam(p, true));
    Lines expected = {"SetAudioEngine 3", "SetCapInputType 2", "SetCapVolume 0", "SetPlayVolume 70",
                      "SetCapMute 1",     "SetPlayMute 0"};
    expected.insert(expected.end(), params.begin(), params.end());
    EXPECT_EQ(expected, fakeav::Calls("AudioDevice", 0, "Set"));
    EXPECT_EQ((Lines{"EnableWinSizeAdaptive 1 0 1"}), fakeav::Calls("MultiAVMP", 0, "Enable"));

    fakeav::Reset();
    Audio({L"mic"}, {L"speaker"});
    EXPECT_EQ(0, av.SetAudioParam(p, false));
    expected = {"SetAudioEngine 3", "SetCapInputType 2"};
    expected.insert(expected.end(), params.begin(), params.end());
    EXPECT_EQ(expected, fakeav::Calls("AudioDevice", 0, "Set")) << "no volume and no mute";
}

TEST_F(AvDeviceTest, WithoutAudioDeviceEveryAudioOperationHasItsPlainAnswer) {
    Start();
    Room([](RoomConfig& r) { r.bEnableAudio = 0; });
    mgr.CreateAudioComponent();
    EXPECT_EQ(nullptr, av.GetAudioDevice()) << "audio is off";
    EXPECT_TRUE(fakeav::Journals("AudioDevice").empty());

    EXPECT_EQ(1, av.StartPlay(0)) << "playback counts as started";
    EXPECT_EQ(static_cast<int32_t>(0x80004005), av.StartCapture(0));
    EXPECT_EQ(0, av.GetAudioDeviceCount(true));
    std::string name = "kept";
    EXPECT_FALSE(av.GetAudioDeviceInfo(0, &name, true));
    EXPECT_EQ("kept", name);
    mgr.InitAudioDevice();
    EXPECT_TRUE(av.GetCapDeviceNames().empty());
    EXPECT_EQ(0, av.SetAudioParam(AudioParam{}, true));

    // A refused creation leaves no device either.
    Room([](RoomConfig& r) { r.bEnableAudio = 1; });
    fakeav::Locked([](fakeav::Settings& s) { s.create["AudioDevice"] = E_OUTOFMEMORY; });
    mgr.CreateAudioComponent();
    EXPECT_EQ(nullptr, av.GetAudioDevice());
    EXPECT_TRUE(log.Has("Create Audio Device Component Failed.\n"));
}

TEST_F(AvDeviceTest, AudioStartsStopTheDeviceFirstAndPassItsResultOn) {
    Start();
    Audio({L"mic-a", L"mic-b"}, {L"out"});
    fakeav::Locked([](fakeav::Settings& s) { s.audio.startCapture = E_FAIL; });
    EXPECT_EQ(static_cast<int32_t>(E_FAIL), av.StartCapture(1));
    EXPECT_EQ(0, av.StartPlay(0));
    EXPECT_EQ((Lines{"StopCapture", "StartCapture 1", "StopPlay", "StartPlay 0"}),
              fakeav::Calls("AudioDevice", 0, "St"));
    EXPECT_TRUE(log.Has("CAvDataContainer::StartCapture index:1, hr:-2147467259.\n"));

    // Names are UTF-8, cut to what fits; a refusing device leaves the out text alone.
    EXPECT_EQ(2, av.GetAudioDeviceCount(true));
    EXPECT_EQ((std::vector<std::string>{"mic-a", "mic-b"}), av.GetCapDeviceNames());
    EXPECT_EQ(1, av.GetAudioDeviceIndexByName("mic-b", true));
    EXPECT_EQ(-1, av.GetAudioDeviceIndexByName("mic-b", false));
    EXPECT_EQ(-1, av.GetAudioDeviceIndexByName("mic", true)) << "whole names only";
    fakeav::Locked([](fakeav::Settings& s) { s.audio.deviceInfo = E_FAIL; });
    std::string name = "kept";
    EXPECT_FALSE(av.GetAudioDeviceInfo(0, &name, false));
    EXPECT_EQ("kept", name);

    mgr.ReleaseAudioComponent();
    EXPECT_EQ(nullptr, av.GetAudioDevice());
    const auto journals = fakeav::Journals("AudioDevice");
    ASSERT_EQ(1u, journals.size());
    EXPECT_TRUE(journals[0].destroyed);
    EXPECT_EQ("StopAudioDevice", journals[0].calls.back());
}

// Non-ASCII device names: the lists hold the names as GetAudioDeviceInfo gives them, so a
// stored name finds its device again.
TEST_F(AvDeviceTest, NonAsciiDeviceNamesAreFoundByTheirUtf8Name) {
    Start();
    Audio({L"Micr\u00F3fono USB", L"\u9EA6\u514B\u98CE"}, {L"Lautsprecher \u00DC"});
    std::string name;
    ASSERT_TRUE(av.GetAudioDeviceInfo(1, &name, true));
    EXPECT_EQ("\xE9\xBA\xA6\xE5\x85\x8B\xE9\xA3\x8E", name);
    EXPECT_EQ(1, av.GetAudioDeviceIndexByName(name, true));
    EXPECT_EQ(0, av.GetAudioDeviceIndexByName("Micr\xC3\xB3" "fono USB", true));
    EXPECT_EQ(0, av.GetAudioDeviceIndexByName("Lautsprecher \xC3\x9C", false));
}

struct CameraCase {
    const char* name;
    int cameras;
    bool multiVideo;
    int kept;
};

TEST_F(AvDeviceTest, OneVideoDeviceIsKeptPerCameraUpToSix) {
    Start();
    const CameraCase cases[] = {
        {"three cameras, one allowed", 3, false, 1},
        {"no camera", 0, true, 0},
        {"eight cameras", 8, true, 6},
        {"two cameras", 2, true, 2},
    };
    for (const CameraCase& k : cases) {
        SCOPED_TRACE(k.name);
        fakeav::Reset();
        Room([&](RoomConfig& r) { r.bEnableMultiVideo = k.multiVideo; });
        std::vector<std::wstring> names;
        for (int i = 0; i < k.cameras; ++i) names.push_back(L"cam " + std::to_wstring(i));
        Cameras(names);
        fakeav::Locked([](fakeav::Settings& s) { s.video.ids = {5, 2, 9, 1, 3, 7, 8, 4}; });

        mgr.CreateVideoComponent();
        EXPECT_EQ(k.kept, av.GetVideoDeviceCount());
        size_t alive = 0;
        for (const auto& j : fakeav::Journals("VideoDevice")) alive += j.destroyed ? 0 : 1;
        EXPECT_EQ(static_cast<size_t>(k.kept), alive);
        EXPECT_EQ(static_cast<size_t>(std::max(k.kept, 1)), fakeav::Journals("VideoDevice").size());
        EXPECT_EQ((Lines{"NotifyCapDeviceChange", "GetCapDevicesCount"}),
                  avtest::Cat(fakeav::Calls("VideoDevice", 0, "Notify"), fakeav::Calls("VideoDevice", 0, "GetCapDevicesCount")));
        // Index order is id order; each device has its render manager under its id.
        int32_t previous = -1;
        for (int i = 0; i < k.kept; ++i) {
            const int32_t id = av.GetDeviceIDByIndex(i);
            EXPECT_LT(previous, id);
            previous = id;
            EXPECT_EQ(av.GetVideoDevice(i), av.GetVideoDeviceByID(id));
            EXPECT_NE(nullptr, av.GetLocalRender(i));
        }
        EXPECT_EQ(-1, av.GetDeviceIDByIndex(-1));
        EXPECT_EQ(-1, av.GetDeviceIDByIndex(av.GetVideoDeviceCount()));
        EXPECT_EQ(nullptr, av.GetVideoDevice(av.GetVideoDeviceCount()));

        mgr.ReleaseVideoComponent();
        EXPECT_EQ(0, av.GetVideoDeviceCount());
        EXPECT_EQ(0, av.GetVideoDevCount());
        for (const auto& j : fakeav::Journals("VideoDevice")) EXPECT_TRUE(j.destroyed);
        if (k.kept > 0) {
            EXPECT_EQ("StopCapture", fakeav::Calls("VideoDevice", 0).back());
        }
    }
}

TEST_F(AvDeviceTest, ANewVideoDeviceForAHeldCameraIsReleased) {
    Start();
    Room([](RoomConfig& r) { r.bEnableMultiVideo = 1; });
    Cameras({L"front"});
    av.CreateVideoDeviceComponent(false);
    IVideoDevice* first = av.GetVideoDevice(0);
    ASSERT_NE(nullptr, first);
    av.CreateVideoDeviceComponent(false);
    EXPECT_EQ(1, av.GetVideoDeviceCount());
    EXPECT_EQ(first, av.GetVideoDevice(0)) << "the held device stays";
    const auto journals = fakeav::Journals("VideoDevice");
    ASSERT_EQ(2u, journals.size());
    EXPECT_FALSE(journals[0].destroyed);
    EXPECT_TRUE(journals[1].destroyed) << "the second device is not lost";
}

TEST_F(AvDeviceTest, VideoOffRefusedCreationAndNoRenderInterface) {
    Start();
    Cameras({L"front"});
    Room([](RoomConfig& r) { r.bEnableVideo = 0; });
    mgr.CreateVideoComponent();
    EXPECT_TRUE(fakeav::Journals("VideoDevice").empty()) << "video is off";

    Room([](RoomConfig& r) { r.bEnableVideo = 1; });
    fakeav::Locked([](fakeav::Settings& s) { s.create["VideoDevice"] = E_FAIL; });
    mgr.CreateVideoComponent();
    EXPECT_EQ(0, av.GetVideoDeviceCount());
    EXPECT_TRUE(log.Has("Create Video Device Component Failed.\n"));

    fakeav::Locked([](fakeav::Settings& s) {
        s.create.clear();
        s.video.answersRender = false;
    });
    mgr.CreateVideoComponent();
    EXPECT_EQ(1, av.GetVideoDeviceCount());
    EXPECT_EQ(nullptr, av.GetLocalRender(0));
    EXPECT_TRUE(log.Has("Query Local VideoRenderManager Interface Failed.\n"));
}

TEST_F(AvDeviceTest, CamerasAreFoundByAPartOfTheirName) {
    Start();
    Room([](RoomConfig& r) { r.bEnableMultiVideo = 1; });
    Cameras({L"Integrated Webcam", L"USB Camera HD"});
    fakeav::Locked([](fakeav::Settings& s) { s.video.ids = {3, 8}; });
    mgr.CreateVideoComponent();
    EXPECT_EQ(8, av.GetDeviceIDByName(L"Camera"));
    EXPECT_EQ(3, av.GetDeviceIDByName(L"Webcam"));
    EXPECT_EQ(-1, av.GetDeviceIDByName(L"webcam")) << "case counts";
    EXPECT_EQ(-1, av.GetDeviceIDByName(nullptr));
    EXPECT_EQ(2, av.GetFilledRecordCount());
}

struct LimitCase {
    const char* name;
    int32_t capRate, encRate, keyInterval, limit;
    int32_t wantCap, wantEnc, wantKey;
};

TEST_F(AvDeviceTest, AFrameRateAboveTheLimitIsLoweredWithItsProportions) {
    Start();
    const LimitCase cases[] = {
        {"truncated at each step", 30, 15, 45, 15, 15, 7, 21},
        {"same rates", 30, 30, 60, 15, 15, 15, 30},
        {"encoder rate 0 keeps the interval", 30, 0, 45, 15, 15, 0, 45},
        {"at the limit nothing changes", 15, 10, 20, 15, 15, 10, 20},
    };
    for (const LimitCase& k : cases) {
        SCOPED_TRACE(k.name);
        Room([&](RoomConfig& r) { r.dwVideoFrameRate = k.limit; });
        Video_Param record;
        CAvDataContainer::InitVideoRecord(record);
        record.CapParam.nFrameRate = k.capRate;
        record.EncParam.nFrameRate = k.encRate;
        record.EncParam.nKeyFrameInterval = k.keyInterval;
        av.CheckVideoParam(record);
        EXPECT_EQ(k.wantCap, record.CapParam.nFrameRate);
        EXPECT_EQ(k.wantEnc, record.EncParam.nFrameRate);
        EXPECT_EQ(k.wantKey, record.EncParam.nKeyFrameInterval);
    }
}

// The room limits come from the server; the media ceiling holds them as signed values and a
// bit rate in bit/s. Limits beyond what the ceiling can hold stay the highest ceiling instead
// of wrapping to a small or negative one.
TEST(AvVideoCeiling, RoomLimitsBeyondTheCeilingsRangeGiveTheHighestCeiling) {
    struct Case {
        const char* name;
        uint32_t width, height, frameRate, kbps;
        int32_t wantWidth, wantHeight, wantFrameRate, wantBitrate;
    };
    constexpr int32_t kTop = INT32_MAX;
    const Case cases[] = {
        {"plain limits", 1280, 720, 25, 1000, 1280, 720, 25, 1000000},
        {"largest bit rate that fits", 1280, 720, 25, 2147483, 1280, 720, 25, 2147483000},
        {"bit rate whose bit/s pass the signed range", 1280, 720, 25, 2147484, 1280, 720, 25, kTop},
        {"bit rate whose bit/s pass 32 bits", 1280, 720, 25, 4294968, 1280, 720, 25, kTop},
        {"every limit at its top", UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, kTop, kTop, kTop, kTop},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RoomConfig room;
        room.dwVideoWidth = k.width;
        room.dwVideoHeight = k.height;
        room.dwVideoFrameRate = k.frameRate;
        room.dwVideoBitrate = k.kbps;
        const VideoMaxParam max = CAvDataContainer::VideoCeiling(room);
        EXPECT_EQ(k.wantWidth, max.nMaxWidth);
        EXPECT_EQ(k.wantHeight, max.nMaxHeight);
        EXPECT_EQ(k.wantFrameRate, max.nMaxFrameRate);
        EXPECT_EQ(k.wantBitrate, max.nMaxBitrate);
    }
}

TEST_F(AvDeviceTest, CameraSettingsBecomeTheDeviceRecordWithinTheClientLimits) {
    Start();
    Room([](RoomConfig& r) {
        r.dwVideoWidth = 1280;
        r.dwVideoHeight = 720;
        r.dwVideoBitrate = 800;
        r.dwVideoFrameRate = 15;
    });
    VideoParam p;
    p.nWidth = 1920;
    p.nHeigth = 1080;
    p.nFrameRate = 30;
    p.nKeyFrameInterval = 60;
    p.nBitrate = 2000000;
    p.nEncoderID = 4;
    p.nEncoderMode = 0;
    p.nVBRQuality = 70;
    p.nVideoInput = 2;
    p.nVideoStandand = 3;
    p.bDenoise = 1;
    p.bVSlip = 1;
    p.bHFlip = 1;
    p.nVideoCsp = 8;
    p.nBeautyLevel = 4;
    p.rotationAngle = 90;
    Video_Param r;
    CAvDataContainer::InitVideoRecord(r);
    r.profile = 7;
    av.GetVideoCapEncParam(3, p, r);
    EXPECT_EQ(0, r.profile);
    EXPECT_EQ(3, r.CapParam.nCapDevIndex);
    EXPECT_EQ(1280, r.CapParam.nWidth);
    EXPECT_EQ(720, r.CapParam.nHeight);
    EXPECT_EQ(15, r.CapParam.nFrameRate);
    EXPECT_EQ(2, r.CapParam.nVideoInputIndex);
    EXPECT_EQ(3, r.CapParam.nVideoStandand);
    EXPECT_EQ(1, r.CapParam.bVideoDenoise);
    EXPECT_EQ(1, r.CapParam.bVFlip);
    EXPECT_EQ(1, r.CapParam.bHFlip);
    EXPECT_EQ(8u, r.CapParam.nVideoCsp);
    EXPECT_EQ(4u, r.CapParam.nBeautyLevel);
    EXPECT_EQ(90, r.EncParam.nRotation);
    EXPECT_EQ(4, r.EncParam.nEncoderID);
    EXPECT_EQ(2, r.EncParam.nEncoderMode) << "any mode but 1 becomes 2";
    EXPECT_EQ(15, r.EncParam.nFrameRate);
    EXPECT_EQ(30, r.EncParam.nKeyFrameInterval);
    EXPECT_EQ(70, r.EncParam.nVBRQuality);
    EXPECT_EQ(100, r.EncParam.nQuality);
    EXPECT_EQ(800000, r.EncParam.nBitRate);
    EXPECT_EQ(1, r.EncParam.cTemporalLayerNum);
    EXPECT_EQ(1, r.EncParam.cSpatialLayerNum);
    EXPECT_EQ(1, r.EncParam.cQualityLayerNum);
    EXPECT_EQ(0, r.EncParam.cSvc);

    p.nEncoderMode = 1;
    av.GetVideoCapEncParam(3, p, r);
    EXPECT_EQ(1, r.EncParam.nEncoderMode);
}

TEST_F(AvDeviceTest, StoredCameraSettingsGoToTheDeviceAndTheMediaCeiling) {
    Start();
    GiveMedia();
    Room([](RoomConfig& r) {
        r.dwVideoWidth = 640;
        r.dwVideoHeight = 480;
        r.dwVideoBitrate = 500;
        r.dwVideoFrameRate = 20;
    });
    Cameras({L"front"});
    mgr.CreateVideoComponent();
    EXPECT_FALSE(av.SetVideoDeviceParam(4)) << "no such device";
    EXPECT_EQ(1, av.SetVideoParam(nullptr, Video_Param{}));

    EXPECT_TRUE(av.SetVideoDeviceParam(0));
    EXPECT_EQ(1u, fakeav::Calls("VideoDevice", 0, "SetParam 0 ").size());
    const std::string ceiling = "SetVideoSourceMaxParam 0 640 480 20 500000";
    EXPECT_EQ((Lines{"EnableWinSizeAdaptive 2 0 1", "EnableWinSizeAdaptive 2 0 1", ceiling, ceiling}),
              avtest::Cat(fakeav::Calls("MultiAVMP", 0, "EnableWinSizeAdaptive 2"), fakeav::Calls("MultiAVMP", 0, "SetVideo")))
        << "twice: as a source, then with the settings";
    EXPECT_TRUE(log.Has("= SetVideoParam =====>\nresult:0, Proflie:0.\nCapParam.nCapDevIndex:0"));

    fakeav::Locked([](fakeav::Settings& s) { s.video.setParam = E_FAIL; });
    EXPECT_FALSE(av.SetVideoDeviceParam(0));
}

TEST_F(AvDeviceTest, CamerasBecomeVideoSourcesOfTheMediaComponent) {
    Start();
    GiveMedia();
    Room([](RoomConfig& r) {
        r.bEnableMultiVideo = 1;
        r.dwVideoWidth = 1280;
        r.dwVideoHeight = 720;
        r.dwVideoBitrate = 1000;
        r.dwVideoFrameRate = 25;
    });
    Cameras({L"a", L"b"});
    fakeav::Locked([](fakeav::Settings& s) { s.video.ids = {7, 2}; });
    mgr.CreateVideoComponent();
    EXPECT_EQ((Lines{"AddSource 2 2 source", "EnableWinSizeAdaptive 2 2 1", "SetVideoSourceMaxParam 2 1280 720 25 1000000",
                     "AddSource 2 7 source", "EnableWinSizeAdaptive 2 7 1",
                     "SetVideoSourceMaxParam 7 1280 720 25 1000000"}),
              fakeav::Calls("MultiAVMP"));
    // One refused: logged, nothing more for it.
    fakeav::Locked([](fakeav::Settings& s) { s.media.addSource = E_FAIL; });
    mgr.AddVideoSource(7, av.GetVideoDeviceByID(7));
    EXPECT_EQ("AddSource 2 7 source", fakeav::Calls("MultiAVMP").back());
    EXPECT_TRUE(log.Has("add video device failed.\n"));
}

}  // namespace
