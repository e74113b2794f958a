// The AV device manager: the default speaker and microphone with the device priority list,
// starting the stored devices, applying audio and camera settings for the local user or on a
// remote request, and receiving remote users' audio.
#include "AvDeviceTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/RecordingSessionManager.h"

namespace {

using avtest::AvDeviceTest;
using Lines = std::vector<std::string>;

std::string PriorityFile(const std::vector<std::pair<std::string, std::string>>& values) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root><PriorityItem>";
    for (const auto& [name, text] : values) xml += "<" + name + ">" + text + "</" + name + ">";
    return xml + "</PriorityItem></Root>\n";
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(AvDeviceTest, ThePriorityListReadsEachTypeUpToItsFirstGap) {
    Start(PriorityFile({{"Microphone_0", "mic A"}, {"Microphone_2", "mic C"}, {"Speaker_0", "out"},
                        {"Speaker_1", "Lautsprecher \xC3\x9C"}, {"Camera_0", "Webcam"}, {"Camera_1", ""},
                        {"Camera_2", "never"}}));
    const PriorityDevice& list = c.GetPriorityDevice();
    ASSERT_EQ(4, list.GetCount());
    const PriorityDevice::Type types[] = {PriorityDevice::TYPE_MICROPHONE, PriorityDevice::TYPE_SPEAKER,
                                          PriorityDevice::TYPE_SPEAKER, PriorityDevice::TYPE_CAMERA};
    const char* names[] = {"mic A", "out", "Lautsprecher \xC3\x9C", "Webcam"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(types[i], list.GetDeviceType(i)) << i;
        EXPECT_STREQ(names[i], list.GetDeviceName(i)) << i;
    }
    EXPECT_EQ(PriorityDevice::TYPE_NONE, list.GetDeviceType(4));
    EXPECT_EQ(PriorityDevice::TYPE_NONE, list.GetDeviceType(-1));
    EXPECT_EQ(nullptr, list.GetDeviceName(4));
}

TEST_F(AvDeviceTest, AMissingOrBrokenPriorityFileGivesAnEmptyList) {
    Start();
    EXPECT_EQ(0, c.GetPriorityDevice().GetCount());
    EXPECT_NE(std::string::npos, ReadAll(data.path() / "DevPriorlist.xml").find("<Root")) << "made anew";
    c.Release();

    Start("<Root><PriorityItem><Microphone_0>half");
    EXPECT_EQ(0, c.GetPriorityDevice().GetCount());
    EXPECT_EQ(-1, c.FindOnePriorityDevice(PriorityDevice::TYPE_MICROPHONE));
    EXPECT_EQ(-1, c.FindOnePriorityDevice(PriorityDevice::TYPE_NONE));
}

TEST_F(AvDeviceTest, PriorityItemsAreMatchedToPresentDevicesInListOrder) {
    Start(PriorityFile({{"Microphone_0", "gone"}, {"Microphone_1", "mic B"}, {"Speaker_0", "out 1"},
                        {"Camera_0", "Back"}, {"Camera_1", "USB"}}));
    Room([](RoomConfig& r) { r.bEnableMultiVideo = 1; });
    Audio({L"mic A", L"mic B"}, {L"out 0", L"out 1"});
    Cameras({L"Front", L"USB Camera"});
    fakeav::Locked([](fakeav::Settings& s) { s.video.ids = {0, 4}; });
    mgr.CreateVideoComponent();
    EXPECT_EQ(1, c.FindOnePriorityDevice(PriorityDevice::TYPE_MICROPHONE));
    EXPECT_EQ(1, c.FindOnePriorityDevice(PriorityDevice::TYPE_SPEAKER));
    EXPECT_EQ(4, c.FindOnePriorityDevice(PriorityDevice::TYPE_CAMERA)) << "a camera name containing the item";
}

struct DefaultCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> priority;
    std::vector<std::wstring> speakers;   // now present
    std::vector<std::wstring> loaded;     // names the holder loaded (empty: the present ones)
    std::string storedName;
    int32_t storedIndex;
    int32_t wantIndex;
    std::string wantName;
};

