// User-to-user data: each sub-message and the call it produces, the addressing rules (messages
// that change this client must be addressed to the local user), the records of parameters and
// votes, and what the writer sends reading back unchanged.
#include <gtest/gtest.h>

#include <tuple>

#include "ReaderTestSupport.h"
#include "WriterReadBack.h"

namespace {

using zmtest::Field;
using zmtest::ReaderFixture;

constexpr uint32_t kLocalUser = 2;
const char* const kGuid = "{0a1b2c3d-0001-0002-0304-050607080910}";

// A 6700 message from 1 to dst carrying body in a "msg" element of the sub-id.
std::string UserDataFrom1(int dst, int subID, const std::string& body) {
    return "<cmd id=\"6700\"><SrcUserID val=\"1\" /><DstUserID val=\"" + std::to_string(dst) + "\" /><msg id=\"" +
           std::to_string(subID) + "\">" + body + "</msg></cmd>";
}

// To the local user.
std::string ToLocal(int subID, const std::string& body) {
    return UserDataFrom1(kLocalUser, subID, body);
}

// To user 3, who is not the local user.
std::string ToOther(int subID, const std::string& body) {
    return UserDataFrom1(3, subID, body);
}

class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousLocal = CConfDataContainer::getInstance().GetLocalUserID();
        CConfDataContainer::getInstance().SetLocalUserID(kLocalUser);
    }
    void TearDown() override { CConfDataContainer::getInstance().SetLocalUserID(m_previousLocal); }

private:
    uint32_t m_previousLocal = 0;
};

struct Case {
    const char* name;
    std::string xml;
    int result;
    std::vector<std::string> calls;
};

TEST_F(UserDataTest, CarrierWithoutAddressingOrSubIdIsDropped) {
    zmtest::ExpectFrameCases(std::vector<Case>{
        {"no destination", "<cmd id=\"6700\"><SrcUserID val=\"1\" /><msg id=\"6708\" /></cmd>", CONFMSG_DROPPED, {}},
        {"no source", "<cmd id=\"6700\"><DstUserID val=\"2\" /><msg id=\"6708\" /></cmd>", CONFMSG_DROPPED, {}},
        {"destination -1", "<cmd id=\"6700\"><SrcUserID val=\"1\" /><DstUserID val=\"-1\" /><msg id=\"6708\" /></cmd>",
         CONFMSG_DROPPED, {}},
        {"no msg", "<cmd id=\"6700\"><SrcUserID val=\"1\" /><DstUserID val=\"2\" /></cmd>", CONFMSG_DROPPED, {}},
        {"msg without id", "<cmd id=\"6700\"><SrcUserID val=\"1\" /><DstUserID val=\"2\" /><msg /></cmd>",
         CONFMSG_DROPPED, {}},
        {"msg id that is no number",
         "<cmd id=\"6700\"><SrcUserID val=\"1\" /><DstUserID val=\"2\" /><msg id=\"6708x\" /></cmd>",
         CONFMSG_DROPPED, {}},
        {"source that is no number", "<cmd id=\"6700\"><SrcUserID val=\"one\" /><DstUserID val=\"2\" />"
         "<msg id=\"6708\" /></cmd>", CONFMSG_DROPPED, {}},
        {"unknown sub-id", ToLocal(6703, ""), CONFMSG_UNKNOWN_COMMAND, {}},
        {"known sub-id", ToLocal(6708, ""), CONFMSG_OK, {"OnCameraParamReq(1, 2)"}},
    });
}

