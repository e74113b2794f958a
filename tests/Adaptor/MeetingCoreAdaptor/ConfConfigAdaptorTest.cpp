// The configuration adaptor over a configuration object with its store in a folder of the
// test: each section written through the adaptor and read back through a second object over
// the same store, and the reads and writes whose results the screens rely on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfConfigAdaptor.h"
#include "meetingcore/core/ConfConfig.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/TestSupport.h"

namespace {

class ConfigAdaptor : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("ZM_DOCUMENTS_DIR");
        m_hadDocuments = old != nullptr;
        if (old != nullptr) m_oldDocuments = old;
        ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
        m_config = bundle.WriteFile("config.xml",
                                    "<root><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList>"
                                    "<AppCustomParam><Param Name=\"known\" Value=\"yes\"/></AppCustomParam></root>")
                       .string();
        Load(core);
        adaptor = ConfConfigAdaptor::initWithConfig(&core);
    }
    void TearDown() override {
        if (m_hadDocuments)
            ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
        else
            ::unsetenv("ZM_DOCUMENTS_DIR");
    }
    void Load(CConfConfig& config) {
        config.SetConfigInfo(m_config.c_str(), (data.str() + "/").c_str());
        config.LoadClientConfig();
        config.LoadUserConfig();
    }
    // A second configuration object over the same store, as at the next launch.
    std::shared_ptr<ConfConfigAdaptor> Reopened() {
        reopened = std::make_unique<CConfConfig>();
        Load(*reopened);
        return ConfConfigAdaptor::initWithConfig(reopened.get());
    }

    zmtest::TempDir docs;
    zmtest::TempDir bundle;
    zmtest::TempDir data;
    CConfConfig core;
    std::unique_ptr<CConfConfig> reopened;
    std::shared_ptr<ConfConfigAdaptor> adaptor;

private:
    bool m_hadDocuments = false;
    std::string m_oldDocuments;
    std::string m_config;
};