TEST_F(AvDeviceTest, TheDefaultSpeakerIsTheStoredOneThenThePreferredThenTheFirst) {
    const DefaultCase cases[] = {
        {"stored name at a new position", {}, {L"a", L"b", L"c"}, {}, "c", 0, 2, "c"},
        {"stored name gone, preferred at 2 of 3", {{"Speaker_0", "c"}}, {L"a", L"b", L"c"}, {}, "gone", 1, 2, "c"},
        {"stored name gone, nothing preferred", {{"Speaker_0", "x"}}, {L"a", L"b", L"c"}, {}, "gone", 1, 0, "a"},
        {"preferred at 3 of 3 by stale names", {{"Speaker_0", "d"}}, {L"a", L"b", L"c"},
         {L"a", L"b", L"c", L"d"}, "", 2, 0, "a"},
        {"no name stored", {}, {L"a", L"b"}, {}, "", 1, 0, "a"},
    };
    for (const DefaultCase& k : cases) {
        SCOPED_TRACE(k.name);
        fakeav::Reset();
        Start(PriorityFile(k.priority));
        Audio({L"mic"}, k.loaded.empty() ? k.speakers : k.loaded);
        fakeav::Locked([&](fakeav::Settings& s) { s.audio.playNames = k.speakers; });
        AudioParam stored;
        c.GetConfConfig()->ReadAudioParam(stored);
        stored.strLastPlayDevName = k.storedName;
        stored.nPlayDevIndex = k.storedIndex;
        stored.strLastCapDevName = "mic";
        stored.nCapDevIndex = 5;
        c.GetConfConfig()->WriteAudioParam(stored);

        EXPECT_TRUE(mgr.SetDefaultSpeakerAndMic());
        AudioParam chosen;
        c.GetConfConfig()->ReadAudioParam(chosen);
        EXPECT_EQ(k.wantIndex, chosen.nPlayDevIndex);
        EXPECT_EQ(k.wantName, chosen.strLastPlayDevName);
        EXPECT_EQ(0, chosen.nCapDevIndex) << "the microphone's stored name keeps it, at its position";
        EXPECT_EQ("mic", chosen.strLastCapDevName);
        mgr.ReleaseAudioComponent();
        c.Release();
    }
}

TEST_F(AvDeviceTest, WithoutDevicesOfADirectionTheChoiceStaysAsStored) {
    Start();
    Audio({}, {L"out"});
    AudioParam p;
    p.nCapDevIndex = 3;
    p.strLastCapDevName = "old mic";
    mgr.GetNewDefaultAudioDevice(p, false);
    EXPECT_EQ(3, p.nCapDevIndex);
    EXPECT_EQ("old mic", p.strLastCapDevName);
}

TEST_F(AvDeviceTest, StoredDevicesStartUnlessNoneIsChosen) {
    Start();
    Audio({L"mic"}, {L"out"});
    AudioParam p;
    c.GetConfConfig()->ReadAudioParam(p);
    p.nCapDevIndex = -1;
    p.nPlayDevIndex = 0;
    c.GetConfConfig()->WriteAudioParam(p);
    EXPECT_TRUE(mgr.StartAudioCapture());
    EXPECT_TRUE(fakeav::Calls("AudioDevice", 0, "StartCapture").empty());
    fakeav::Locked([](fakeav::Settings& s) { s.audio.startPlay = E_FAIL; });
    EXPECT_FALSE(mgr.StartAudioPlayer());
    EXPECT_TRUE(log.Has("CAvDeviceManager::StartAudioPlayer 0 Failed.\n"));
    p.nCapDevIndex = 0;
    c.GetConfConfig()->WriteAudioParam(p);
    EXPECT_TRUE(mgr.StartAudioCapture());
    EXPECT_EQ((Lines{"StartCapture 0"}), fakeav::Calls("AudioDevice", 0, "StartCapture"));
}

// Audio settings applied while in a room: the local user and a recording session for the
// channel announcement.
class ApplyAudioTest : public AvDeviceTest {
protected:
    void SetUp() override {
        AvDeviceTest::SetUp();
        Start();
        Audio({L"mic 0", L"mic 1"}, {L"out 0", L"out 1"});
        AddLocalUser(1001).audioChannel.bHasAudio = 1;
        local.audioChannel.nOperation = 1;
        StoreLocalUser();
        sessions.AddSession(kSession);
        ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
        c.GetMsgProcessor().SetSessionID(kSession);
        AudioParam stored;
        c.GetConfConfig()->ReadAudioParam(stored);
        stored.nCapDevIndex = 0;
        stored.strLastCapDevName = "mic 0";
        stored.nPlayDevIndex = 1;
        stored.strLastPlayDevName = "out 1";
        c.GetConfConfig()->WriteAudioParam(stored);
        param = stored;
        param.nAEC = 7;
    }
    void TearDown() override {
        c.GetMsgProcessor().Release();
        AvDeviceTest::TearDown();
    }
    Lines Sent() {
        Lines texts;
        for (const auto& f : sessions.Frames()) texts.push_back(zmtest::RecordingSessionManager::Text(f));
        return texts;
    }