TEST_F(UserDataTest, SubMessagesProduceTheirCalls) {
    zmtest::ExpectFrameCases(std::vector<Case>{
        {"screen-share control", ToLocal(6701, Field("state", "258")), CONFMSG_OK, {"OnVNCControlState(1, 2, 2)"}},
        {"screen-share control, state in capitals only", ToLocal(6701, Field("State", "1")), CONFMSG_DROPPED, {}},
        {"camera control", ToLocal(6702, Field("cmd", "3") + Field("ID", "1")), CONFMSG_OK,
         {"OnControlCamera(1, 2, 3, 1)"}},
        {"camera control, camera 0 by default", ToLocal(6702, Field("cmd", "4")), CONFMSG_OK,
         {"OnControlCamera(1, 2, 4, 0)"}},
        {"camera control without command", ToLocal(6702, Field("ID", "1")), CONFMSG_DROPPED, {}},
        {"video parameters, QoS by default", ToLocal(6705, ""), CONFMSG_OK, {"OnSetVideoParam(1, 2, 1)"}},
        {"video parameters, QoS off", ToLocal(6705, Field("EnableQos", "0")), CONFMSG_OK,
         {"OnSetVideoParam(1, 2, 0)"}},
        {"file status", ToLocal(6706, Field("Guid", kGuid) + Field("RecvState", "2")), CONFMSG_OK,
         {"OnTransDataFileStatus(1, 2, 0a1b2c3d-0001, 2)"}},
        {"file status without state", ToLocal(6706, Field("Guid", kGuid)), CONFMSG_OK,
         {"OnTransDataFileStatus(1, 2, 0a1b2c3d-0001, 255)"}},
        {"video device", ToLocal(6707, Field("VVDev", "3")), CONFMSG_OK, {"OnSetVVDev(1, 2, 3)"}},
        {"video device missing", ToLocal(6707, ""), CONFMSG_DROPPED, {}},
        {"camera parameter request", ToLocal(6708, ""), CONFMSG_OK, {"OnCameraParamReq(1, 2)"}},
        {"camera parameter reply, empty", ToLocal(6709, ""), CONFMSG_OK, {"OnCameraParamRep(1, 2, [])"}},
        {"audio parameter request", ToLocal(6718, ""), CONFMSG_OK, {"OnAudioParamReq(1, 2)"}},
        {"video parameter request", ToLocal(6737, ""), CONFMSG_OK, {"OnVideoParamReq(1, 2)"}},
        {"roll call start", ToLocal(6721, Field("GUID", kGuid) + Field("Duration", "30")), CONFMSG_OK,
         {"OnStartQuickRollCall(1, 0a1b2c3d-0001, 30)"}},
        {"roll call start, 15 seconds by default", ToLocal(6721, Field("GUID", kGuid)), CONFMSG_OK,
         {"OnStartQuickRollCall(1, 0a1b2c3d-0001, 15)"}},
        {"roll call start without GUID", ToLocal(6721, Field("Duration", "30")), CONFMSG_DROPPED, {}},
        {"roll call start with a malformed GUID", ToLocal(6721, Field("GUID", "{xyz}")), CONFMSG_DROPPED, {}},
        {"roll call stop", ToLocal(6722, Field("GUID", kGuid)), CONFMSG_OK, {"OnStopQuickRollCall(1, 0a1b2c3d-0001)"}},
        {"roll call stop without GUID", ToLocal(6722, ""), CONFMSG_DROPPED, {}},
        {"roll call acknowledged", ToLocal(6723, Field("GUID", kGuid)), CONFMSG_OK,
         {"OnAckQuickRollCall(1, 2, 0a1b2c3d-0001)"}},
        {"roll call acknowledged without GUID", ToLocal(6723, ""), CONFMSG_DROPPED, {}},
        {"audio parameters", ToLocal(6735, ""), CONFMSG_OK, {"OnSetAudioParam(1, 2)"}},
        {"polling preview",
         ToLocal(6738, Field("UserID", "9") + Field("MediaID", "257") + Field("RemainTime", "5")), CONFMSG_OK,
         {"OnVideoPollPreNotify(1, 9, 1, 5)"}},
        {"polling preview, no time left", ToLocal(6738, Field("UserID", "9") + Field("MediaID", "0") +
                                                            Field("RemainTime", "0")),
         CONFMSG_DROPPED, {}},
        {"polling preview, no media", ToLocal(6738, Field("UserID", "9") + Field("RemainTime", "5")),
         CONFMSG_DROPPED, {}},
        {"polling preview, no user", ToLocal(6738, Field("MediaID", "0") + Field("RemainTime", "5")),
         CONFMSG_DROPPED, {}},
        {"vote stopped", ToLocal(6740, Field("ID", "77")), CONFMSG_OK, {"OnStopVote(1, 77)"}},
        {"vote stopped without id", ToLocal(6740, ""), CONFMSG_DROPPED, {}},
        {"vote closed", ToLocal(6741, Field("ID", "77")), CONFMSG_OK, {"OnCloseVote(1, 77)"}},
        {"vote closed without id", ToLocal(6741, ""), CONFMSG_DROPPED, {}},
        {"one vote", ToLocal(6743, Field("ID", "7") + "<Ret><Item val=\"0\" /><Sel val=\"1\" /><Sel val=\"2\" /></Ret>"
                                              "<Ret><Item val=\"1\" /></Ret><Ret><Sel val=\"0\" /></Ret>"
                                              "<Ret><Item val=\"2\" /><Sel val=\"0\" /></Ret>"),
         CONFMSG_OK, {"OnVoteResult(1, 7, 0, [0:1,2, 2:0,])"}},
        {"one vote given up ignores answers",
         ToLocal(6743, Field("ID", "7") + Field("Giveup", "1") + "<Ret><Item val=\"0\" /><Sel val=\"1\" /></Ret>"),
         CONFMSG_OK, {"OnVoteResult(1, 7, 1, [])"}},
        {"one vote without fields", ToLocal(6743, ""), CONFMSG_OK, {"OnVoteResult(1, 0, 0, [])"}},
        {"watermark sent", ToLocal(6748, ""), CONFMSG_OK, {"OnSendWaterMark(1)"}},
        {"watermark returned", ToLocal(6749, ""), CONFMSG_OK, {"OnRetWaterMark(1)"}},
        {"layout request", ToLocal(6752, ""), CONFMSG_OK, {"OnGetWndStateReq(1, 2)"}},
        {"layout reply without layout", ToLocal(6754, ""), CONFMSG_DROPPED, {}},
        {"polling request", ToLocal(6755, ""), CONFMSG_OK, {"OnGetVideoPollingReq(1, 2)"}},
        {"polling settings",
         ToLocal(6757, "<VideoPolling val=\"3\"><Type val=\"1\" /><Screen val=\"1\" /><Window val=\"2\" />"
                       "<Interval val=\"2500\" /><Status val=\"1\" /><UserList><UserID val=\"5\" /><UserID />"
                       "<UserID val=\"6\" /></UserList></VideoPolling><Other><Type val=\"4\" /></Other>"
                       "<Next val=\"4\" /><VideoPollingEnd />"),
         CONFMSG_OK, {"OnSetVideoPollingRep([3:1:1:2:2:1:5,6, 4:0:0:0:0:0:])"}},
        {"polling settings start at the first polling element",
         ToLocal(6757, "<Next val=\"4\" /><VideoPolling val=\"3\" />"), CONFMSG_OK,
         {"OnSetVideoPollingRep([3:0:0:0:0:0:])"}},
        {"polling settings, none", ToLocal(6757, ""), CONFMSG_OK, {"OnSetVideoPollingRep([])"}},
    });
}