TEST_F(ConfigAdaptor, EverySectionSurvivesTheStore) {
    using A = ConfConfigAdaptor;
    const struct {
        const char* name;
        std::function<bool(A&)> write;
        std::function<void(A&)> check;
    } sections[] = {
        {"system",
         [](A& a) {
             SysParamObj p;
             p.wLanguage = 3;
             p.strUpgradeSilentVersion = "2.0.1";
             p.bAutoRun = true;
             p.bShowDept = true;
             return a.WriteSysParam(&p);
         },
         [](A& a) {
             SysParamObj p;
             EXPECT_TRUE(a.ReadSysParam(&p));
             EXPECT_EQ(3, p.wLanguage);
             EXPECT_EQ("2.0.1", p.strUpgradeSilentVersion);
             EXPECT_TRUE(p.bAutoRun);
             EXPECT_TRUE(p.bShowDept);
         }},
        {"audio-video options",
         [](A& a) {
             AVParamObj p;
             p.wVideoPollTime = 30;
             p.nVideoDispMode = 3;
             p.bOpenScreenDevice = true;
             p.nLastAudioCapDevCount = 2;
             p.strPhotoPath = "/photos";
             return a.WriteAVParam(&p);
         },
         [](A& a) {
             AVParamObj p;
             EXPECT_TRUE(a.ReadAVParam(&p));
             EXPECT_EQ(30, p.wVideoPollTime);
             EXPECT_EQ(3, p.nVideoDispMode);
             EXPECT_TRUE(p.bOpenScreenDevice);
             EXPECT_EQ(2, p.nLastAudioCapDevCount);
             EXPECT_EQ("/photos", p.strPhotoPath);
         }},
        {"files",
         [](A& a) {
             FileParamObj p;
             p.strDownloadFilePath = "/down";
             return a.WriteFileParam(&p);
         },
         [](A& a) {
             FileParamObj p;
             EXPECT_TRUE(a.ReadFileParam(&p));
             EXPECT_EQ("/down", p.strDownloadFilePath);
         }},
        {"server recording",
         [](A& a) {
             RecordParamObj p;
             p.nRecordType = 1;
             p.nRecordWidth = 800;
             p.bRecordVNC = true;
             p.dwMaxFileSize = 0x100000000ull + 700;
             p.strRecordPath = "/rec";
             return a.WriteRecordParam(&p);
         },
         [](A& a) {
             RecordParamObj p;
             EXPECT_TRUE(a.ReadRecordParam(&p));
             EXPECT_EQ(1, p.nRecordType);
             EXPECT_EQ(800, p.nRecordWidth);
             EXPECT_TRUE(p.bRecordVNC);
             EXPECT_FALSE(p.bRecordAudio);
             EXPECT_EQ(700u, p.dwMaxFileSize);
             EXPECT_EQ("/rec", p.strRecordPath);
         }},
        {"local recording",
         [](A& a) {
             LocalRecordParamObj p;
             p.bEnableLocalRecord = true;
             p.strRecordPath = "/local";
             p.dwSaveDays = 30;
             p.dwMaxFileSize = 100;
             return a.WriteLocalRecordParam(&p);
         },
         [](A& a) {
             LocalRecordParamObj p;
             EXPECT_TRUE(a.ReadLocalRecordParam(&p));
             EXPECT_TRUE(p.bEnableLocalRecord);
             EXPECT_EQ("/local", p.strRecordPath);
             EXPECT_EQ(30u, p.dwSaveDays);
             EXPECT_EQ(100u, p.dwMaxFileSize);
         }},
        {"media sharing",
         [](A& a) {
             MediaShareParamObj p;
             p.nVideoBitrate = 256000;
             p.bShareAudio = true;
             p.lsPlayList = {"/a.mp4", "/b.mp4"};
             return a.WriteMediaShareParam(&p);
         },
         [](A& a) {
             MediaShareParamObj p;
             EXPECT_TRUE(a.ReadMediaShareParam(&p));
             EXPECT_EQ(256000, p.nVideoBitrate);
             EXPECT_TRUE(p.bShareAudio);
             EXPECT_EQ((std::vector<std::string>{"/a.mp4", "/b.mp4"}), p.lsPlayList);
         }},
        {"message notification",
         [](A& a) {
             MsgNotifyParamObj p;
             p.bMsgPopupWindow = true;
             // The store keeps the message sound as its file name in the sound folder.
             p.strMsgNotifyAudioPath = "C:\\snd\\n.wav";
             p.strKnockNotifyAudioPath = "C:\\snd\\k.wav";
             p.strChatmsgSavePath = "/chat";
             return a.WriteMsgNotifyParam(&p);
         },
         [](A& a) {
             MsgNotifyParamObj p;
             EXPECT_TRUE(a.ReadMsgNotifyParam(&p));
             EXPECT_TRUE(p.bMsgPopupWindow);
             EXPECT_FALSE(p.bMsgFlashWindow);
             EXPECT_EQ("Sound\\n.wav", p.strMsgNotifyAudioPath.substr(p.strMsgNotifyAudioPath.size() - 11));
             EXPECT_EQ("C:\\snd\\k.wav", p.strKnockNotifyAudioPath);
             EXPECT_EQ("/chat", p.strChatmsgSavePath);
         }},
        {"on-screen display",
         [](A& a) {
             VideoOSDParamObj p;
             p.DateTime->nPos = 4;
             p.DateTime->dwColor = 0x00112233;
             p.UserName->nSize = 5;
             return a.WriteOSDParam(&p);
         },
         [](A& a) {
             VideoOSDParamObj p;
             EXPECT_TRUE(a.ReadOSDParam(&p));
             EXPECT_EQ(4, p.DateTime->nPos);
             EXPECT_EQ(0x00112233u, p.DateTime->dwColor);
             EXPECT_EQ(5, p.UserName->nSize);
         }},
        {"document sharing",
         [](A& a) {
             DocShareParamObj p;
             p.nOutType = 7;
             p.bSaveInServer = true;
             return a.WriteDocShareParam(&p);
         },
         [](A& a) {
             DocShareParamObj p;
             EXPECT_TRUE(a.ReadDocShareParam(&p));
             EXPECT_EQ(7, p.nOutType);
             EXPECT_FALSE(p.bSaveNotify);
             EXPECT_TRUE(p.bSaveInServer);
         }},
        {"hot keys",
         [](A& a) {
             HotKeyDefObj p;
             p.bEnableHotKey = true;
             p.dwKeyMicMute = 0x41;
             p.dwKeyQuit = 0x100000051ull;
             return a.WriteHotKeyDefParam(&p);
         },
         [](A& a) {
             HotKeyDefObj p;
             EXPECT_TRUE(a.ReadHotKeyDefParam(&p));
             EXPECT_TRUE(p.bEnableHotKey);
             EXPECT_EQ(0x41u, p.dwKeyMicMute);
             EXPECT_EQ(0x51u, p.dwKeyQuit);
         }},
        {"watermark", [](A& a) { return a.WriteWaterMarkParam(0x100000005ll); },
         [](A& a) {
             int64_t value = 0;
             EXPECT_TRUE(a.ReadWaterMarkParam(&value));
             EXPECT_EQ(5, value);
         }},
        {"camera of slot 0",
         [](A& a) {
             CameraParamObj p;
             p.nDevIndex = 1;
             p.nCameraType = 2;
             p.nControlPort = 3;
             p.nBaudRate = 9600;
             p.nAddrCode = 5;
             return a.WriteCameraParam(&p, 0);
         },
         [](A& a) {
             CameraParamObj p;
             EXPECT_TRUE(a.ReadCameraParam(&p, 0));
             EXPECT_EQ(1, p.nDevIndex);
             EXPECT_EQ(2, p.nCameraType);
             EXPECT_EQ(3, p.nControlPort);
             EXPECT_EQ(9600, p.nBaudRate);
             EXPECT_EQ(5, p.nAddrCode);
         }},
        {"login",
         [](A& a) {
             LoginParamObj p;
             p.strLastUserName = "carol";
             p.lsServerAddr = {"10.0.0.1"};
             return a.WriteLoginParam(&p);
         },
         [](A& a) {
             LoginParamObj p;
             EXPECT_TRUE(a.ReadLoginParam(&p));
             EXPECT_EQ("carol", p.strLastUserName.value_or(""));
             EXPECT_EQ((std::vector<std::string>{"10.0.0.1"}), p.lsServerAddr);
         }},
        {"caption",
         [](A& a) {
             CaptionParamObj p;
             p.strContent = "Welcome";
             p.nSize = 4;
             return a.WriteCaptionParam(&p);
         },
         [](A& a) {
             CaptionParamObj p;
             EXPECT_TRUE(a.ReadCaptionParam(&p));
             EXPECT_EQ("Welcome", p.strContent);
             EXPECT_EQ(4, p.nSize);
         }},
        {"OEM texts",
         [](A& a) {
             tagOEMInfoObj p;
             p.sProductName = "Meet";
             p.sAboutInfo = "About Meet";
             return a.WriteOEMInfoParam(&p);
         },
         [](A& a) {
             tagOEMInfoObj p;
             EXPECT_TRUE(a.ReadOEMInfoParam(&p));
             EXPECT_EQ("Meet", p.sProductName);
             EXPECT_EQ("About Meet", p.sAboutInfo);
         }},
    };
    for (const auto& s : sections) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.write(*adaptor));
        s.check(*Reopened());
    }
}