    static constexpr uint16_t kSession = 12;
    zmtest::RecordingSessionManager sessions;
    AudioParam param;
};

TEST_F(ApplyAudioTest, UnchangedDevicesStartNothingYetTheSettingsAreAppliedAndStored) {
    c.SetErrorCode(0x55);
    EXPECT_TRUE(mgr.ApplyAudioParam(param, 0)) << "the stored bHasAudio";
    EXPECT_EQ(0u, c.GetErrorCode());
    EXPECT_TRUE(fakeav::Calls("AudioDevice", 0, "StartCapture").empty());
    EXPECT_TRUE(fakeav::Calls("AudioDevice", 0, "StartPlay").empty());
    EXPECT_TRUE(Sent().empty()) << "no channel announcement";
    EXPECT_EQ((Lines{"SetParam 4097 7 4"}), fakeav::Calls("AudioDevice", 0, "SetParam 4097"));
    AudioParam stored;
    c.GetConfConfig()->ReadAudioParam(stored);
    EXPECT_EQ(7, stored.nAEC);
}

TEST_F(ApplyAudioTest, AChangedCaptureDeviceStartsAndIsAnnounced) {
    param.nCapDevIndex = 1;
    param.strLastCapDevName = "whatever the caller says";
    EXPECT_TRUE(mgr.ApplyAudioParam(param, 0));
    EXPECT_EQ((Lines{"StopCapture", "StartCapture 1"}), fakeav::Calls("AudioDevice", 0, "St"));
    EXPECT_EQ("mic 1", param.strLastCapDevName) << "the device's own name";
    const Lines sent = Sent();
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find("<cmd id=\"6508\"><UserID val=\"1001\" /><Audio><Operation val=\"2\" />"))
        << sent[0];
    const RoomUserInfo user = StoredUser(1001);
    EXPECT_EQ(1, user.audioChannel.nCapDevIndex);
    EXPECT_EQ(1, user.audioChannel.bHasAudio);
    EXPECT_EQ(1, user.audioChannel.nOperation) << "the stored channel keeps its operation";
    AudioParam stored;
    c.GetConfConfig()->ReadAudioParam(stored);
    EXPECT_EQ(1, stored.nCapDevIndex);
    EXPECT_EQ("mic 1", stored.strLastCapDevName);
}

TEST_F(ApplyAudioTest, ACaptureFailureAfterAPlaybackFailureIsTheErrorLeft) {
    param.nCapDevIndex = 1;
    param.nPlayDevIndex = 0;
    fakeav::Locked([](fakeav::Settings& s) {
        s.audio.startCapture = E_FAIL;
        s.audio.startPlay = E_FAIL;
    });
    EXPECT_FALSE(mgr.ApplyAudioParam(param, 0));
    EXPECT_EQ(0x100u, c.GetErrorCode());
    EXPECT_TRUE(log.Has("StartPlay Failed:-2147467259\xEF\xBC\x81[out 0] [0] \n"));
    EXPECT_TRUE(log.Has("StartCapture Failed:-2147467259\xEF\xBC\x81[mic 1] [1] \n"));
    EXPECT_EQ(0, StoredUser(1001).audioChannel.bHasAudio);
    EXPECT_EQ(1u, Sent().size()) << "the failed channel is announced too";
    EXPECT_FALSE(fakeav::Calls("AudioDevice", 0, "SetParam").empty()) << "the settings still apply";

    // A playback failure alone.
    param.nCapDevIndex = 0;   // stored is 1 now
    param.nPlayDevIndex = 1;
    fakeav::Locked([](fakeav::Settings& s) { s.audio.startCapture = S_OK; });
    mgr.ApplyAudioParam(param, 0);
    EXPECT_EQ(0x101u, c.GetErrorCode());
}

// Camera settings: one camera (id 0) and the local user with its channel 0.
class ApplyVideoTest : public AvDeviceTest {
protected:
    void SetUp() override {
        AvDeviceTest::SetUp();
        Start();
        GiveMedia();
        Cameras({L"front"});
        mgr.CreateVideoComponent();
        ASSERT_EQ(1, mgr.GetVideoDeviceCount());
        VideoChannel channel;
        channel.bID = 0;
        AddLocalUser(1001).vclMgr.AddChannel(channel);
        StoreLocalUser();
        RoomInfo room;
        room.dwRoomID = 88;
        c.SetCurrentRoomInfo(room);
        param.nWidth = 640;
        param.nHeigth = 480;
        param.nFrameRate = 10;
        param.nBitrate = 300000;
    }
    VideoChannel StoredChannel() {
        VideoChannel channel;
        StoredUser(1001).vclMgr.GetChannel(0, channel);
        return channel;
    }
    VideoParam param;
};