TEST_F(UserDataTest, ControlOfThisClientOnlyFromMessagesAddressedToIt) {
    const struct {
        int subID;
        std::string body;
        std::string call;
    } cases[] = {
        {6701, Field("state", "1"), "OnVNCControlState(1, 2, 1)"},
        {6702, Field("cmd", "1"), "OnControlCamera(1, 2, 1, 0)"},
        {6705, "", "OnSetVideoParam(1, 2, 1)"},
        {6707, Field("VVDev", "1"), "OnSetVVDev(1, 2, 1)"},
        {6710, Field("Name", "cam"), "OnSetCameraParam(1, 2, cam, 0, 0:0:0:0:0)"},
        {6735, "", "OnSetAudioParam(1, 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subID);
        ReaderFixture f;
        EXPECT_EQ(CONFMSG_OK, f.Feed(ToLocal(c.subID, c.body)));
        EXPECT_EQ(std::vector<std::string>{c.call}, f.callback.calls);

        zmtest::ProtocolLogCapture log;
        f.callback.Clear();
        EXPECT_EQ(CONFMSG_DROPPED, f.Feed(ToOther(c.subID, c.body)));
        EXPECT_TRUE(f.callback.calls.empty());
        EXPECT_NE(std::string::npos, log.All().find("is not for the local user 2, dropped."));
    }
    // Before the local user is known its id is 0, which is also the wire's "no receiver":
    // nothing addressed to 0 controls this client.
    CConfDataContainer::getInstance().SetLocalUserID(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subID);
        ReaderFixture f;
        EXPECT_EQ(CONFMSG_DROPPED, f.Feed(UserDataFrom1(0, c.subID, c.body)));
        EXPECT_TRUE(f.callback.calls.empty());
    }
    CConfDataContainer::getInstance().SetLocalUserID(kLocalUser);

    // Requests and notices for others pass: the core decides what to do with them.
    ReaderFixture f;
    f.Feed(ToOther(6708, ""));
    f.Feed(ToOther(6752, ""));
    EXPECT_EQ((std::vector<std::string>{"OnCameraParamReq(1, 3)", "OnGetWndStateReq(1, 3)"}), f.callback.calls);
}