TEST_F(ConfigAdaptor, CustomParameterThatIsNotConfiguredAnswersFalseWithAnEmptyValue) {
    std::string value = "left over";
    EXPECT_FALSE(adaptor->ReadAppCustomParam("unknown", &value));
    EXPECT_EQ("", value);
    EXPECT_TRUE(adaptor->ReadAppCustomParam("known", &value));
    EXPECT_EQ("yes", value);
    EXPECT_FALSE(adaptor->ReadAppCustomParam("known", nullptr));
}

TEST_F(ConfigAdaptor, ReadsThatAppendKeepOrReplaceRecordTexts) {
    // The play list is appended to.
    MediaShareParam share;
    share.lsPlayList = {"/a.mp4"};
    core.WriteMediaShareParam(share);
    MediaShareParamObj shareObj;
    adaptor->ReadMediaShareParam(&shareObj);
    adaptor->ReadMediaShareParam(&shareObj);
    EXPECT_EQ((std::vector<std::string>{"/a.mp4", "/a.mp4"}), shareObj.lsPlayList);

    // An empty sound path empties the record's.
    MsgNotifyParam notify;
    notify.strMsgNotifyAudioPath.clear();
    core.WriteMsgNotifyParam(notify);
    MsgNotifyParamObj notifyObj;
    notifyObj.strMsgNotifyAudioPath = "/old.wav";
    adaptor->ReadMsgNotifyParam(&notifyObj);
    EXPECT_EQ("", notifyObj.strMsgNotifyAudioPath);

    // An empty product name keeps the record's.
    tagOEMInfo oem;
    oem.sCopyRight = "(c)";
    core.WriteOEMInfoParam(oem);
    tagOEMInfoObj oemObj;
    oemObj.sProductName = "Kept";
    adaptor->ReadOEMInfoParam(&oemObj);
    EXPECT_EQ("Kept", oemObj.sProductName);
    EXPECT_EQ("(c)", oemObj.sCopyRight);
}

