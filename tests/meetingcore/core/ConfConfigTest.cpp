#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "CoreTestLog.h"
#include "meetingcore/core/ConfConfig.h"
#include "tests/support/TestSupport.h"

#ifndef ZM_CORE_TEST_DATA
#error "ZM_CORE_TEST_DATA names the folder of the test data"
#endif

namespace {

const char* const kOneServerConfig = "<root><DefaultServerList><Server>meet.example</Server></DefaultServerList></root>";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A client configuration over a documents folder, a data folder and a config.xml of the test's own.
class ConfConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        docsPath = docs.str() + "/";
    }
    void TearDown() override {
        config.reset();
        if (m_oldDocuments.empty())
            ::unsetenv("ZM_DOCUMENTS_DIR");
        else
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    }

    // A configuration started as the data container starts it: paths, config.xml, the store.
    std::unique_ptr<CConfConfig> Start(const std::string& configXml = kOneServerConfig,
                                       const char* folder = nullptr) {
        const auto configPath = data.WriteFile("config.xml", configXml);
        auto c = std::make_unique<CConfConfig>();
        c->SetConfigInfo(configPath.c_str(), folder != nullptr ? folder : data.str().c_str());
        EXPECT_EQ(1, c->LoadClientConfig());
        EXPECT_EQ(1, c->LoadUserConfig());
        return c;
    }
    std::string StorePath() const { return (data.path() / "configData.xml").string(); }
    std::string Store() const { return zmtest::ReadFile(StorePath()); }
    // Writes a store holding these sections.
    void WriteStore(const std::string& sections) const {
        data.WriteFile("configData.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root>" + sections + "</Root>\n");
    }

    zmtest::TempDir docs;
    zmtest::TempDir data;
    std::string docsPath;
    coretest::CapturedDesktopLog log;
    std::unique_ptr<CConfConfig> config;

private:
    std::string m_oldDocuments;
};

// One expected value of the defaults table.
struct Expect {
    const char* field;
    std::variant<int64_t, std::string> actual;
    std::variant<int64_t, std::string> expected;
};

}  // namespace