TEST_F(UserDataTest, ParameterRecordsHoldWhatWasSentAndDefaultsForTheRest) {
    ReaderFixture f;
    f.Feed(ToLocal(6705, Field("EncoderID", "5") + Field("FrameRate", "25") + Field("Heigth", "720") +
                             Field("Denoise", "3") + Field("VSlip", "0") + Field("DefCamera", "1")));
    const VideoParam& v = f.callback.videoParam;
    EXPECT_EQ(5, v.nEncoderID);
    EXPECT_EQ(25, v.nFrameRate);
    EXPECT_EQ(720, v.nHeigth);
    EXPECT_EQ(0, v.nWidth);
    EXPECT_EQ(1, v.bDenoise);
    EXPECT_EQ(0, v.bVSlip);
    // Flags the sender left out are off, not the value of the flag before them.
    EXPECT_EQ(0, v.bAutoAdjust);
    EXPECT_EQ(0, v.bShowSysTime);
    EXPECT_EQ(1, v.bDefCamera);
    EXPECT_EQ(3, v.videoModel);

    f.Feed(ToLocal(6735, Field("CapVolume", "80") + Field("AutoAdjust", "2") + Field("VAD", "1")));
    const AudioParam& a = f.callback.audioParam;
    EXPECT_EQ(80, a.nCapVolume);
    EXPECT_EQ(1, a.bAutoAdjust);
    EXPECT_EQ(1, a.nVAD);
    EXPECT_EQ(0, a.nPlayVolume);
    EXPECT_EQ(0, a.bCapVolumeAutoAdjust);
    EXPECT_EQ(1, a.bAudioEngine);

    // Video limits left out read as -1, each on its own.
    f.Feed(ToLocal(6720, Field("MaxVideoWidth", "1280") + Field("MaxFrameRate", "0")));
    const RemoteVideoParam& r = f.callback.remoteVideo;
    EXPECT_EQ(1280, r.nMaxVideoWidth);
    EXPECT_EQ(-1, r.nMaxVideoHeight);
    EXPECT_EQ(0, r.nMaxFrameRate);
    EXPECT_EQ(-1, r.nIndexCur);
    EXPECT_EQ(1, r.bEnableQos);
}

TEST_F(UserDataTest, OverlongOrMalformedWideTextsAreLeftOut) {
    const std::string name255(255, 'n');
    const std::string name256(256, 'n');
    const std::string device256(256, 'd');
    const std::string device257(257, 'd');

    ReaderFixture f;
    EXPECT_EQ(CONFMSG_OK, f.Feed(ToLocal(6710, Field("Name", name255) + Field("MediaID", "4"))));
    EXPECT_EQ(255u, f.callback.camera.strName.size());
    EXPECT_EQ(4, f.callback.camera.nMediaID);
    f.callback.Clear();
    EXPECT_EQ(CONFMSG_DROPPED, f.Feed(ToLocal(6710, Field("Name", name256))));
    EXPECT_TRUE(f.callback.calls.empty());

    EXPECT_EQ(CONFMSG_INCOMPLETE,
              f.Feed(ToLocal(6709, "<ParamItem>" + Field("Name", "A") + "</ParamItem><ParamItem>" +
                                       Field("Name", name256) + "</ParamItem><ParamItem>" + Field("Name", "C") +
                                       "</ParamItem>")));
    EXPECT_EQ(std::vector<std::string>{"OnCameraParamRep(1, 2, [A C])"}, f.callback.calls);

    f.callback.Clear();
    EXPECT_EQ(CONFMSG_INCOMPLETE,
              f.Feed(ToLocal(6719, Field("PlayDevice", device256) + Field("PlayDevice", device257) +
                                       Field("CapDevice", "mic \xE4\xB8\xAD") + "<CapDevice />")));
    EXPECT_EQ(std::vector<std::string>{"OnAudioParamRep(1, 2, 1 play, 1 capture)"}, f.callback.calls);
    EXPECT_EQ(std::wstring(256, L'd'), f.callback.remoteAudio.lsPlayDevice.front());
    EXPECT_EQ(std::wstring(L"mic \u4E2D"), f.callback.remoteAudio.lsCapDevice.front());

    // A camera needs a name of fewer than 256 characters; its inputs at most 256.
    f.callback.Clear();
    EXPECT_EQ(CONFMSG_INCOMPLETE,
              f.Feed(ToLocal(6720, "<paramitem>" + Field("CapDevice", name255) + "<VideoInputList>" +
                                       Field("Input", device256) + Field("Input", device257) + Field("Input", "") +
                                       "</VideoInputList>" + Field("Width", "640") + "</paramitem>"
                                       "<paramitem>" + Field("CapDevice", name256) + "</paramitem>"
                                       "<paramitem>" + Field("Width", "320") + "</paramitem>")));
    ASSERT_EQ(std::vector<std::string>{"OnVideoParamRep(1, 2, 1 cameras)"}, f.callback.calls);
    const RemoteVideoParamItem& item = f.callback.remoteVideo.lsVideoParam.front();
    EXPECT_EQ(255u, item.szCapDevice.size());
    EXPECT_EQ((std::list<std::wstring>{std::wstring(256, L'd'), L""}), item.lsInput);
    EXPECT_EQ(640, item.param.nWidth);
}