TEST_F(ConfigAdaptor, OEMTextsCompareEqualOnlyOnceWrittenFromTheRecord) {
    tagOEMInfoObj record;
    record.sProductName = "Meet";
    record.sHotLine = "555";
    tagOEMInfo stored;
    ConfConfigAdaptor::octocpp_oemInfo(&record, &stored);
    stored.sSubSwitch = "not from the app";
    core.WriteOEMInfoParam(stored);

    EXPECT_FALSE(adaptor->IsEqualOEMInfo(&record));
    EXPECT_TRUE(adaptor->WriteOEMInfoParam(&record));
    EXPECT_TRUE(adaptor->IsEqualOEMInfo(&record));
    tagOEMInfo now;
    core.ReadOEMInfoParam(now);
    EXPECT_EQ("", now.sSubSwitch);
    EXPECT_FALSE(adaptor->IsEqualOEMInfo(nullptr));
}

TEST_F(ConfigAdaptor, NetworkWritesKeepWhatTheRecordDoesNotCarry) {
    NetworkParam stored;
    stored.bUserProxy = 1;
    stored.Proxy.nType = 0x4001;
    stored.Proxy.nPort = 8080;
    std::snprintf(stored.Proxy.szUser, sizeof stored.Proxy.szUser, "%s", "proxy-user");
    std::snprintf(stored.Proxy.szPassword, sizeof stored.Proxy.szPassword, "%s", "proxy-pass");
    stored.strProxyAddr = "proxy.example";
    core.WriteNetParam(stored);

    // The default parameters are the current ones.
    NetworkParamObj current;
    adaptor->GetDefaultNetParam(&current);
    ASSERT_NE(nullptr, current.Proxy);
    EXPECT_EQ(8080, current.Proxy->nPort);
    EXPECT_EQ("proxy.example", current.strProxyAddr);

    // A record without proxy changes the port and leaves the proxy's texts.
    NetworkParamObj record;
    ASSERT_TRUE(adaptor->ReadNetParam(&record));
    record.Proxy = nullptr;
    record.bSetServerPort = true;
    record.dwServerPort = 1090;
    EXPECT_TRUE(adaptor->WriteNetParam(&record));
    NetworkParam now;
    Reopened();
    reopened->ReadNetParam(now);
    EXPECT_EQ(1090u, now.dwServerPort);
    EXPECT_STREQ("proxy-user", now.Proxy.szUser);
    EXPECT_STREQ("proxy-pass", now.Proxy.szPassword);
    EXPECT_EQ("proxy.example", now.strProxyAddr);
}

TEST_F(ConfigAdaptor, MessageNotificationWriteKeepsTheVoicePromptSwitch) {
    MsgNotifyParam stored;
    stored.bAllowVoicePrompts = 0;
    core.WriteMsgNotifyParam(stored);
    MsgNotifyParamObj record;
    record.bMsgHotShow = true;
    EXPECT_TRUE(adaptor->WriteMsgNotifyParam(&record));
    MsgNotifyParam now;
    core.ReadMsgNotifyParam(now);
    EXPECT_EQ(1, now.bMsgHotShow);
    EXPECT_EQ(0, now.bAllowVoicePrompts);
}