TEST_F(ConfConfigTest, EveryRecordStartsWithItsDefault) {
    CConfConfig c;
    ClientConfig cc;
    LoginParam lp;
    SysParam sp;
    NetworkParam np;
    AVParam av;
    AudioParam ap;
    VideoParam v0, v5;
    CameraParam c0, c5;
    FileParam fp;
    RecordParam rp;
    CaptionParam cp;
    LocalRecordParam lr;
    MediaShareParam ms;
    MsgNotifyParam mn;
    VideoOSDParam osd;
    DocShareParam ds;
    HotKeyDef hk;
    tagOEMInfo oem;
    tagUserLastConfigInfo last;
    UpdateParam up;
    PreSelectConfig pre;
    DavEduzoParam dav;
    int32_t watermark = 0;
    c.ReadClientConfig(cc);
    c.ReadLoginParam(lp);
    c.ReadSysParam(sp);
    c.ReadNetParam(np);
    c.ReadAVParam(av);
    c.ReadAudioParam(ap);
    c.ReadVideoParam(v0, 0);
    c.ReadVideoParam(v5, 5);
    c.ReadCameraParam(c0, 0);
    c.ReadCameraParam(c5, 5);
    c.ReadFileParam(fp);
    c.ReadRecordParam(rp);
    c.ReadCaptionParam(cp);
    c.ReadLocalRecordParam(lr);
    c.ReadMediaShareParam(ms);
    c.ReadMsgNotifyParam(mn);
    c.ReadOSDParam(osd);
    c.ReadDocShareParam(ds);
    c.ReadHotKeyDefParam(hk);
    c.ReadOEMInfoParam(oem);
    c.ReadUserLastConfigInfo(last);
    c.ReadUpdateParam(up);
    c.ReadPreSelectConfig(&pre);
    c.ReadDavEduzoParam(&dav);
    c.ReadWaterMarkParam(watermark);
    const std::string& m = docsPath;
    using S = std::string;

    const Expect table[] = {
        {"strClientVersion", cc.strClientVersion, S("0.0.0.0")}, {"strGroupName", cc.strGroupName, S("Quorvel")},
        {"strProductName", cc.strProductName, S("ZMDesktop")}, {"strProductID", cc.strProductID, S("ZMM003")},
        {"wFrontSrvAppID", cc.wFrontSrvAppID, 20}, {"wEntranceSrvAppID", cc.wEntranceSrvAppID, 0},
        {"wRoomAppID", cc.wRoomAppID, 11}, {"Series", cc.Series, 1}, {"ClientType", cc.ClientType, 1},
        {"TerminalType", cc.TerminalType, 3}, {"nDownloadBitrate", cc.ClientCapa.nDownloadBitrate, 128000},
        {"nClientMode", cc.ClientCapa.nClientMode, 1}, {"bCameraVerticalMode", cc.bCameraVerticalMode, 0},
        {"bUseVirtualChannel", cc.bUseVirtualChannel, 0}, {"bSupportScreenDevice", cc.bSupportScreenDevice, 0},
        {"bShowUserListTree", cc.bShowUserListTree, 0}, {"bOverlayNameOnLocal", cc.bOverlayNameOnLocal, 1},
        {"bOverlayNameOnRemote", cc.bOverlayNameOnRemote, 0}, {"nInitWndMode", cc.nInitWndMode, 1},
        {"nInitWndVideoRelayID", cc.nInitWndVideoRelayID, 0}, {"nInitWndDataActive", cc.nInitWndDataActive, 1},
        {"nMaxVideoSplitCount", cc.nMaxVideoSplitCount, 16}, {"bDataFullMode", cc.bDataFullMode, 1},
        {"edition", cc.edition, 1}, {"strAdConfigLink", cc.strAdConfigLink, S()},
        {"lsDefServer", int64_t(cc.lsDefServer.size()), 0}, {"mapAppCustomParam", int64_t(cc.mapAppCustomParam.size()), 0},
        {"strDeviceID", cc.strDeviceID, S()},
        {"config.bEnableWB", cc.config.bEnableWB, 1}, {"config.bEnableWEB", cc.config.bEnableWEB, 1},
        {"config.bEnableApp", cc.config.bEnableApp, 1}, {"config.bEnableMedia", cc.config.bEnableMedia, 1},
        {"config.bEnableChat", cc.config.bEnableChat, 1}, {"config.bEnableFile", cc.config.bEnableFile, 1},
        {"config.bEnableVote", cc.config.bEnableVote, 1}, {"config.bEnableAudio", cc.config.bEnableAudio, 1},
        {"config.bEnableVideo", cc.config.bEnableVideo, 1}, {"config.bEnableMultiVideo", cc.config.bEnableMultiVideo, 1},
        {"config.bEnableDualDisp", cc.config.bEnableDualDisp, 1}, {"config.bEnableAVMix", cc.config.bEnableAVMix, 1},
        {"config.bWndMode", cc.config.bWndMode, 0}, {"config.dwAudioBrdCount", cc.config.dwAudioBrdCount, 300},
        {"config.dwVideoBrdCount", cc.config.dwVideoBrdCount, 300},
        {"config.dwVideoRcvCountChair", cc.config.dwVideoRcvCountChair, 300},
        {"config.dwVideoRcvCountAttender", cc.config.dwVideoRcvCountAttender, 300},
        {"config.dwVideoWidth", cc.config.dwVideoWidth, 1280}, {"config.dwVideoHeight", cc.config.dwVideoHeight, 720},
        {"config.dwVideoBitrate", cc.config.dwVideoBitrate, 512}, {"config.dwVideoFrameRate", cc.config.dwVideoFrameRate, 15},
        {"config.dwMediaBitrate", cc.config.dwMediaBitrate, 256},
        {"bPreSelect", pre.bPreSelect, 0}, {"strPreferServer", pre.strPreferServer, S()},
        {"wLanguage", sp.wLanguage, 1}, {"bNotifyP2PSoftware", sp.bNotifyP2PSoftware, 1},
        {"strUpgradeSilentVersion", sp.strUpgradeSilentVersion, S()}, {"bAutoRun", sp.bAutoRun, 0}, {"bShowDept", sp.bShowDept, 0},
        {"bSetServerPort", np.bSetServerPort, 0}, {"dwServerPort", np.dwServerPort, 1089}, {"bUserProxy", np.bUserProxy, 0},
        {"Proxy.nType", np.Proxy.nType, 0x4003}, {"Proxy.szHost", S(np.Proxy.szHost), S()}, {"Proxy.nPort", np.Proxy.nPort, 1080},
        {"Proxy.szUser", S(np.Proxy.szUser), S()}, {"Proxy.szPassword", S(np.Proxy.szPassword), S()},
        {"strProxyAddr", np.strProxyAddr, S()}, {"bEnableQos", np.bEnableQos, 0}, {"bPreferLoginIP", np.bPreferLoginIP, 1},
        {"bReuseUdpPort", np.bReuseUdpPort, 1}, {"dwMTU", np.dwMTU, 1024},
        {"wVideoPollTime", av.wVideoPollTime, 15}, {"nVideoDispMode", av.nVideoDispMode, 2},
        {"bOpenScreenDevice", av.bOpenScreenDevice, 0}, {"bVNCShareStopVideoBrd", av.bVNCShareStopVideoBrd, 1},
        {"bMediaShareStopVideoBrd", av.bMediaShareStopVideoBrd, 1}, {"nLastAudioCapDevCount", av.nLastAudioCapDevCount, 0},
        {"nLastAudioPlayDevCount", av.nLastAudioPlayDevCount, 0}, {"strPhotoPath", av.strPhotoPath, m + "Photo"},
        {"strTestSoundAudioPath", av.strTestSoundAudioPath, m + "Sound\\LoopyMusic.wav"},
        {"strDownloadFilePath", fp.strDownloadFilePath, m + "RecvFiles"}, {"strFileFixedFolder", fp.strFileFixedFolder, S()},
        {"nRecordType", rp.nRecordType, 2}, {"nRecordQuality", rp.nRecordQuality, 2}, {"nRecordProfile", rp.nRecordProfile, 2},
        {"nRecordRect", rp.nRecordRect, 1}, {"nRecordLeft", rp.nRecordLeft, 0}, {"nRecordTop", rp.nRecordTop, 0},
        {"nRecordWidth", rp.nRecordWidth, 0}, {"nRecordHeight", rp.nRecordHeight, 0}, {"bClipUponWnd", rp.bClipUponWnd, 0},
        {"bRecordAudio", rp.bRecordAudio, 1}, {"bRecordVideo", rp.bRecordVideo, 1}, {"bRecordChat", rp.bRecordChat, 1},
        {"bRecordWB", rp.bRecordWB, 1}, {"bRecordWE", rp.bRecordWE, 1}, {"bRecordVNC", rp.bRecordVNC, 1},
        {"dwMaxFileSize", rp.dwMaxFileSize, 500}, {"RecordParam.strRecordPath", rp.strRecordPath, m + "Record"},
        {"strContent", cp.strContent, S()}, {"dwColor", cp.dwColor, 0xFF00}, {"nSize", cp.nSize, 2},
        {"nShowType", cp.nShowType, 88888},
        {"bEnableLocalRecord", lr.bEnableLocalRecord, 0}, {"lr.bRecordAudio", lr.bRecordAudio, 1},
        {"lr.bRecordVideo", lr.bRecordVideo, 1}, {"lr.strRecordPath", lr.strRecordPath, m + "LocalRecord"},
        {"dwSaveDays", lr.dwSaveDays, 7}, {"lr.dwMaxFileSize", lr.dwMaxFileSize, 500},
        {"nAudioEncoderID", ms.nAudioEncoderID, 7}, {"nAudioFEC", ms.nAudioFEC, 1}, {"nVideoEncoderID", ms.nVideoEncoderID, 3},
        {"ms.nVideoFrameRate", ms.nVideoFrameRate, 15}, {"ms.nVideoBitrate", ms.nVideoBitrate, 128000},
        {"bShareAudio", ms.bShareAudio, 1}, {"bShareVideo", ms.bShareVideo, 1}, {"bUserRawVideSize", ms.bUserRawVideSize, 1},
        {"ms.bAutoAdjust", ms.bAutoAdjust, 1}, {"bShowPlayList", ms.bShowPlayList, 1}, {"lsPlayList", int64_t(ms.lsPlayList.size()), 0},
        {"nQualityBias", dav.nQualityBias, 0}, {"bShareSound", dav.bShareSound, 0}, {"bUseDriver", dav.bUseDriver, 0},
        {"bMsgFlashWindow", mn.bMsgFlashWindow, 1}, {"bMsgAudioNotify", mn.bMsgAudioNotify, 0},
        {"bMsgPopupWindow", mn.bMsgPopupWindow, 0}, {"bMsgHotShow", mn.bMsgHotShow, 1},
        {"strMsgNotifyAudioPath", mn.strMsgNotifyAudioPath, m + "Sound\\notify.wav"}, {"bKnockWndNotify", mn.bKnockWndNotify, 1},
        {"bKnockAudioNotify", mn.bKnockAudioNotify, 1}, {"strKnockNotifyAudioPath", mn.strKnockNotifyAudioPath, m + "Sound\\knocking.wav"},
        {"bShowUserTips", mn.bShowUserTips, 0}, {"bSaveChatMsg", mn.bSaveChatMsg, 0},
        {"strChatmsgSavePath", mn.strChatmsgSavePath, m + "Chat"}, {"bAllowVoicePrompts", mn.bAllowVoicePrompts, 1},
        {"DateTime.nPos", osd.DateTime.nPos, 3}, {"DateTime.nSize", osd.DateTime.nSize, 2},
        {"DateTime.dwColor", osd.DateTime.dwColor, 0xFF8000}, {"UserName.nPos", osd.UserName.nPos, 1},
        {"UserName.nSize", osd.UserName.nSize, 2}, {"UserName.dwColor", osd.UserName.dwColor, 0xFF8000},
        {"nOutType", ds.nOutType, 2}, {"bSaveNotify", ds.bSaveNotify, 1}, {"bSaveInServer", ds.bSaveInServer, 0},
        {"bEnableHotKey", hk.bEnableHotKey, 0}, {"dwKeyMicMute", hk.dwKeyMicMute, 0}, {"dwKeySoundMute", hk.dwKeySoundMute, 0},
        {"dwKeyFullWnd", hk.dwKeyFullWnd, 0}, {"dwKeyCycleVideoLayout", hk.dwKeyCycleVideoLayout, 0},
        {"dwKeyIncVolume", hk.dwKeyIncVolume, 0}, {"dwKeyDecVolume", hk.dwKeyDecVolume, 0}, {"dwKeySpeak", hk.dwKeySpeak, 0},
        {"dwKeyDataControl", hk.dwKeyDataControl, 0}, {"dwKeyRecord", hk.dwKeyRecord, 0}, {"dwKeyQuit", hk.dwKeyQuit, 0},
        {"sProductName", oem.sProductName, S()}, {"sAboutInfo", oem.sAboutInfo, S()}, {"watermark", watermark, 1},
        {"dwUserID", last.dwUserID, 0}, {"dwRoomID", last.dwRoomID, 0}, {"strLastTime", last.strLastTime, S()},
        {"dwTimer", up.dwTimer, 604800}, {"dwLastUpdate", up.dwLastUpdate, 0},
        {"bSetServerAddr", lp.bSetServerAddr, 0}, {"bLoginWithUnRegister", lp.bLoginWithUnRegister, 0},
        {"bSaveUserPassword", lp.bSaveUserPassword, 1}, {"nUserLoginType", lp.nUserLoginType, 1},
        {"dwLoginRoomID", lp.dwLoginRoomID, 0}, {"bAutoLogin", lp.bAutoLogin, 0}, {"bRunFromCmdLine", lp.bRunFromCmdLine, 0},
        {"dwMeetingModel", lp.dwMeetingModel, 0}, {"bExitNormalOnMeetingRoom", lp.bExitNormalOnMeetingRoom, 1},
        {"bMainSpeakerWhenException", lp.bMainSpeakerWhenException, 0}, {"strLastLoginRoomName", lp.strLastLoginRoomName, S()},
        {"lsServerAddr", int64_t(lp.lsServerAddr.size()), 0}, {"strUserPassword", lp.strUserPassword, S()},
        {"audio.nCapDevIndex", ap.nCapDevIndex, 0}, {"audio.nPlayDevIndex", ap.nPlayDevIndex, 0}, {"nCapInput", ap.nCapInput, 0},
        {"nCapVolume", ap.nCapVolume, 100}, {"nPlayVolume", ap.nPlayVolume, 100},
        {"bCapVolumeAutoAdjust", ap.bCapVolumeAutoAdjust, 1}, {"audio.nEncoderID", ap.nEncoderID, 6}, {"nAEC", ap.nAEC, 0},
        {"nANS", ap.nANS, 1}, {"nFEC", ap.nFEC, 1}, {"nAGC", ap.nAGC, 1}, {"nVAD", ap.nVAD, 0},
        {"audio.bAutoAdjust", ap.bAutoAdjust, 1}, {"bAudioEngine", ap.bAudioEngine, 1},
        {"video0.nCapDevIndex", v0.nCapDevIndex, 0}, {"video5.nCapDevIndex", v5.nCapDevIndex, 5},
        {"nVideoInput", v5.nVideoInput, 0}, {"video.nEncoderID", v5.nEncoderID, 3}, {"nEncoderMode", v5.nEncoderMode, 2},
        {"nFrameRate", v5.nFrameRate, 10}, {"nVBRQuality", v5.nVBRQuality, 70}, {"nBitrate", v5.nBitrate, 128000},
        {"nKeyFrameInterval", v5.nKeyFrameInterval, 20}, {"nWidth", v5.nWidth, 320}, {"nHeigth", v5.nHeigth, 240},
        {"nVideoStandand", v5.nVideoStandand, 1}, {"video.bAutoAdjust", v5.bAutoAdjust, 0}, {"bDenoise", v5.bDenoise, 0},
        {"bShowSysTime", v5.bShowSysTime, 0}, {"bShowUserName", v5.bShowUserName, 0}, {"bVSlip", v5.bVSlip, 0},
        {"nVideoCsp", v5.nVideoCsp, 8}, {"videoModel", v5.videoModel, 3},
        {"cam0.nDevIndex", c0.nDevIndex, 0}, {"cam5.nDevIndex", c5.nDevIndex, 5}, {"nCameraType", c5.nCameraType, 0},
        {"nControlPort", c5.nControlPort, 0}, {"nBaudRate", c5.nBaudRate, 9600}, {"nAddrCode", c5.nAddrCode, 1},
    };
    for (const Expect& e : table) EXPECT_EQ(e.expected, e.actual) << e.field;
    EXPECT_EQ(0, c.IsHardwareClient());
}