TEST_F(UserDataTest, VotesKeepItemsWithOptionsAndTextsThatFit) {
    const std::string longText(1024, 'x');
    ReaderFixture f;
    f.Feed(ToLocal(6739, Field("ID", "300") + Field("Creator", "1") + Field("Name", "Lunch") +
                             Field("Desc", longText) + Field("Dura", "5") + Field("Remem", "2") +
                             "<Item><Type val=\"1\" /><Cont val=\"Where?\" /><Opt><Text val=\"Here\" />"
                             "<Count val=\"9\" /></Opt><Opt /><Opt><Text val=\"There\" /></Opt></Item>"
                             "<Item><Type val=\"1\" /><Cont val=\"No options\" /><Opt><Count val=\"1\" /></Opt></Item>"
                             "<Item><Cont val=\"No type\" /><Opt><Text val=\"a\" /></Opt></Item>"
                             "<Item><Type val=\"2\" /><Cont val=\"" + longText + "\" /><Opt><Text val=\"a\" /></Opt>"
                             "</Item><Item><Type val=\"2\" /><Cont val=\"\" /><Opt><Text val=\"\" /></Opt></Item>"));
    ASSERT_EQ(std::vector<std::string>{"OnStartVote(1, 300, 2 items)"}, f.callback.calls);
    const CVoteInfo& vote = f.callback.vote;
    EXPECT_EQ(1u, vote.dwCreateUserID);
    EXPECT_EQ("Lunch", vote.strName);
    EXPECT_EQ("", vote.strDesc);
    EXPECT_EQ(5, vote.nDurationMinute);
    EXPECT_TRUE(vote.bRememName);
    const VoteItem& first = vote.lsVoteItem.front();
    EXPECT_EQ("Where?", first.strContent);
    ASSERT_EQ(2u, first.lsOption.size());
    EXPECT_EQ("Here", first.lsOption.front().strText);
    EXPECT_EQ(0, first.lsOption.front().nVotedCount);
    EXPECT_EQ("There", first.lsOption.back().strText);
    EXPECT_EQ("", vote.lsVoteItem.back().strContent);

    f.Feed(ToLocal(6742, Field("ID", "300") + Field("UserCount", "10") + Field("Voted", "6") + Field("Giveup", "1") +
                             "<Item><Type val=\"1\" /><Cont val=\"Where?\" /><Opt><Text val=\"Here\" />"
                             "<Count val=\"4\" /></Opt><Opt><Text val=\"There\" /></Opt></Item>"));
    EXPECT_EQ("OnBrdVoteResult(1, 300, 1 items)", f.callback.calls.back());
    EXPECT_EQ(10u, f.callback.vote.GetAllUserCount());
    EXPECT_EQ(6u, f.callback.vote.GetVotedUserCount());
    EXPECT_EQ(1u, f.callback.vote.GetGiveupUserCount());
    EXPECT_EQ(4, f.callback.vote.lsVoteItem.front().lsOption.front().nVotedCount);
    EXPECT_EQ(0, f.callback.vote.lsVoteItem.front().lsOption.back().nVotedCount);
}

class UserDataRoundTripTest : public UserDataTest, protected zmtest::WriterReadBack {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ASSERT_TRUE(Start());
    }
};