TEST_F(ApplyVideoTest, ARemoteRequestWithoutDeviceTableFails) {
    param.nCapDevIndex = 0;
    EXPECT_FALSE(mgr.ApplyVideoParam(param, 77));
    EXPECT_TRUE(log.Has("ApplyVideoParam UserID = 77 nIndex = 0 Failed.\n"));
    EXPECT_FALSE(mgr.ApplyRemoteVideoParam(param, 77));
    EXPECT_TRUE(fakeav::Calls("VideoDevice", 0, "StartCapture").empty());
}

TEST_F(ApplyVideoTest, ACameraWithoutVideoStartsAndTheSettingsAreStored) {
    EXPECT_TRUE(mgr.ApplyVideoParam(param, 0));
    EXPECT_EQ((Lines{"StartCapture 0 640 480"}), fakeav::Calls("VideoDevice", 0, "StartCapture"));
    EXPECT_EQ(1, StoredChannel().bHasVideo);
    VideoParam stored;
    c.GetConfConfig()->ReadVideoParam(stored, 0);
    EXPECT_EQ(300000, stored.nBitrate);
    tagUserLastConfigInfo last;
    c.GetConfConfig()->ReadUserLastConfigInfo(last);
    EXPECT_EQ(1001u, last.dwUserID);
    EXPECT_EQ(88u, last.dwRoomID);
    EXPECT_FALSE(fakeav::Calls("MultiAVMP", 0, "SetVideoSourceMaxParam 0").empty());

    // With video, the settings are set on the running camera; a refusal clears the video.
    param.nBitrate = 200000;
    EXPECT_TRUE(mgr.ApplyVideoParam(param, 0));
    EXPECT_EQ(1u, fakeav::Calls("VideoDevice", 0, "StartCapture").size());
    EXPECT_EQ(1u, fakeav::Calls("VideoDevice", 0, "SetParam").size());
    fakeav::Locked([](fakeav::Settings& s) { s.video.setParam = E_FAIL; });
    EXPECT_FALSE(mgr.ApplyVideoParam(param, 0));
    EXPECT_EQ(0, StoredChannel().bHasVideo);
}

TEST_F(ApplyVideoTest, ACameraThatDoesNotStartIsReported) {
    fakeav::Locked([](fakeav::Settings& s) { s.video.startCapture = E_FAIL; });
    param.nCapDevIndex = 0;
    EXPECT_FALSE(mgr.ApplyVideoParam(param, 0));
    EXPECT_EQ(0x102u, c.GetErrorCode());
    EXPECT_TRUE(log.Has("Start Video Capture Device 0 Failed.\n"));
    EXPECT_EQ(0, StoredChannel().bHasVideo);
}

TEST_F(ApplyVideoTest, NoCameraOrNoChannelOfTheIdChangesNothing) {
    tagUserLastConfigInfo before;
    before.dwUserID = 5;
    c.GetConfConfig()->WriteUserLastConfigInfo(before);
    param.nCapDevIndex = 3;
    EXPECT_FALSE(mgr.ApplyVideoParam(param, 0)) << "no camera 3";
    local.vclMgr.RemoveChannel(0);
    StoreLocalUser();
    param.nCapDevIndex = 0;
    EXPECT_FALSE(mgr.ApplyVideoParam(param, 0)) << "no channel 0";
    EXPECT_TRUE(fakeav::Calls("VideoDevice", 0, "StartCapture").empty());
    tagUserLastConfigInfo last;
    c.GetConfConfig()->ReadUserLastConfigInfo(last);
    EXPECT_EQ(5u, last.dwUserID) << "nothing stored";
}