TEST_F(ConfigAdaptor, MediaIdsOutsideTheSlotsAreRefusedExceptForTheVideoRead) {
    VideoParamObj last;
    adaptor->ReadVideoParam(&last, 5);
    last.nFrameRate = 7;
    ASSERT_TRUE(adaptor->WriteVideoParam(&last, 5));

    const struct {
        const char* name;
        std::function<bool()> call;
        bool result;
    } cases[] = {
        {"video write 6", [&] { VideoParamObj p; return adaptor->WriteVideoParam(&p, 6); }, false},
        {"video write -1", [&] { VideoParamObj p; return adaptor->WriteVideoParam(&p, -1); }, false},
        {"video write 261", [&] { VideoParamObj p; return adaptor->WriteVideoParam(&p, 261); }, false},
        {"camera read 6", [&] { CameraParamObj p; return adaptor->ReadCameraParam(&p, 6); }, false},
        {"camera write 6", [&] { CameraParamObj p; return adaptor->WriteCameraParam(&p, 6); }, false},
        {"video read 9 reads slot 5",
         [&] {
             VideoParamObj p;
             return adaptor->ReadVideoParam(&p, 9) && p.nFrameRate == 7;
         },
         true},
        {"video read -1", [&] { VideoParamObj p; return adaptor->ReadVideoParam(&p, -1); }, false},
    };
    for (const auto& k : cases) EXPECT_EQ(k.result, k.call()) << k.name;
    VideoParamObj slot0;
    adaptor->ReadVideoParam(&slot0, 0);
    EXPECT_NE(7, slot0.nFrameRate);
}

// The edition comes from the packaged configuration; a client configuration read, changed and
// written back must not put the standard edition in its place.
TEST_F(ConfigAdaptor, AClientConfigurationWrittenBackKeepsItsEdition) {
    const std::string path = bundle.WriteFile("edition2/config.xml",
                                              "<root><ClientEdition>2</ClientEdition><DefaultServerList>"
                                              "<Server>127.0.0.1</Server></DefaultServerList></root>")
                                 .string();
    CConfConfig edition2;
    edition2.SetConfigInfo(path.c_str(), (data.str() + "/").c_str());
    edition2.LoadClientConfig();
    const auto a = ConfConfigAdaptor::initWithConfig(&edition2);
    ClientConfigObj c;
    ASSERT_TRUE(a->ReadClientConfig(&c));
    ASSERT_EQ(2, c.edition);
    c.nMaxVideoSplitCount = 9;
    ASSERT_TRUE(a->WriteClientConfig(&c));
    ClientConfigObj back;
    ASSERT_TRUE(a->ReadClientConfig(&back));
    EXPECT_EQ(9, back.nMaxVideoSplitCount);
    EXPECT_EQ(2, back.edition);
}

TEST_F(ConfigAdaptor, MissingRecordsAndAMissingCoreAnswerFalse) {
    const auto none = ConfConfigAdaptor::initWithConfig(nullptr);
    for (ConfConfigAdaptor* a : {adaptor.get(), none.get()}) {
        const bool overCore = a == adaptor.get();
        SCOPED_TRACE(overCore ? "missing records" : "no configuration");
        EXPECT_FALSE(a->WriteSysParam(nullptr));
        EXPECT_FALSE(a->WriteNetParam(nullptr));
        EXPECT_FALSE(a->WriteLoginParam(nullptr));
        EXPECT_FALSE(a->WriteMediaShareParam(nullptr));
        EXPECT_FALSE(a->WriteOEMInfoParam(nullptr));
        EXPECT_FALSE(a->ReadNetParam(nullptr));
        EXPECT_FALSE(a->ReadLoginParam(nullptr));
        EXPECT_FALSE(a->ReadOSDParam(nullptr));
        EXPECT_FALSE(a->ReadWaterMarkParam(nullptr));
        EXPECT_FALSE(a->WriteClientConfig(nullptr));
        a->GetDefaultNetParam(nullptr);
        a->AdjustByRoomConfig(nullptr);
    }
    SysParamObj sys;
    EXPECT_FALSE(none->ReadSysParam(&sys));
    EXPECT_FALSE(none->WriteWaterMarkParam(1));
    std::map<uint64_t, std::string> found = {{1, "kept"}};
    EXPECT_TRUE(adaptor->SearchP2PSoftware(&found));
    EXPECT_EQ(1u, found.size());
    EXPECT_FALSE(none->SearchP2PSoftware(&found));
}

}  // namespace