TEST_F(UserDataRoundTripTest, ParametersReadBackAsWritten) {
    VideoParam video;
    video.nEncoderID = 2;
    video.nEncoderMode = 1;
    video.nFrameRate = 15;
    video.nVBRQuality = 70;
    video.nBitrate = 512000;
    video.nKeyFrameInterval = 4;
    video.nCapDevIndex = 1;
    video.nWidth = 1280;
    video.nHeigth = 720;
    video.nVideoInput = 2;
    video.nVideoStandand = 3;
    video.bAutoAdjust = 1;
    video.bShowUserName = 1;
    video.bDefCamera = 1;
    video.videoModel = 5;
    ASSERT_EQ(S_OK, writer.WriteSetVideoParam(1, kLocalUser, video, false));
    EXPECT_EQ(CONFMSG_OK, FeedSent());
    EXPECT_EQ("OnSetVideoParam(1, 2, 0)", f.callback.calls.back());
    const VideoParam& v = f.callback.videoParam;
    EXPECT_EQ(std::make_tuple(2, 1, 15, 70, 512000, 4, 1, 1280, 720, 2, 3),
              std::make_tuple(v.nEncoderID, v.nEncoderMode, v.nFrameRate, v.nVBRQuality, v.nBitrate,
                              v.nKeyFrameInterval, v.nCapDevIndex, v.nWidth, v.nHeigth, v.nVideoInput,
                              v.nVideoStandand));
    EXPECT_EQ(std::make_tuple(1, 0, 0, 0, 1, 1, 5),
              std::make_tuple(int(v.bAutoAdjust), int(v.bDenoise), int(v.bVSlip), int(v.bShowSysTime),
                              int(v.bShowUserName), int(v.bDefCamera), v.videoModel));

    RemoteAudioParam audio;
    audio.lsPlayDevice = {L"Speaker \u00e9", L"Headset"};
    audio.lsCapDevice = {L"Mic"};
    audio.param.nCapDevIndex = 1;
    audio.param.nCapVolume = 60;
    audio.param.bCapVolumeAutoAdjust = 1;
    audio.param.nAEC = 1;
    audio.param.bAudioEngine = 0;
    ASSERT_EQ(S_OK, writer.WriteAudioParamRep(kLocalUser, 1, audio));
    EXPECT_EQ(CONFMSG_OK, FeedSent());
    const RemoteAudioParam& ra = f.callback.remoteAudio;
    EXPECT_EQ(audio.lsPlayDevice, ra.lsPlayDevice);
    EXPECT_EQ(audio.lsCapDevice, ra.lsCapDevice);
    EXPECT_EQ(1, ra.param.nCapDevIndex);
    EXPECT_EQ(60, ra.param.nCapVolume);
    EXPECT_EQ(1, ra.param.bCapVolumeAutoAdjust);
    EXPECT_EQ(1, ra.param.nAEC);
    EXPECT_EQ(0, ra.param.bAudioEngine);

    RemoteVideoParam remote;
    remote.nMaxVideoWidth = 1920;
    remote.nMaxVideoHeight = 1080;
    remote.nMaxQuality = 90;
    remote.nMaxBitrate = 2000;
    remote.nMaxFrameRate = 30;
    remote.nIndexCur = 0;
    remote.bEnableQos = 0;
    RemoteVideoParamItem cam;
    cam.szCapDevice = L"Front camera";
    cam.lsInput = {L"Composite", L"S-Video"};
    cam.param = video;
    remote.lsVideoParam = {cam, cam};
    ASSERT_EQ(S_OK, writer.WriteVideoParamRep(kLocalUser, 1, remote));
    EXPECT_EQ(CONFMSG_OK, FeedSent());
    const RemoteVideoParam& rv = f.callback.remoteVideo;
    EXPECT_EQ(std::make_tuple(1920, 1080, 90, 2000, 30, 0, 0),
              std::make_tuple(rv.nMaxVideoWidth, rv.nMaxVideoHeight, rv.nMaxQuality, rv.nMaxBitrate,
                              rv.nMaxFrameRate, rv.nIndexCur, int(rv.bEnableQos)));
    ASSERT_EQ(2u, rv.lsVideoParam.size());
    EXPECT_EQ(L"Front camera", rv.lsVideoParam.back().szCapDevice);
    EXPECT_EQ(cam.lsInput, rv.lsVideoParam.back().lsInput);
    EXPECT_EQ(720, rv.lsVideoParam.back().param.nHeigth);

    RemoteCameraParam camera;
    camera.strName = L"PTZ \u4E2D";
    camera.nMediaID = 3;
    camera.param.nDevIndex = 1;
    camera.param.nCameraType = 2;
    camera.param.nControlPort = 3;
    camera.param.nBaudRate = 9600;
    camera.param.nAddrCode = 5;
    ASSERT_EQ(S_OK, writer.WriteCameraParamRep(kLocalUser, 1, {camera, camera}));
    EXPECT_EQ(CONFMSG_OK, FeedSent());
    ASSERT_EQ(2u, f.callback.cameras.size());
    const RemoteCameraParam& rc = f.callback.cameras.front();
    EXPECT_EQ(camera.strName, rc.strName);
    EXPECT_EQ(std::make_tuple(3, 1, 2, 3, 9600, 5),
              std::make_tuple(rc.nMediaID, rc.param.nDevIndex, rc.param.nCameraType, rc.param.nControlPort,
                              rc.param.nBaudRate, rc.param.nAddrCode));
}