TEST_F(ConfConfigTest, FirstStartWritesAnEmptyStoreAndSaveConfigEveryDefaultSection) {
    config = Start();
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Root />\n", Store());
    ASSERT_EQ(1, config->SaveConfig());
    const std::string golden = zmtest::ReadFile(std::string(ZM_CORE_TEST_DATA) + "/configData.first.xml");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Replace(golden, "@DOCS@", docsPath), Store());
}

// Every record changed away from its default, saved, and read by a new configuration: saving
// that one into another folder writes the same file, so every key reads back into its field.
TEST_F(ConfConfigTest, EverySavedSettingReadsBack) {
    config = Start();
    ASSERT_EQ(1, config->SaveConfig());  // the sections in their order, as in the other folder
    LoginParam lp;
    config->ReadLoginParam(lp);
    lp.lsServerAddr = {"s1", "s2"};
    lp.lsUserName = {"u\xC3\xA9"};
    lp.lsNickName = {"n1", "n2", "n3"};
    lp.strLastNickName = "nick";
    lp.strLastServerAddr = "last.example";
    lp.strLastUserName = "user";
    lp.nUserLoginType = 3;
    lp.dwLoginRoomID = 4000000000u;
    lp.bLoginWithUnRegister = lp.bAutoLogin = lp.bSetServerAddr = 1;
    lp.strUserPassword = "pw";
    lp.dwMeetingModel = 2;
    lp.bExitNormalOnMeetingRoom = 0;
    lp.bMainSpeakerWhenException = 1;
    lp.strLastLoginRoomName = "room <1> & co";
    config->WriteLoginParam(lp);
    config->WriteSysParam(SysParam{7, 0, "5.1", 1, 1});
    NetworkParam np;
    np.bSetServerPort = 1;
    np.dwServerPort = 8443;
    np.bUserProxy = 1;
    np.Proxy.nType = 0x4001;
    np.Proxy.nPort = 3128;
    std::strcpy(np.Proxy.szUser, "proxyuser");
    std::strcpy(np.Proxy.szPassword, "proxypw");
    np.strProxyAddr = "proxy.example";
    np.bEnableQos = 1;
    np.bPreferLoginIP = np.bReuseUdpPort = 0;
    np.dwMTU = 1400;
    config->WriteNetParam(np);
    AVParam av;
    config->ReadAVParam(av);
    av.strPhotoPath = "/photos";
    av.wVideoPollTime = 30;
    av.nVideoDispMode = 1;
    av.bOpenScreenDevice = 1;
    av.bVNCShareStopVideoBrd = av.bMediaShareStopVideoBrd = 0;
    av.nLastAudioCapDevCount = 2;
    av.nLastAudioPlayDevCount = 3;
    config->WriteAVParam(av);
    AudioParam ap;
    config->ReadAudioParam(ap);
    ap = AudioParam{1, 2, 3, 40, 50, 0, 9, 1, 0, 0, 0, 1, ap.bAutoAdjust, ap.bAudioEngine, "mic", "speaker"};
    config->WriteAudioParam(ap);
    for (uint8_t i = 0; i < 6; ++i) {
        VideoParam vp;
        config->ReadVideoParam(vp, i);
        vp.nEncoderID = 10 + i;
        vp.nEncoderMode = 1;
        vp.nFrameRate = 25;
        vp.nVBRQuality = 50;
        vp.nBitrate = 256000;
        vp.nKeyFrameInterval = 40;
        vp.nWidth = 640;
        vp.nHeigth = 480;
        vp.nVideoInput = 1;
        vp.nVideoStandand = 2;
        vp.bDenoise = vp.bVSlip = vp.bShowSysTime = vp.bShowUserName = 1;
        config->WriteVideoParam(vp, i);
        config->WriteCameraParam(CameraParam{i, 2, 3, 19200, 7}, i);
    }
    config->WriteFileParam(FileParam{"/downloads", "/fixed"});
    RecordParam rp{3, 1, 1, 0, 10, 20, 30, 40, 1, 0, 0, 0, 0, 0, 0, 900, "/rec"};
    config->WriteRecordParam(rp);
    config->WriteCaptionParam(CaptionParam{"hello", 0xFFFFFFFFu, 3, 1});
    config->WriteLocalRecordParam(LocalRecordParam{1, 0, 0, "/local", 30, 2000});
    MediaShareParam ms{1, 0, 2, 25, 256000, 0, 0, 0, 0, 0, {"a.mp4", "b.mp4"}};
    config->WriteMediaShareParam(ms);
    MsgNotifyParam mn;
    config->ReadMsgNotifyParam(mn);
    mn = MsgNotifyParam{0, 1, 1, 0, docsPath + "Sound\\ding.wav", 0, 0, "C:\\sounds\\knock.wav", 1, 1, "/chat", 0};
    config->WriteMsgNotifyParam(mn);
    config->WriteOSDParam(VideoOSDParam{{1, 1, 0x10}, {2, 2, 0x20}});
    config->WriteDocShareParam(DocShareParam{1, 0, 1});
    config->WriteHotKeyDefParam(HotKeyDef{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    config->WriteWaterMarkParam(5);
    tagOEMInfo oem;
    oem.sProductName = "Brand";
    oem.sAboutInfo = "About";
    oem.sErrUserPwd = "err";
    config->WriteOEMInfoParam(oem);
    config->WriteUserLastConfigInfo(tagUserLastConfigInfo{77, 88, "2024-01-02"});
    ASSERT_EQ(1, config->SaveConfig());
    const std::string first = Store();
    config.reset();

    zmtest::TempDir other;
    auto again = std::make_unique<CConfConfig>();
    again->SetConfigInfo((data.path() / "config.xml").c_str(), data.str().c_str());
    ASSERT_EQ(1, again->LoadUserConfig());
    LoginParam back;
    again->ReadLoginParam(back);
    EXPECT_EQ("pw", back.strUserPassword);
    NetworkParam netBack;
    again->ReadNetParam(netBack);
    EXPECT_STREQ("proxypw", netBack.Proxy.szPassword);
    again->SetConfigInfo((data.path() / "config.xml").c_str(), other.str().c_str());
    // Pointed at the other folder, the loaded configuration writes everything there.
    ASSERT_EQ(1, again->LoadUserConfig());  // an empty store: nothing read, the records stay
    ASSERT_EQ(1, again->SaveConfig());
    EXPECT_EQ(first, zmtest::ReadFile(other.path() / "configData.xml"));
}

TEST_F(ConfConfigTest, ConfigXmlFillsTheClientConfig) {
    config = Start(
        "<?xml version=\"1.0\"?><root>"
        "<GroupName>Group</GroupName><ProductName>Product</ProductName><Version>5.2.1</Version>"
        "<ProductSeries>4</ProductSeries><ProductID>P01</ProductID><ClientType>2</ClientType>"
        "<TerminalType>2</TerminalType><ClientMode>3</ClientMode><DownloadBitrate>64000</DownloadBitrate>"
        "<FrontSrvAppID>65556</FrontSrvAppID><EntranceSrvAppID>31</EntranceSrvAppID><RoomAppID>12</RoomAppID>"
        "<SupportScreenDevice>2</SupportScreenDevice><CameraVerticalMode>1</CameraVerticalMode>"
        "<OverlayNameOnLocalVideo>0</OverlayNameOnLocalVideo><OverlayNameOnRemoteVideo>5</OverlayNameOnRemoteVideo>"
        "<ShowUserListTree>1</ShowUserListTree><InitWndMode>2</InitWndMode><InitWndVideoRelayID>9</InitWndVideoRelayID>"
        "<InitWndDataActive>0</InitWndDataActive><MaxVideoSplitCount>25</MaxVideoSplitCount>"
        "<MaxFrameRate>30</MaxFrameRate><MaxVideoWidth>1920</MaxVideoWidth><MaxVideoHeight>1080</MaxVideoHeight>"
        "<MaxVideoBitrate>2048</MaxVideoBitrate><MaxMediaBitrate>4294967295</MaxMediaBitrate>"
        "<SupportDualMode>0</SupportDualMode><SupportMultiVideoChannel>256</SupportMultiVideoChannel>"
        "<EnableAudio>0</EnableAudio><EnableVideo>3</EnableVideo><EnableWB>0</EnableWB><EnableWEB></EnableWEB>"
        "<EnableVNC>0</EnableVNC><EnableMedia>0</EnableMedia><EnableChat>x</EnableChat><EnableFile>0</EnableFile>"
        "<EnableVote>0</EnableVote><ClientEdition>7</ClientEdition><AdConfig>http://ad.example/&amp;x</AdConfig>"
        "<DefaultServerList><Server>b.example</Server><Server/><Server>a.example</Server><Server>b.example</Server>"
        "</DefaultServerList>"
        "<AppCustomParam><Param Name=\"UserDataDirName\" Value=\"\"/><Param Name=\"k\" Value=\"first\"/>"
        "<Param Name=\"k\" Value=\"second\"/><Param Name=\"noValue\"/><Param Value=\"noName\"/></AppCustomParam>"
        "</root>");
    ClientConfig c;
    config->ReadClientConfig(c);
    using S = std::string;
    const Expect table[] = {
        {"strGroupName", c.strGroupName, S("Group")}, {"strProductName", c.strProductName, S("Product")},
        {"strClientVersion", c.strClientVersion, S("5.2.1")}, {"Series", c.Series, 4}, {"strProductID", c.strProductID, S("P01")},
        {"ClientType", c.ClientType, 2}, {"TerminalType", c.TerminalType, 2}, {"nClientMode", c.ClientCapa.nClientMode, 3},
        {"nDownloadBitrate", c.ClientCapa.nDownloadBitrate, 64000}, {"wFrontSrvAppID (low 16 bits)", c.wFrontSrvAppID, 20},
        {"wEntranceSrvAppID", c.wEntranceSrvAppID, 31}, {"wRoomAppID", c.wRoomAppID, 12},
        {"bSupportScreenDevice", c.bSupportScreenDevice, 1}, {"bCameraVerticalMode", c.bCameraVerticalMode, 1},
        {"bOverlayNameOnLocal", c.bOverlayNameOnLocal, 0}, {"bOverlayNameOnRemote", c.bOverlayNameOnRemote, 1},
        {"bShowUserListTree", c.bShowUserListTree, 1}, {"nInitWndMode", c.nInitWndMode, 2},
        {"nInitWndVideoRelayID", c.nInitWndVideoRelayID, 9}, {"nInitWndDataActive", c.nInitWndDataActive, 0},
        {"nMaxVideoSplitCount", c.nMaxVideoSplitCount, 25}, {"dwVideoFrameRate", c.config.dwVideoFrameRate, 30},
        {"dwVideoWidth", c.config.dwVideoWidth, 1920}, {"dwVideoHeight", c.config.dwVideoHeight, 1080},
        {"dwVideoBitrate", c.config.dwVideoBitrate, 2048}, {"dwMediaBitrate", c.config.dwMediaBitrate, 4294967295},
        {"bEnableDualDisp", c.config.bEnableDualDisp, 0}, {"bEnableMultiVideo (low byte)", c.config.bEnableMultiVideo, 0},
        {"bEnableAudio", c.config.bEnableAudio, 0}, {"bEnableVideo", c.config.bEnableVideo, 3},
        {"bEnableWB", c.config.bEnableWB, 0}, {"bEnableWEB (no text: kept)", c.config.bEnableWEB, 1},
        {"bEnableApp", c.config.bEnableApp, 0}, {"bEnableMedia", c.config.bEnableMedia, 0},
        {"bEnableChat (no number)", c.config.bEnableChat, 0}, {"bEnableFile", c.config.bEnableFile, 0},
        {"bEnableVote", c.config.bEnableVote, 0}, {"bEnableAVMix (no element)", c.config.bEnableAVMix, 1},
        {"edition", c.edition, 7}, {"strAdConfigLink", c.strAdConfigLink, S("http://ad.example/&x")},
    };
    for (const Expect& e : table) EXPECT_EQ(e.expected, e.actual) << e.field;
    EXPECT_EQ((std::list<std::string>{"b.example", "a.example", "b.example"}), c.lsDefServer);
    EXPECT_EQ((std::map<std::string, std::string>{{"UserDataDirName", ""}, {"k", "first"}}), c.mapAppCustomParam);
    EXPECT_EQ(1, config->IsHardwareClient());
    std::string value = "stale";
    EXPECT_EQ(1, config->ReadAppCustomParam("k", value));
    EXPECT_EQ("first", value);
    EXPECT_EQ(0, config->ReadAppCustomParam("noValue", value));
    EXPECT_EQ("", value);
    EXPECT_EQ(0, config->ReadAppCustomParam(nullptr, value));
    LoginParam lp;
    config->ReadLoginParam(lp);
    EXPECT_EQ(0, lp.bSetServerAddr) << "default servers are given";
}

TEST_F(ConfConfigTest, WithoutDefaultServersTheUserHasToNameOne) {
    for (const char* xml : {"<root/>", "<root><DefaultServerList/></root>",
                            "<root><DefaultServerList><Server/><Server></Server></DefaultServerList></root>"}) {
        config = Start(xml);
        LoginParam lp;
        config->ReadLoginParam(lp);
        EXPECT_EQ(1, lp.bSetServerAddr) << xml;
        ClientConfig c;
        config->ReadClientConfig(c);
        EXPECT_TRUE(c.lsDefServer.empty());
    }
    // A stored 0 does not undo it either: after the Login section it is set again.
    WriteStore("<Login><SetServerAddr>0</SetServerAddr></Login>");
    config = Start("<root/>");
    LoginParam lp;
    config->ReadLoginParam(lp);
    EXPECT_EQ(1, lp.bSetServerAddr);
}

TEST_F(ConfConfigTest, TheFirstCustomParameterOfANameWinsUntilAFullReload) {
    config = Start("<root><DefaultServerList><Server>s</Server></DefaultServerList>"
                   "<AppCustomParam><Param Name=\"k\" Value=\"one\"/></AppCustomParam></root>");
    data.WriteFile("config.xml", "<root><AppCustomParam><Param Name=\"k\" Value=\"two\"/>"
                                 "<Param Name=\"new\" Value=\"n\"/></AppCustomParam></root>");
    ASSERT_EQ(1, config->ResetClientRoomConfig());
    std::string value;
    config->ReadAppCustomParam("k", value);
    EXPECT_EQ("one", value);
    config->ReadAppCustomParam("new", value);
    EXPECT_EQ("n", value);
    ASSERT_EQ(1, config->ReLoadUserConfig());
    config->ReadAppCustomParam("k", value);
    EXPECT_EQ("two", value);
}

TEST_F(ConfConfigTest, ABrokenConfigXmlFailsWithTheParserLineAndKeepsTheDefaults) {
    std::string deep = "<root>";  // nested far deeper than the stack allows a recursive parse
    for (int i = 0; i < 1000000; ++i)
        deep += "<a>";
    struct Case {
        const char* content;  // null: no file
        const char* line;
    } cases[] = {
        {"<root><Version>9.9</Version><GroupName>cut", "config.xml ErrorId:"},
        {"", "config.xml ErrorId:"},
        {nullptr, "config.xml ErrorId:"},
        {deep.c_str(), "config.xml ErrorId:"},
        {"<root><Version>9.9</Version></root>\n<\xF0", "config.xml ErrorId:"},
        {"<Root><Version>9.9</Version></Root>", "LoadClientConfig Not Found room element!"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(data.path() / "config.xml");
        if (c.content != nullptr) data.WriteFile("config.xml", c.content);
        CConfConfig cfg;
        cfg.SetConfigInfo((data.path() / "config.xml").c_str(), data.str().c_str());
        log.lines.clear();
        EXPECT_EQ(0, cfg.LoadClientConfig()) << (c.content ? c.content : "no file");
        EXPECT_TRUE(log.Has(c.line)) << log.All();
        ClientConfig client;
        cfg.ReadClientConfig(client);
        EXPECT_EQ("0.0.0.0", client.strClientVersion);
        EXPECT_EQ("Quorvel", client.strGroupName);
    }
    // The whole line, as the parser reports a malformed file.
    data.WriteFile("config.xml", "<root>\n  <Version>1</Versio>\n</root>");
    CConfConfig cfg;
    cfg.SetConfigInfo((data.path() / "config.xml").c_str(), data.str().c_str());
    log.lines.clear();
    EXPECT_EQ(0, cfg.LoadClientConfig());
    EXPECT_TRUE(log.Has("config.xml ErrorId:8 ErrorCol:14 ErrorRow:3.\nErrorDesc:Error reading end tag.\n")) << log.All();
    // An empty path fails at once, also for a reload.
    CConfConfig empty;
    EXPECT_EQ(0, empty.LoadClientConfig());
    EXPECT_EQ(0, empty.ReLoadUserConfig());
    EXPECT_EQ(0, empty.ResetClientRoomConfig());
}

TEST_F(ConfConfigTest, LoginListsAreWrittenWholeAndReadBackWithoutDuplicates) {
    config = Start();
    LoginParam lp;
    config->ReadLoginParam(lp);
    lp.lsServerAddr = {"a", "b", "c", "d", "e", "f"};
    config->WriteLoginParam(lp);
    lp.lsServerAddr = {"x", "y", "x"};
    lp.lsUserName = {"", "u1", "u1", "u2"};
    config->WriteLoginParam(lp);
    const std::string store = Store();
    EXPECT_NE(std::string::npos, store.find("<ServerAddr2>x</ServerAddr2>"));
    for (int i = 3; i <= 9; ++i)
        EXPECT_NE(std::string::npos, store.find("<ServerAddr" + std::to_string(i) + " />")) << i;

    config = Start();
    config->ReadLoginParam(lp);
    EXPECT_EQ((std::list<std::string>{"x", "y"}), lp.lsServerAddr);
    EXPECT_EQ((std::list<std::string>{"u1", "u2"}), lp.lsUserName);
    // Only the first ten entries are kept.
    for (int i = 0; i < 12; ++i) lp.lsNickName.push_back("n" + std::to_string(i));
    config->WriteLoginParam(lp);
    config = Start();
    config->ReadLoginParam(lp);
    EXPECT_EQ(10u, lp.lsNickName.size());
    EXPECT_EQ("n9", lp.lsNickName.back());
}

TEST_F(ConfConfigTest, ThePlayListReadsAtMostAHundredItemsAndStopsAtAGap) {
    std::string items;
    for (int i = 0; i < 150; ++i)
        items += "<PlayItem" + std::to_string(i) + ">f" + std::to_string(i) + "</PlayItem" + std::to_string(i) + ">";
    struct Case {
        std::string section;
        size_t count;
    } cases[] = {
        {"<PlayListCount>150</PlayListCount>" + items, 100},
        {"<PlayListCount>-1</PlayListCount>" + items, 100},
        {"<PlayListCount>150</PlayListCount>" + Replace(items, "<PlayItem7>f7</PlayItem7>", ""), 7},
        {"<PlayListCount>3</PlayListCount>" + items, 3},
        {items, 0},  // no count: no list
    };
    for (const Case& c : cases) {
        WriteStore("<MediaShare>" + c.section + "</MediaShare>");
        config = Start();
        MediaShareParam ms;
        config->ReadMediaShareParam(ms);
        EXPECT_EQ(c.count, ms.lsPlayList.size()) << c.section.substr(0, 40);
        if (!ms.lsPlayList.empty()) {
            EXPECT_EQ("f0", ms.lsPlayList.front());
        }
    }
    // Writing keeps at most a hundred and leaves higher items of a longer list in the file.
    MediaShareParam ms;
    config->ReadMediaShareParam(ms);
    ms.lsPlayList = {"only"};
    config->WriteMediaShareParam(ms);
    EXPECT_NE(std::string::npos, Store().find("<PlayListCount>1</PlayListCount>"));
    EXPECT_NE(std::string::npos, Store().find("<PlayItem0>only</PlayItem0>"));
    EXPECT_NE(std::string::npos, Store().find("<PlayItem149>f149</PlayItem149>"));
    for (int i = 0; i < 120; ++i) ms.lsPlayList.push_back("m" + std::to_string(i));
    config->WriteMediaShareParam(ms);
    EXPECT_NE(std::string::npos, Store().find("<PlayListCount>100</PlayListCount>"));
    EXPECT_NE(std::string::npos, Store().find("<PlayItem99>m98</PlayItem99>"));
}

TEST_F(ConfConfigTest, SoundPathsAreStoredByFileNameAndFoundInTheSoundFolder) {
    config = Start();
    MsgNotifyParam mn;
    config->ReadMsgNotifyParam(mn);
    mn.strMsgNotifyAudioPath = "C:\\Program Files\\Sounds\\chime.wav";
    config->WriteMsgNotifyParam(mn);
    EXPECT_NE(std::string::npos, Store().find("<MsgAudioPath>chime.wav</MsgAudioPath>"));

    struct Case {
        const char* storedKnock;
        std::string knock;
    } cases[] = {
        {"bell.wav", docsPath + "Sound\\bell.wav"},
        {"D:\\media\\bell.wav", "D:\\media\\bell.wav"},
    };
    for (const Case& c : cases) {
        WriteStore(std::string("<MsgNotify><MsgAudioPath>chime.wav</MsgAudioPath><KnockAudioPath>") + c.storedKnock +
                   "</KnockAudioPath></MsgNotify>");
        config = Start();
        config->ReadMsgNotifyParam(mn);
        EXPECT_EQ(docsPath + "Sound\\chime.wav", mn.strMsgNotifyAudioPath);
        EXPECT_EQ(c.knock, mn.strKnockNotifyAudioPath);
    }
}

TEST_F(ConfConfigTest, TheFixedFileFolderIsReadOnlyWhileNoneIsSet) {
    struct Case {
        const char* section;
        std::string fixed;
    } cases[] = {
        {"<File><DownloadPath>/dl</DownloadPath><FileFixedFolder>/fixed</FileFixedFolder></File>", "/fixed"},
        {"<File><DownloadPath>/dl</DownloadPath></File>", "D:\\"},
    };
    for (const Case& c : cases) {
        WriteStore(c.section);
        config = Start();
        FileParam fp;
        config->ReadFileParam(fp);
        EXPECT_EQ("/dl", fp.strDownloadFilePath);
        EXPECT_EQ(c.fixed, fp.strFileFixedFolder);
        // Once set, a reload keeps it whatever the store says.
        WriteStore("<File><FileFixedFolder>/other</FileFixedFolder></File>");
        ASSERT_EQ(1, config->LoadUserConfig());
        config->ReadFileParam(fp);
        EXPECT_EQ(c.fixed, fp.strFileFixedFolder);
    }
}

TEST_F(ConfConfigTest, VideoAndCameraSlots) {
    config = Start("<root><MaxVideoWidth>640</MaxVideoWidth><MaxVideoHeight>360</MaxVideoHeight>"
                   "<SupportMultiVideoChannel>0</SupportMultiVideoChannel></root>");
    VideoParam vp;
    config->ReadVideoParam(vp, 5);
    vp.nWidth = 1280;
    vp.nHeigth = 200;
    vp.nFrameRate = 24;
    EXPECT_EQ(0, config->WriteVideoParam(vp, 6));
    ASSERT_EQ(1, config->WriteVideoParam(vp, 5));
    VideoParam out;
    ASSERT_EQ(1, config->ReadVideoParam(out, 9));
    EXPECT_EQ(5, out.nCapDevIndex);
    EXPECT_EQ(24, out.nFrameRate);
    EXPECT_EQ(640, out.nWidth) << "cut to the client's width";
    EXPECT_EQ(200, out.nHeigth);
    EXPECT_NE(std::string::npos, Store().find("<VideoWidth>1280</VideoWidth>")) << "the slot keeps its own size";
    vp.nWidth = -1;  // compared unsigned: taken as larger
    config->WriteVideoParam(vp, 5);
    config->ReadVideoParam(out, 5);
    EXPECT_EQ(640, out.nWidth);

    CameraParam cam{0, 4, 5, 38400, 9};
    EXPECT_EQ(0, config->WriteCameraParam(cam, 6));
    EXPECT_EQ(0, config->ReadCameraParam(cam, 6));
    ASSERT_EQ(1, config->WriteCameraParam(cam, 3));
    CameraParam slot0, slot3;
    config->ReadCameraParam(slot0, 0);
    config->ReadCameraParam(slot3, 3);
    EXPECT_EQ(38400, slot0.nBaudRate) << "one camera only: slot 0";
    EXPECT_EQ(9600, slot3.nBaudRate);

    ClientConfig c;
    config->ReadClientConfig(c);
    c.config.bEnableMultiVideo = 1;
    config->WriteClientConfig(c);
    ASSERT_EQ(1, config->WriteCameraParam(cam, 3));
    config->ReadCameraParam(slot3, 3);
    EXPECT_EQ(38400, slot3.nBaudRate);
}

TEST_F(ConfConfigTest, AutoAdjustAndAudioEngineAreWrittenButNeverReadBack) {
    WriteStore("<Audio><AutoAdjust>0</AutoAdjust><AudioEngine>0</AudioEngine><AEC>1</AEC></Audio>"
               "<Video2><AutoAdjust>1</AutoAdjust><Denoise>1</Denoise></Video2>");
    config = Start();
    AudioParam ap;
    config->ReadAudioParam(ap);
    EXPECT_EQ(1, ap.bAutoAdjust);
    EXPECT_EQ(1, ap.bAudioEngine);
    EXPECT_EQ(1, ap.nAEC);
    VideoParam vp;
    config->ReadVideoParam(vp, 2);
    EXPECT_EQ(0, vp.bAutoAdjust);
    EXPECT_EQ(1, vp.bDenoise);
}

TEST_F(ConfConfigTest, SomeSectionsAreReadAgainFromTheStoreBeforeTheyAreHandedOut) {
    config = Start();
    UpdateParam up;
    config->ReadUpdateParam(up);
    EXPECT_EQ(0u, up.dwLastUpdate);
    // Another writer of the same store (the update check) puts the last update in.
    CXmlPersist other;
    ASSERT_EQ(1, other.Init(StorePath().c_str()));
    ASSERT_EQ(1, other.CreateKey("UpdateCfg"));
    WriteIntValue(other, "LastUpdate", 1700000000);
    other.Release();
    ASSERT_EQ(1, config->LoadUserConfig());
    config->ReadUpdateParam(up);
    EXPECT_EQ(1700000000u, up.dwLastUpdate);

    DavEduzoParam dav{3, 1, 1};
    ASSERT_EQ(1, config->WriteDavEduzoParam(dav));
    EXPECT_NE(std::string::npos, Store().find("<QualityBias>3</QualityBias>"));
    DavEduzoParam back;
    ASSERT_EQ(1, config->ReadDavEduzoParam(&back));
    EXPECT_EQ(3, back.nQualityBias);
    EXPECT_EQ(0, config->ReadDavEduzoParam(nullptr));
    EXPECT_EQ(0, config->ReadPreSelectConfig(nullptr));
    // SaveConfig leaves the section alone.
    ASSERT_EQ(1, config->SaveConfig());
    EXPECT_NE(std::string::npos, Store().find("<QualityBias>3</QualityBias>"));
}

TEST_F(ConfConfigTest, PasswordsStayOutOfTheStoreAndTheLoginOneIsKeptOnlyWhenAsked) {
    config = Start();
    LoginParam lp;
    config->ReadLoginParam(lp);
    lp.strUserPassword = "user-secret";
    lp.bSaveUserPassword = 1;
    config->WriteLoginParam(lp);
    NetworkParam np;
    config->ReadNetParam(np);
    const std::string longUser = std::string(62, 'u') + "\xC3\xA9";  // the character ends at byte 64
    std::memcpy(np.Proxy.szUser, longUser.data(), 63);
    std::strcpy(np.Proxy.szPassword, "proxy-secret");
    config->WriteNetParam(np);
    ASSERT_EQ(1, config->SaveConfig());
    const std::string store = Store();
    EXPECT_EQ(std::string::npos, store.find("secret")) << store;
    EXPECT_NE(std::string::npos, store.find("<UserPwd />"));
    EXPECT_NE(std::string::npos, store.find("<ProxyUserPassword />"));

    config = Start();
    config->ReadLoginParam(lp);
    EXPECT_EQ("user-secret", lp.strUserPassword);
    config->ReadNetParam(np);
    EXPECT_STREQ("proxy-secret", np.Proxy.szPassword);
    EXPECT_EQ(std::string(62, 'u'), std::string(np.Proxy.szUser)) << "cut before a split character";

    lp.bSaveUserPassword = 0;
    config->WriteLoginParam(lp);
    config = Start();
    config->ReadLoginParam(lp);
    EXPECT_EQ("", lp.strUserPassword);
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(data.path() / "configData.secrets").find("user-secret"));
    EXPECT_FALSE(log.Has("secret")) << log.All();
}

TEST_F(ConfConfigTest, AdjustByRoomConfigNarrowsTheClientAndRaisesMediaShareToItsFloor) {
    struct Case {
        const char* name;
        RoomConfig room;
        RoomConfig client;     // expected client ceiling afterwards
        int32_t shareFrameRate;
        int32_t shareBitrate;
        int32_t initWndMode;
    };
    RoomConfig base;  // a room reply's defaults: 16 broadcasts, 720x576, 1000 kbit/s, 30 frames
    auto room = [&](auto change) { RoomConfig r = base; change(r); return r; };
    ClientConfig fresh;
    auto client = [&](auto change) { RoomConfig c = fresh.config; change(c); return c; };
    const Case cases[] = {
        {"defaults", base,
         client([](RoomConfig& c) {
             c.bEnableMultiVideo = c.bEnableDualDisp = c.bEnableAVMix = 0;
             c.dwAudioBrdCount = c.dwVideoBrdCount = c.dwVideoRcvCountChair = c.dwVideoRcvCountAttender = 16;
             c.dwVideoWidth = 720;
             c.dwVideoHeight = 576;
             c.dwVideoBitrate = 1000;  // the room's, even when larger
         }),
         15, 512000, 1},
        {"two broadcasts, frame rate 5", room([](RoomConfig& r) {
             r.dwVideoBrdCount = 2;
             r.dwVideoFrameRate = 5;
             r.bEnableChat = 0;
             r.bWndMode = 3;
         }),
         client([](RoomConfig& c) {
             c.bEnableMultiVideo = c.bEnableDualDisp = c.bEnableAVMix = c.bEnableChat = 0;
             c.dwAudioBrdCount = c.dwVideoRcvCountChair = c.dwVideoRcvCountAttender = 16;
             c.dwVideoBrdCount = 2;
             c.dwVideoWidth = 720;
             c.dwVideoHeight = 576;
             c.dwVideoBitrate = 1000;
             c.dwVideoFrameRate = 5;
             c.bWndMode = 3;
         }),
         10, 384000, 3},
        {"SD room, frame rate 5", room([](RoomConfig& r) { r.dwVideoFrameRate = 5; }),
         client([](RoomConfig& c) {
             c.bEnableMultiVideo = c.bEnableDualDisp = c.bEnableAVMix = 0;
             c.dwAudioBrdCount = c.dwVideoBrdCount = c.dwVideoRcvCountChair = c.dwVideoRcvCountAttender = 16;
             c.dwVideoWidth = 720;
             c.dwVideoHeight = 576;
             c.dwVideoBitrate = 1000;
             c.dwVideoFrameRate = 5;
         }),
         15, 512000, 1},
        {"two broadcasts, frame rate 12: above the floor, the room's rate stays", room([](RoomConfig& r) {
             r.dwVideoBrdCount = 2;
             r.dwVideoFrameRate = 12;
         }),
         client([](RoomConfig& c) {
             c.bEnableMultiVideo = c.bEnableDualDisp = c.bEnableAVMix = 0;
             c.dwAudioBrdCount = c.dwVideoRcvCountChair = c.dwVideoRcvCountAttender = 16;
             c.dwVideoBrdCount = 2;
             c.dwVideoWidth = 720;
             c.dwVideoHeight = 576;
             c.dwVideoBitrate = 1000;
             c.dwVideoFrameRate = 12;
         }),
         12, 384000, 1},
        {"HD room, frame rate 5, media bit rate 100", room([](RoomConfig& r) {
             r.dwVideoWidth = 1920;
             r.dwVideoHeight = 1080;
             r.dwVideoFrameRate = 5;
             r.dwMediaBitrate = 100;
             r.dwVideoBitrate = 300;
             r.bEnableMultiVideo = r.bEnableAVMix = 1;
         }),
         client([](RoomConfig& c) {
             c.bEnableDualDisp = 0;
             c.dwAudioBrdCount = c.dwVideoBrdCount = c.dwVideoRcvCountChair = c.dwVideoRcvCountAttender = 16;
             c.dwVideoBitrate = 300;
             c.dwVideoFrameRate = 5;
             c.dwMediaBitrate = 100;
         }),
         20, 1024000, 1},
    };
    for (const Case& c : cases) {
        config = std::make_unique<CConfConfig>();
        ASSERT_EQ(1, config->AdjustByRoomConfig(c.room));
        ClientConfig cc;
        config->ReadClientConfig(cc);
        const RoomConfig& got = cc.config;
        const RoomConfig& want = c.client;
        EXPECT_EQ((std::vector<int>{want.bEnableWB, want.bEnableWEB, want.bEnableApp, want.bEnableMedia, want.bEnableChat,
                                    want.bEnableFile, want.bEnableVote, want.bEnableAudio, want.bEnableVideo,
                                    want.bEnableMultiVideo, want.bEnableDualDisp, want.bEnableAVMix, want.bWndMode}),
                  (std::vector<int>{got.bEnableWB, got.bEnableWEB, got.bEnableApp, got.bEnableMedia, got.bEnableChat,
                                    got.bEnableFile, got.bEnableVote, got.bEnableAudio, got.bEnableVideo,
                                    got.bEnableMultiVideo, got.bEnableDualDisp, got.bEnableAVMix, got.bWndMode}))
            << c.name;
        EXPECT_EQ((std::vector<uint32_t>{want.dwAudioBrdCount, want.dwVideoBrdCount, want.dwVideoRcvCountChair,
                                         want.dwVideoRcvCountAttender, want.dwVideoWidth, want.dwVideoHeight,
                                         want.dwVideoBitrate, want.dwVideoFrameRate, want.dwMediaBitrate}),
                  (std::vector<uint32_t>{got.dwAudioBrdCount, got.dwVideoBrdCount, got.dwVideoRcvCountChair,
                                         got.dwVideoRcvCountAttender, got.dwVideoWidth, got.dwVideoHeight,
                                         got.dwVideoBitrate, got.dwVideoFrameRate, got.dwMediaBitrate}))
            << c.name;
        MediaShareParam ms;
        config->ReadMediaShareParam(ms);
        EXPECT_EQ(c.shareFrameRate, ms.nVideoFrameRate) << c.name;
        EXPECT_EQ(c.shareBitrate, ms.nVideoBitrate) << c.name;
        EXPECT_EQ(c.initWndMode, cc.nInitWndMode) << c.name;
    }
    // Floors only raise: a media-share rate above the floor stays.
    config = std::make_unique<CConfConfig>();
    MediaShareParam ms;
    config->ReadMediaShareParam(ms);
    ms.nVideoFrameRate = 25;
    ms.nVideoBitrate = 2000000;
    config->WriteMediaShareParam(ms);
    config->AdjustByRoomConfig(base);
    config->ReadMediaShareParam(ms);
    EXPECT_EQ(25, ms.nVideoFrameRate);
    EXPECT_EQ(2000000, ms.nVideoBitrate);
}

// A room narrowed the ceiling; the next room starts again from the client's own limits.
TEST_F(ConfConfigTest, ResetClientRoomConfigUndoesThePreviousRoom) {
    config = Start("<root><MaxVideoWidth>1920</MaxVideoWidth><MaxVideoHeight>1080</MaxVideoHeight>"
                   "<DefaultServerList><Server>s</Server></DefaultServerList></root>");
    RoomConfig small;
    small.dwVideoBrdCount = 2;
    small.bEnableAVMix = 0;
    small.bWndMode = 2;
    config->AdjustByRoomConfig(small);
    ASSERT_EQ(1, config->ResetClientRoomConfig());
    RoomConfig large;
    large.dwVideoBrdCount = 25;
    large.bEnableAVMix = 1;
    large.dwVideoWidth = 1920;
    large.dwVideoHeight = 1080;
    config->AdjustByRoomConfig(large);
    ClientConfig cc;
    config->ReadClientConfig(cc);
    EXPECT_EQ(25u, cc.config.dwVideoBrdCount);
    EXPECT_EQ(1, cc.config.bEnableAVMix);
    EXPECT_EQ(1920u, cc.config.dwVideoWidth);
    EXPECT_EQ(1, cc.nInitWndMode);
    EXPECT_EQ(0, MeetingProductUtil::GetMeetingType(cc.config));
}

TEST_F(ConfConfigTest, ReLoadUserConfigGoesBackToDefaultsThenReadsBothFiles) {
    WriteStore("<System><Language>4</Language></System>");
    config = Start();
    config->SetDeviceID("device-1");
    SysParam sp;
    config->ReadSysParam(sp);
    EXPECT_EQ(4, sp.wLanguage);
    sp.bAutoRun = 1;
    sp.wLanguage = 5;
    config->WriteSysParam(sp);
    RecordParam rp;
    config->ReadRecordParam(rp);
    ClientConfig cc;
    config->ReadClientConfig(cc);
    cc.strGroupName = "changed in memory";
    config->WriteClientConfig(cc);
    WriteStore("<System><Language>6</Language></System>");
    ASSERT_EQ(1, config->ReLoadUserConfig());
    config->ReadSysParam(sp);
    EXPECT_EQ(6, sp.wLanguage);
    EXPECT_EQ(0, sp.bAutoRun);
    config->ReadClientConfig(cc);
    EXPECT_EQ("Quorvel", cc.strGroupName);
    EXPECT_EQ("device-1", cc.strDeviceID);
    EXPECT_EQ((std::list<std::string>{"meet.example"}), cc.lsDefServer);
}

TEST_F(ConfConfigTest, TheStoreLivesInTheUserDataFolderConfigXmlNames) {
    std::filesystem::create_directory(data.path() / "alice");
    config = Start("<root><AppCustomParam><Param Name=\"UserDataDirName\" Value=\"alice\"/></AppCustomParam></root>",
                   data.str().c_str());
    std::string folder, path;
    config->GetConfigDataFolder(folder);
    config->GetConfigDataFilePath(path);
    EXPECT_EQ(data.str() + "/alice/", folder);
    EXPECT_EQ(data.str() + "/alice/configData.xml", path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
}

TEST_F(ConfConfigTest, WithoutAWritableStoreTheSettingsStayInMemory) {
    // No data folder at all: nothing is written anywhere, not even at the file system root.
    config = Start(kOneServerConfig, "");
    std::string folder = "x";
    EXPECT_EQ(0, config->GetConfigDataFolder(folder));
    EXPECT_EQ("", folder);
    SysParam sp;
    sp.wLanguage = 9;
    EXPECT_EQ(1, config->WriteSysParam(sp));
    config->ReadSysParam(sp);
    EXPECT_EQ(9, sp.wLanguage);
    EXPECT_EQ(0, config->ReLoadUserConfig());

    // A data folder that cannot be made (a file stands in its place): the values stay in
    // memory, and the first write after the folder appears saves them all.
    const auto blocker = data.WriteFile("blocked", "file");
    config = Start(kOneServerConfig, blocker.c_str());
    sp.wLanguage = 8;
    config->WriteSysParam(sp);
    tagUserLastConfigInfo last{1, 2, "t"};
    config->WriteUserLastConfigInfo(last);
    config->ReadUserLastConfigInfo(last);
    EXPECT_EQ(2u, last.dwRoomID);
    std::filesystem::remove(blocker);
    std::filesystem::create_directory(blocker);
    config->WriteWaterMarkParam(3);
    const std::string store = zmtest::ReadFile(blocker / "configData.xml");
    EXPECT_NE(std::string::npos, store.find("<Language>8</Language>")) << store;
    EXPECT_NE(std::string::npos, store.find("<RoomID>2</RoomID>")) << store;
    EXPECT_NE(std::string::npos, store.find("<Timer>3</Timer>")) << store;
}

TEST_F(ConfConfigTest, OemInfoCompare) {
    config = Start();
    tagOEMInfo oem;
    oem.sHotLine = "110";
    config->WriteOEMInfoParam(oem);
    EXPECT_EQ(1, config->IsEqualOEMInfo(oem));
    for (std::string tagOEMInfo::*field : {&tagOEMInfo::sProductName, &tagOEMInfo::sHotLine, &tagOEMInfo::sAboutInfo}) {
        tagOEMInfo other = oem;
        other.*field += "x";
        EXPECT_EQ(0, config->IsEqualOEMInfo(other));
    }
}