TEST_F(AvDeviceTest, ARemoteUsersAudioIsReceivedThroughAMixerSource) {
    Start();
    Audio({L"mic"}, {L"out"});
    AddLocalUser(1001);
    RoomUserInfo remote;
    remote.dwUserID = 2002;
    c.GetUserManager().AddUser(remote);
    EXPECT_EQ(0u, mgr.StartRecvUserAudio(2002)) << "no media component";
    GiveMedia();
    fakeav::Locked([](fakeav::Settings& s) { s.audio.nextSource = 7; });

    EXPECT_EQ(0u, mgr.StartRecvUserAudio(1001)) << "the local user";
    EXPECT_TRUE(fakeav::Calls("AudioDevice", 0, "AddSource").empty());

    EXPECT_EQ(7u, mgr.StartRecvUserAudio(2002));
    EXPECT_EQ((Lines{"AddSource 1 none"}), fakeav::Calls("AudioDevice", 0, "AddSource"));
    EXPECT_EQ((Lines{"StartRecvMedia 2002 1 0 7"}), fakeav::Calls("MultiAVMP", 0, "StartRecvMedia"));
    EXPECT_EQ(7u, StoredUser(2002).audioChannel.dwSourceID);
    auto monitored = [&](uint32_t id) {
        for (const RoomUserInfo& u : c.GetAudioEnergy()->GetUsers())
            if (u.dwUserID == id) return true;
        return false;
    };
    EXPECT_TRUE(monitored(2002));

    EXPECT_EQ(0u, mgr.StartRecvUserAudio(3003)) << "unknown user";
    EXPECT_EQ(1u, fakeav::Calls("AudioDevice", 0, "AddSource").size());

    EXPECT_EQ(7u, mgr.StopRecvUserAudio(2002));
    EXPECT_EQ((Lines{"RemoveSource 7"}), fakeav::Calls("AudioDevice", 0, "RemoveSource"));
    EXPECT_EQ((Lines{"StopRecvMedia 2002 1 0"}), fakeav::Calls("MultiAVMP", 0, "StopRecvMedia"));
    EXPECT_EQ(0u, StoredUser(2002).audioChannel.dwSourceID) << "the removed source is not kept";
    EXPECT_FALSE(monitored(2002));

    c.GetAudioEnergy()->AddUser(StoredUser(2002));
    EXPECT_EQ(0u, mgr.StopRecvUserAudio(2002)) << "no source any more";
    EXPECT_FALSE(monitored(2002)) << "yet no longer monitored";
    EXPECT_EQ(1u, fakeav::Calls("MultiAVMP", 0, "StopRecvMedia").size());
    EXPECT_EQ(0u, mgr.StopRecvUserAudio(1001));
    EXPECT_EQ(0u, mgr.StopRecvUserAudio(3003));
}

// The user-state messages start the reception of a user whose audio state is "done" again each
// time they say so: a second start for a user already heard first stops the reception of its
// mixer source, so no source stays on the audio device or in the media reception.
TEST_F(AvDeviceTest, ASecondStartOfAUsersAudioLeavesNoMixerSourceBehind) {
    Start();
    Audio({L"mic"}, {L"out"});
    AddLocalUser(1001);
    RoomUserInfo remote;
    remote.dwUserID = 2002;
    c.GetUserManager().AddUser(remote);
    GiveMedia();
    fakeav::Locked([](fakeav::Settings& s) { s.audio.nextSource = 7; });

    EXPECT_EQ(7u, mgr.StartRecvUserAudio(2002));
    EXPECT_EQ(8u, mgr.StartRecvUserAudio(2002));
    EXPECT_EQ(8u, StoredUser(2002).audioChannel.dwSourceID);
    EXPECT_EQ(8u, mgr.StopRecvUserAudio(2002));
    Lines sources;
    for (const std::string& line : fakeav::Calls("AudioDevice", 0))
        if (line.rfind("AddSource", 0) == 0 || line.rfind("RemoveSource", 0) == 0) sources.push_back(line);
    EXPECT_EQ((Lines{"AddSource 1 none", "RemoveSource 7", "AddSource 1 none", "RemoveSource 8"}), sources);
    EXPECT_EQ((Lines{"StartRecvMedia 2002 1 0 7", "StartRecvMedia 2002 1 0 8"}),
              fakeav::Calls("MultiAVMP", 0, "StartRecvMedia"));

    // A second start the device refuses leaves the user without source, not with the one removed.
    EXPECT_EQ(9u, mgr.StartRecvUserAudio(2002));
    fakeav::Locked([](fakeav::Settings& s) { s.audio.nextSource = 0; });
    EXPECT_EQ(0u, mgr.StartRecvUserAudio(2002));
    EXPECT_EQ(0u, StoredUser(2002).audioChannel.dwSourceID);
    EXPECT_EQ(0u, mgr.StopRecvUserAudio(2002));
    EXPECT_EQ((Lines{"RemoveSource 7", "RemoveSource 8", "RemoveSource 9"}),
              fakeav::Calls("AudioDevice", 0, "RemoveSource"));
    EXPECT_EQ(3u, fakeav::Calls("MultiAVMP", 0, "StopRecvMedia").size())
        << "each source given up ends its reception: 7 before 8, 8 at the stop, 9 before the refusal";
}

}  // namespace