TEST_F(UserDataRoundTripTest, VotesAndPollingReadBackAsWritten) {
    CVoteInfo vote;
    vote.dwVoteID = 0x12340001;
    vote.dwCreateUserID = 1;
    vote.strName = "Dinner \xE6\x99\x9A\xE9\xA4\x90";
    vote.strDesc = "Pick one";
    vote.nDurationMinute = 10;
    vote.bRememName = true;
    VoteItem item;
    item.nType = 1;
    item.strContent = "Where?";
    VoteOption here;
    here.strText = "Here";
    here.nVotedCount = 3;
    VoteOption there;
    there.strText = "There";
    item.lsOption = {here, there};
    vote.lsVoteItem = {item};
    vote.dwAllUserCount = 5;
    vote.dwVotedUserCount = 3;
    // Addressed to a list of users: the room server hands each its copy with its own address.
    ASSERT_EQ(S_OK, writer.WriteBrdVoteResult(1, {kLocalUser}, vote));
    std::string text = TakeSentText();
    ASSERT_FALSE(text.empty());
    const size_t list = text.find("<DstUserList>");
    const size_t end = text.find("</DstUserList>");
    ASSERT_NE(std::string::npos, list);
    text.replace(list, end + 14 - list, "<DstUserID val=\"2\" />");
    EXPECT_EQ(CONFMSG_OK, f.Feed(text));
    ASSERT_EQ("OnBrdVoteResult(1, 305397761, 1 items)", f.callback.calls.back());
    const CVoteInfo& got = f.callback.vote;
    EXPECT_EQ(vote.strName, got.strName);
    EXPECT_EQ(vote.strDesc, got.strDesc);
    EXPECT_EQ(10, got.nDurationMinute);
    EXPECT_EQ(5u, got.GetAllUserCount());
    EXPECT_EQ(3u, got.GetVotedUserCount());
    EXPECT_EQ(3, got.lsVoteItem.front().lsOption.front().nVotedCount);
    EXPECT_EQ("There", got.lsVoteItem.front().lsOption.back().strText);

    VoteItemResult answer;
    answer.nItem = 0;
    answer.lsSel = {1};
    ASSERT_EQ(S_OK, writer.WriteVoteResult(kLocalUser, 1, 305397761, false, {answer}));
    EXPECT_EQ(CONFMSG_OK, FeedSent());
    EXPECT_EQ("OnVoteResult(2, 305397761, 0, [0:1,])", f.callback.calls.back());

    VideoPollingParam polling;
    polling.bPollingID = 2;
    polling.bStatus = 1;
    polling.bScreen = 1;
    polling.bWindow = 3;
    polling.nType = 1;
    polling.dwInterval = 30;
    polling.lsUserID = {7, 8};
    ASSERT_EQ(S_OK, writer.TellVideoPolling(1, kLocalUser, {polling, polling}));
    std::string sent = TakeSentText();
    ASSERT_FALSE(sent.empty());
    // The answer to a polling request travels as the set-polling reply.
    sent.replace(sent.find("6756"), 4, "6757");
    EXPECT_EQ(CONFMSG_OK, f.Feed(sent));
    EXPECT_EQ("OnSetVideoPollingRep([2:1:1:3:30:1:7,8, 2:1:1:3:30:1:7,8,])", f.callback.calls.back());
}

}  // namespace
