// The meeting main view model over a running meeting whose room messages the tests read back:
// the tool-bar commands with their rights, errors and sheets, the state requests the room
// receives, the bars' automatic hiding on the test clock, the sheet refreshes, the usage events'
// role suffixes, the device report and the leaving clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/ConfDataContainerAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/OnlineMgrAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasOnlineAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/PaasStatusUtilAdaptor.h"
#include "Adaptor/PaasOnlineAdaptor/UserOnlineAdaptor.h"
#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/Main/MainRights.h"
#include "Classes/MeetingInside/Main/MainViewModel.h"
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ClientConfigRecords.h"
#include "Classes/records/NetworkSettings.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/audio/AudioSession.h"
#include "platform/Console.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureAuthorization.h"
#include "tests/Adaptor/PaasOnlineAdaptor/PresenceDoubles.h"
#include "tests/Classes/MeetingInside/MeetingInsideService/InMeetingFixture.h"

namespace {

using inmeetingtest::MakeUser;
using inmeetingtest::UserSpec;
using zmplatform::rx::Unit;
using Sheet = MainViewModel::SheetDict;
using Item = MainViewModel::ItemDict;

std::string Tr(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

// What one execution of a command did.
template <class T>
struct Outcome {
    std::vector<T> values;
    std::optional<zmplatform::Error> error;
    bool completed = false;
};

// The device reports written to the console by their sender (on a background queue).
std::mutex g_reportsLock;
std::vector<std::string>& UploadedReports() {
    static std::vector<std::string> lines;
    return lines;
}
void CaptureReport(const char* line) {
    const std::string text(line);
    if (text.find("\"POST_CLIENT_DATA\"") == std::string::npos) return;
    std::lock_guard<std::mutex> g(g_reportsLock);
    UploadedReports().push_back(text);
}

class MainVM : public inmeetingtest::InMeeting {
protected:
    // Runs the main loop until `count` reports were sent (bounded), and takes them.
    std::vector<std::string> SentReports(size_t count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            loop.RunUntilIdle();
            {
                std::lock_guard<std::mutex> g(g_reportsLock);
                if (UploadedReports().size() >= count || std::chrono::steady_clock::now() > until)
                    return std::exchange(UploadedReports(), {});
            }
            std::this_thread::yield();
        }
    }

    void SetUp() override {
        inmeetingtest::InMeeting::SetUp();
        SetLocal(kLocal);
        SeatInCore(UserSpec(kLocal, 2));
        zmplatform::AudioSession::shared()->resetRecordPermission();
        zmplatform::AudioSession::shared()->setRecordPermissionAnswer(zmplatform::RecordPermission::Granted);
        MeetingHardwareManager::instance().setAccessToMicrophone(true);
        MainRights::setSource([this] { return rights; });
        MainViewModel::setEventSink([this](const std::string& e) { events.push_back(e); });
        room = MeetingRoomService::shareInstance();
        room->setProductType(0);
        room->layoutModel()->mainViewLayout.set(0);
        vm = ZMViewModel::create<MainViewModel>();
        vm->setUserDefaults(&defaults);
        untilEnd.add(vm->errors().signal().subscribe([this](const zmplatform::Error& e) { shown.push_back(e); }));
        local = UsersService::shareInstance().localUser();
        ASSERT_TRUE(local && local->userInfo());
        ASSERT_EQ(kLocal, local->userInfo()->dwUserID);
        loop.RunUntilIdle();
        Commands();
        events.clear();
        {
            std::lock_guard<std::mutex> g(g_reportsLock);
            UploadedReports().clear();
        }
        zmplatform::ConsoleSetSink(&CaptureReport);
    }
    void TearDown() override {
        zmplatform::ConsoleSetSink(nullptr);
        vm.reset();
        MainRights::setSource(nullptr);
        MainViewModel::setEventSink(nullptr);
        DataAreaService::destroy();
        room.reset();
        inmeetingtest::InMeeting::TearDown();
    }

    template <class In, class T>
    Outcome<T> Exec(const std::shared_ptr<zmplatform::rx::Command<In, T>>& command, const In& input) {
        auto run = std::make_shared<Outcome<T>>();
        command->execute(input).subscribe([run](const T& v) { run->values.push_back(v); },
                                          [run](const zmplatform::Error& e) { run->error = e; },
                                          [run] { run->completed = true; });
        loop.RunUntilIdle();
        return *run;
    }
    Outcome<Sheet> Tap(const std::shared_ptr<zmplatform::rx::Command<Unit, Sheet>>& command) { return Exec(command, Unit{}); }
    Outcome<Unit> Tap(const std::shared_ptr<zmplatform::rx::Command<Unit, Unit>>& command) { return Exec(command, Unit{}); }

    void SetAudioState(uint8_t state) { local->userInfo()->audioChannel->bState = state; }
    // The local user's first video channel (id 1) in the given state.
    void SetVideoChannel(uint8_t state) {
        UserSpec spec(kLocal, 2, local->userInfo()->bDataState, 1, {{1, state}});
        auto record = MakeUser(spec);
        record->audioChannel = local->userInfo()->audioChannel;
        local->setUserInfo(record);
    }

    static void ExpectTip(const Outcome<Sheet>& r, const char* key, uint64_t type) {
        ASSERT_TRUE(r.error) << "no error";
        EXPECT_EQ(Tr(key), r.error->localizedDescription());
        EXPECT_EQ(type, ZMError::messageType(*r.error));
        EXPECT_TRUE(r.values.empty());
    }

    MainRights rights;
    std::vector<std::string> events;
    std::vector<zmplatform::Error> shown;
    zmplatform::UserDefaults defaults;
    std::shared_ptr<MeetingRoomService> room;
    std::shared_ptr<MainViewModel> vm;
    std::shared_ptr<BaseUser> local;
};

TEST_F(MainVM, AudioTapNeedsTheRightAndMicrophoneAccess) {
    rights.audio = false;
    Outcome<Sheet> r = Tap(vm->audioButtonCommand);
    ExpectTip(r, MainViewModel::kNotPermissionTip, 2);
    EXPECT_EQ(0, vm->popSheetType) << "no sheet was offered";
    ASSERT_EQ(1u, shown.size()) << "the error reaches the screen's error stream";

    rights.audio = true;
    auto session = zmplatform::AudioSession::shared();
    session->setRecordPermissionAnswer(zmplatform::RecordPermission::Denied);
    MeetingHardwareManager::instance().checkMicphone();  // the system's question, answered now
    loop.RunUntilIdle();
    MeetingHardwareManager::instance().setAccessToMicrophone(true);
    r = Tap(vm->audioButtonCommand);
    EXPECT_TRUE(r.completed);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(r.values.empty()) << "no sheet without microphone access";
    EXPECT_FALSE(MeetingHardwareManager::instance().accessToMicrophone());
    EXPECT_EQ(0, vm->popSheetType);

    session->resetRecordPermission();
    session->setRecordPermissionAnswer(zmplatform::RecordPermission::Granted);
    r = Tap(vm->audioButtonCommand);
    ASSERT_EQ(1u, r.values.size());
    EXPECT_EQ(Tr("microphoneSetting"), r.values[0].headerTitle);
    ASSERT_EQ(2u, r.values[0].dataSource.size());
    EXPECT_EQ("selectSpeak", r.values[0].dataSource[0].at("selector"));
    EXPECT_EQ("disableMicrophone", r.values[0].dataSource[1].at("selector"));
    EXPECT_EQ(1, vm->popSheetType);
}

// The camera tap: the video right first, then the camera's authorisation, then the network
// policy (whose refusal raises its own tip); only a tap that passes all three opens the sheet and
// cuts a pending bar hide short.
TEST_F(MainVM, VideoTapNeedsTheRightCameraAccessAndTheNetworkPolicy) {
    using zmplatform::CaptureAuthorizationStatus;
    using zmplatform::CaptureMediaType;
    struct Row {
        const char* name;
        bool right;
        CaptureAuthorizationStatus camera;
        int64_t policy;  // the stored network policy: 1 Wi-Fi and mobile data, 2 never
        bool error, sheet, accessAfter;
    };
    const Row rows[] = {
        {"no right", false, CaptureAuthorizationStatus::Authorized, 1, true, false, true},
        {"no right, no camera", false, CaptureAuthorizationStatus::Denied, 2, true, false, true},
        {"camera denied", true, CaptureAuthorizationStatus::Denied, 1, false, false, false},
        {"camera restricted", true, CaptureAuthorizationStatus::Restricted, 1, false, false, false},
        {"camera denied, network never", true, CaptureAuthorizationStatus::Denied, 2, false, false, false},
        {"network never", true, CaptureAuthorizationStatus::Authorized, 2, false, false, true},
        {"allowed", true, CaptureAuthorizationStatus::Authorized, 1, false, true, true},
        {"not asked yet", true, CaptureAuthorizationStatus::NotDetermined, 1, false, true, true},
    };
    const zmplatform::Value storedPolicy = zmplatform::UserDefaults::standard().value(NetworkConfigUtils::kNetworkPolicyKey);
    const CaptureAuthorizationStatus storedCamera = zmplatform::captureAuthorizationStatus(CaptureMediaType::Video);
    auto net = ZMNetworking::shareInstance();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rights.video = row.right;
        zmplatform::setCaptureAuthorizationStatus(CaptureMediaType::Video, row.camera);
        zmplatform::UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, zmplatform::Value(row.policy));
        ASSERT_EQ(row.policy, net->localSetting.get());
        net->netWorkSettingTips = 0;
        MeetingHardwareManager::instance().setAccessToCamera(true);
        vm->popSheetType = MainViewModel::kSheetNone;
        // A bar hide waits; only an opened sheet ends that wait.
        bool hideWaitEnded = false;
        vm->showToolsViewCommand->execute(1).subscribe(nullptr, nullptr, [&] { hideWaitEnded = true; });
        shown.clear();
        events.clear();

        Outcome<Sheet> r = Tap(vm->videoButtonCommand);
        if (row.error) {
            ExpectTip(r, MainViewModel::kNotPermissionTip, 2);
            EXPECT_EQ(1u, shown.size()) << "the error reaches the screen's error stream";
            EXPECT_TRUE(events.empty()) << "nothing posted without the right";
        } else {
            EXPECT_FALSE(r.error);
            EXPECT_TRUE(r.completed);
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(0u, events[0].rfind("cam", 0)) << events[0];
        }
        EXPECT_EQ(row.accessAfter, MeetingHardwareManager::instance().accessToCamera());
        EXPECT_EQ(row.sheet, hideWaitEnded);
        const bool menuLoaded = std::find(events.begin(), events.end(), "cam_menu_load") != events.end();
        EXPECT_EQ(row.sheet, menuLoaded);
        // The policy's refusal raised the "never receive" tip itself; nothing else did.
        const bool policyAsked = row.right && row.camera != CaptureAuthorizationStatus::Denied &&
                                 row.camera != CaptureAuthorizationStatus::Restricted;
        EXPECT_EQ(policyAsked && row.policy == 2 ? 1 : 0, net->netWorkSettingTips.get());
        if (row.sheet) {
            ASSERT_EQ(1u, r.values.size());
            EXPECT_EQ(Tr("selectedCamera"), r.values[0].headerTitle);
            ASSERT_EQ(3u, r.values[0].dataSource.size()) << "own video closed: display, broadcast, disable";
            EXPECT_EQ(MainViewModel::kSheetVideo, vm->popSheetType);
        } else {
            EXPECT_TRUE(r.values.empty());
            EXPECT_EQ(MainViewModel::kSheetNone, vm->popSheetType);
        }
        // The wait still pending ends here, unseen by the next row.
        Advance(5000);
        loop.RunUntilIdle();
        ASSERT_FALSE(vm->showToolsViewCommand->isExecuting());
    }
    zmplatform::setCaptureAuthorizationStatus(CaptureMediaType::Video, storedCamera);
    if (storedPolicy.isNull())
        zmplatform::UserDefaults::standard().remove(NetworkConfigUtils::kNetworkPolicyKey);
    else
        zmplatform::UserDefaults::standard().set(NetworkConfigUtils::kNetworkPolicyKey, storedPolicy);
}

TEST_F(MainVM, SpeakSendsTheAudioStateTheRightsAllowOrFails) {
    struct Row {
        int64_t right;
        uint8_t state;
        bool stopAllowed;
        const char* expected;  // the audio request the room hears, "error" or "" for nothing
    };
    const Row rows[] = {
        {2, 0, false, "10 audio 0 1"}, {2, 1, false, "10 audio 0 0"}, {2, 2, true, "10 audio 0 0"},
        {2, 2, false, "error"},        {1, 0, false, "10 audio 0 2"}, {1, 1, false, "10 audio 0 0"},
        {1, 2, false, "10 audio 0 0"}, {0, 0, true, "error"},         {0, 1, true, "error"},
        {0, 2, true, "error"},         {3, 0, true, ""},              {3, 2, true, ""},
        {1, 7, true, ""},              {2, 7, true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "right " << row.right << " state " << int(row.state) << " stop "
                                        << row.stopAllowed);
        rights.broadcastOwnAudio = row.right;
        rights.stopBroadcastOwnAudio = row.stopAllowed;
        SetAudioState(row.state);
        Outcome<Unit> r = Tap(vm->speakButtonCommand);
        std::vector<std::string> heard = Commands();
        if (std::string(row.expected) == "error") {
            ASSERT_TRUE(r.error);
            EXPECT_EQ(Tr(MainViewModel::kNotPermissionTip), r.error->localizedDescription());
            EXPECT_EQ(2u, ZMError::messageType(*r.error));
            EXPECT_TRUE(heard.empty());
        } else {
            EXPECT_FALSE(r.error);
            EXPECT_TRUE(r.completed);
            EXPECT_EQ(std::string(row.expected).empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{row.expected},
                      heard);
        }
        EXPECT_EQ(row.state, local->userInfo()->audioChannel->bState) << "the state is the room's to change";
    }
    EXPECT_EQ("mic_attendee", events.front());
}

TEST_F(MainVM, BroadcastVideoAppliesCancelsOpensAndCloseNeedsItsRight) {
    rights.broadcastOwnVideo = 0;
    Outcome<Unit> r = Tap(vm->broadcastVideoButtonCommand);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(2u, ZMError::messageType(*r.error));
    EXPECT_TRUE(Commands().empty());

    rights.broadcastOwnVideo = 2;
    SetVideoChannel(0);
    Tap(vm->broadcastVideoButtonCommand);
    EXPECT_EQ(std::vector<std::string>{"10 video 1 1"}, Commands()) << "a request";
    SetVideoChannel(1);
    Tap(vm->broadcastVideoButtonCommand);
    EXPECT_EQ(std::vector<std::string>{"10 video 1 0"}, Commands()) << "the request cancelled";

    rights.broadcastOwnVideo = 1;
    SetVideoChannel(0);
    Tap(vm->broadcastVideoButtonCommand);
    EXPECT_EQ(std::vector<std::string>{"10 video 1 2"}, Commands()) << "opened directly";
    SetVideoChannel(2);
    Tap(vm->broadcastVideoButtonCommand);
    EXPECT_TRUE(Commands().empty()) << "already open";

    rights.stopBroadcastOwnVideo = false;
    r = Tap(vm->closeVideoButtonCommand);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(Tr(MainViewModel::kNotPermissionTip), r.error->localizedDescription());
    EXPECT_TRUE(Commands().empty());
    rights.stopBroadcastOwnVideo = true;
    r = Tap(vm->closeVideoButtonCommand);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(std::vector<std::string>{"10 video 1 0"}, Commands());
    EXPECT_EQ((std::vector<std::string>{"cam_host_boarding", "cam_host_boarding", "cam_host_boarding",
                                        "cam_host_boarding", "cam_menu_close"}),
              events);
}

TEST_F(MainVM, SheetItemsFollowTheStates) {
    auto av = AVService::sharedInstance();
    struct AudioRow {
        uint8_t state;
        bool micDisabled;
        bool stop;
        Item speak, mic;
    };
    const AudioRow audioRows[] = {
        {0, false, false,
         {{"imgName", "speak"}, {"title", Tr("speak")}, {"isSelected", "0"}, {"isCanStop", "0"}, {"selector", "selectSpeak"}},
         {{"imgName", "disableMicrophone"}, {"title", Tr("disable microphone")}, {"isSelected", "0"}, {"isCanStop", "YES"},
          {"selector", "disableMicrophone"}}},
        {1, true, true,
         {{"imgName", "speak_applying"}, {"title", Tr("CancelRequest")}, {"isSelected", "0"}, {"isCanStop", "1"},
          {"selector", "selectSpeak"}},
         {{"imgName", "disableMicrophone"}, {"title", Tr("enable microphone")}, {"isSelected", "1"}, {"isCanStop", "YES"},
          {"selector", "disableMicrophone"}}},
        {2, false, true,
         {{"imgName", "speak"}, {"title", Tr("mute")}, {"isSelected", "1"}, {"isCanStop", "1"}, {"selector", "selectSpeak"}},
         {{"imgName", "disableMicrophone"}, {"title", Tr("disable microphone")}, {"isSelected", "0"}, {"isCanStop", "YES"},
          {"selector", "disableMicrophone"}}},
        {9, false, false,
         {{"imgName", "speak"}, {"title", Tr("speak")}, {"isSelected", "0"}, {"isCanStop", "0"}, {"selector", "selectSpeak"}},
         {{"imgName", "disableMicrophone"}, {"title", Tr("disable microphone")}, {"isSelected", "0"}, {"isCanStop", "YES"},
          {"selector", "disableMicrophone"}}},
    };
    for (const AudioRow& row : audioRows) {
        SCOPED_TRACE(int(row.state));
        SetAudioState(row.state);
        av->disableMicrophone = row.micDisabled;
        rights.stopBroadcastOwnAudio = row.stop;
        vm->initAudioButtonDataDictionary();
        EXPECT_EQ(row.speak, vm->speakCellType);
        EXPECT_EQ(row.mic, vm->disableMicrophoneCellType);
    }

    // The camera items: the two lists by own video or local display, the selected camera.
    rights.stopBroadcastOwnVideo = false;
    av->localCameraType = 1;
    av->displayingLocalVideo = false;
    SetVideoChannel(1);
    Sheet sheet = vm->currentVideoSheet();
    EXPECT_EQ(Tr("selectedCamera"), sheet.headerTitle);
    ASSERT_EQ(3u, sheet.dataSource.size());
    EXPECT_EQ((Item{{"imgName", "camera_local"}, {"title", Tr("localDisplay")}, {"isSelected", "NO"}, {"isCanStop", "YES"},
                    {"selector", "localDisplay"}}),
              sheet.dataSource[0]);
    EXPECT_EQ((Item{{"imgName", "camera_applying"}, {"title", Tr("CancelRequest")}, {"isSelected", "NO"},
                    {"isCanStop", "YES"}, {"selector", "broadcastVideo"}}),
              sheet.dataSource[1]);
    EXPECT_EQ("disableCamera", sheet.dataSource[2].at("selector"));

    av->displayingLocalVideo = true;
    SetVideoChannel(0);
    sheet = vm->currentVideoSheet();
    ASSERT_EQ(4u, sheet.dataSource.size()) << "shown locally";
    EXPECT_EQ("0", sheet.dataSource[0].at("isSelected")) << "rear camera in use";
    EXPECT_EQ("1", sheet.dataSource[1].at("isSelected"));
    EXPECT_EQ((Item{{"imgName", "closeVideo_disable"}, {"title", Tr("close the video")}, {"isSelected", "NO"},
                    {"isCanStop", "0"}, {"selector", "closeCamera"}}),
              sheet.dataSource[2]);
    av->displayingLocalVideo = false;
    av->localCameraType = 0;
    av->disableBroadcastVideo = true;
    SetVideoChannel(2);
    rights.stopBroadcastOwnVideo = true;
    sheet = vm->currentVideoSheet();
    ASSERT_EQ(4u, sheet.dataSource.size()) << "own video open";
    EXPECT_EQ("1", sheet.dataSource[0].at("isSelected"));
    EXPECT_EQ("closeVideo", sheet.dataSource[2].at("imgName"));
    EXPECT_EQ((Item{{"imgName", "disableCamera"}, {"title", Tr("enable camera")}, {"isSelected", "1"}, {"isCanStop", "YES"},
                    {"selector", "disableCamera"}}),
              sheet.dataSource[3]);

    // The share items: images by the whiteboard-share right, no "isCanStop".
    for (bool wb : {true, false}) {
        rights.whiteBoardShare = wb;
        vm->initShareButtonDataDictionary();
        EXPECT_EQ((Item{{"imgName", wb ? "createWB" : "menu_share_new_disable"}, {"title", Tr("share_newWhiteBoard")},
                        {"isSelected", "NO"}, {"selector", "createWB"}}),
                  vm->creatWBCellType);
        EXPECT_EQ(wb ? "openFile" : "menu_share_doc_disable", vm->documentsCellType.at("imgName"));
        EXPECT_EQ(wb ? "picture" : "menu_share_picture_disable", vm->pictureCellType.at("imgName"));
        EXPECT_EQ(wb ? "photo" : "menu_share_photo_disable", vm->takephotoCellType.at("imgName"));
        EXPECT_EQ((Item{{"imgName", "share_screen"}, {"title", Tr("meetingInsideShareScreen")}, {"isSelected", "NO"},
                        {"selector", "main_shareScreen"}}),
                  vm->shareScreenCellType);
    }
}

TEST_F(MainVM, ShareSheetClosingAndRefusals) {
    auto dataArea = DataAreaService::instance();
    int closes = 0;
    untilEnd.add(dataArea->closeAllShareSignal.signal().subscribe([&](const Unit&) { ++closes; }));

    rights.share = true;
    rights.whiteBoard = false;
    Outcome<Sheet> r = Tap(vm->shareButtonCommand);
    ASSERT_EQ(1u, r.values.size());
    EXPECT_EQ((Sheet{Tr("selectedShare"), {}}), r.values[0]) << "a header and no items";
    EXPECT_EQ(3, vm->popSheetType);
    rights.whiteBoard = true;
    r = Tap(vm->shareButtonCommand);
    ASSERT_EQ(1u, r.values.size());
    ASSERT_EQ(5u, r.values[0].dataSource.size());
    EXPECT_EQ("main_shareScreen", r.values[0].dataSource[4].at("selector"));
    EXPECT_EQ((std::vector<std::string>{"share_attendee", "share_menu_load", "share_attendee", "share_menu_load"}), events);

    // The presenter's tap while sharing stops the sharing.
    local->userInfo()->bDataState = 2;
    room->setProductType(0);
    room->layoutModel()->mainViewLayout.set(2);
    r = Tap(vm->shareButtonCommand);
    EXPECT_TRUE(r.values.empty());
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(0, room->layoutModel()->mainViewLayout.get());
    EXPECT_EQ(1, closes);
    room->setProductType(1);
    room->layoutModel()->mainViewLayout.set(0);
    dataArea->dataBlockViewArray.set({zmplatform::make<DataBlockView>()});
    r = Tap(vm->shareButtonCommand);
    EXPECT_TRUE(r.values.empty());
    EXPECT_EQ(2, room->layoutModel()->mainViewLayout.get());
    EXPECT_EQ(2, closes);
    dataArea->dataBlockViewArray.set({});
    local->userInfo()->bDataState = 0;

    rights.share = false;
    ExpectTip(Tap(vm->shareButtonCommand), MainViewModel::kNotPermissionTip, 0);
    rights.share = true;
    room->addOrRemoveSharedUser(20, 2);
    ExpectTip(Tap(vm->shareButtonCommand), MainViewModel::kOnlyOneSharerTip, 0);
    EXPECT_EQ(2, closes);
}

TEST_F(MainVM, BarsHideFiveSecondsAfterUnlessASheetOpens) {
    int hides = 0;
    bool done = false;
    vm->showToolsViewCommand->execute(1).subscribe([&](const Unit&) { ++hides; }, nullptr, [&] { done = true; });
    EXPECT_EQ(1, vm->toolsShowType);
    Outcome<Unit> second = Exec(vm->showToolsViewCommand, int64_t{0});
    ASSERT_TRUE(second.error) << "refused while one waits";
    EXPECT_EQ(1, vm->toolsShowType);
    Advance(4999);
    loop.RunUntilIdle();
    EXPECT_EQ(0, hides);
    Advance(1);
    loop.RunUntilIdle();
    EXPECT_EQ(1, hides);
    EXPECT_TRUE(done);

    hides = 0;
    done = false;
    vm->showToolsViewCommand->execute(0).subscribe([&](const Unit&) { ++hides; }, nullptr, [&] { done = true; });
    EXPECT_EQ(0, vm->toolsShowType);
    Advance(2000);
    loop.RunUntilIdle();
    rights.audio = true;
    Tap(vm->audioButtonCommand);
    EXPECT_TRUE(done) << "the opened sheet ended the wait";
    Advance(5000);
    loop.RunUntilIdle();
    EXPECT_EQ(0, hides);
    EXPECT_FALSE(vm->showToolsViewCommand->isExecuting());
}

TEST_F(MainVM, HideWaitAfterASheetOrTheScreensEnd) {
    // A sheet opened before the next show does not cut that show's wait short.
    rights.audio = true;
    Tap(vm->audioButtonCommand);
    int hides = 0;
    bool done = false;
    vm->showToolsViewCommand->execute(1).subscribe([&](const Unit&) { ++hides; }, nullptr, [&] { done = true; });
    Advance(5000);
    loop.RunUntilIdle();
    EXPECT_EQ(1, hides);
    EXPECT_TRUE(done);

    // The screen gone while a wait runs: no hide for it, the wait ends, nothing crashes.
    hides = 0;
    done = false;
    vm->showToolsViewCommand->execute(1).subscribe([&](const Unit&) { ++hides; }, nullptr, [&] { done = true; });
    Advance(1000);
    loop.RunUntilIdle();
    vm.reset();
    loop.RunUntilIdle();
    Advance(5000);
    loop.RunUntilIdle();
    EXPECT_EQ(0, hides);
    EXPECT_TRUE(done);
}

// The report asked for on another thread while the main thread ends the meeting (the thread
// sanitizer sees any read of the meeting's records from that thread).
TEST_F(MainVM, DeviceReportAskedForWhileTheMeetingEnds) {
    std::thread reporter([] { MainViewModel::updataDeviceInfo(); });
    vm.reset();
    room.reset();
    MeetingRoomService::destroy();
    UsersService::destroy();
    State()->ExitMainMeetingRoom();
    reporter.join();
    const std::vector<std::string> sent = SentReports(1);
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find("\"meetingStatus\":\"in\"")) << sent[0];
    MeetingRoomService::shareInstance()->setAdaptor_MeetingRoomState(nullptr);
}

TEST_F(MainVM, AudioAndVideoStatesRefreshOnlyTheLastOpenedSheet) {
    std::vector<Sheet> audioSheets, videoSheets;
    untilEnd.add(vm->updateAudioPopoverSheet.signal().subscribe([&](const Sheet& s) { audioSheets.push_back(s); }));
    untilEnd.add(vm->updateVideoPopoverSheet.signal().subscribe([&](const Sheet& s) { videoSheets.push_back(s); }));
    meetingInsideManager& hub = meetingInsideManager::instance();
    auto audio = [&](int64_t user) {
        auto e = std::make_shared<insideUserAudioState>();
        e->dwStateUserID = user;
        e->bAudioState = 2;
        hub.signalUserAudioState.sendNext(e);
    };
    auto video = [&](int64_t user) {
        auto e = std::make_shared<insideOnUserVideoState>();
        e->dwStateUserID = user;
        e->bState = 2;
        hub.signalUserVideoState.sendNext(e);
    };
    rights.audio = true;
    Tap(vm->audioButtonCommand);
    SetAudioState(2);
    audio(kLocal);
    ASSERT_EQ(1u, audioSheets.size());
    EXPECT_EQ(Tr("mute"), audioSheets[0].dataSource[0].at("title")) << "rebuilt from the new state";
    audio(kLocal + 1);
    video(kLocal);
    EXPECT_EQ(1u, audioSheets.size()) << "another user's state";
    EXPECT_TRUE(videoSheets.empty()) << "the camera sheet was not the last opened";

    vm->popSheetType = MainViewModel::kSheetVideo;
    video(kLocal);
    video(kLocal + 1);
    EXPECT_EQ(1u, videoSheets.size());
    vm->popSheetType = MainViewModel::kSheetShare;
    audio(kLocal);
    video(kLocal);
    EXPECT_EQ(1u, audioSheets.size());
    EXPECT_EQ(1u, videoSheets.size());
}

TEST_F(MainVM, UsageEventsCarryTheRoleSuffix) {
    struct Row {
        uint8_t right, dataState;
        const char* suffix;
    };
    const Row rows[] = {{3, 2, "_presenter"}, {1, 2, "_presenter"}, {3, 0, "_host"},
                        {2, 1, "_attendee"},  {1, 0, "_visitor"},   {0, 0, ""}, {4, 0, ""}};
    for (const Row& row : rows) {
        local->userInfo()->bUserRight = row.right;
        local->userInfo()->bDataState = row.dataState;
        events.clear();
        MainViewModel::sendToolsButtonQPL("chat");
        EXPECT_EQ(std::string(row.suffix).empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{std::string("chat") + row.suffix},
                  events)
            << int(row.right) << "/" << int(row.dataState);
    }
    EXPECT_EQ("", MainViewModel::roleSuffix(nullptr));
}

TEST_F(MainVM, DeviceReportAndLeaving) {
    c.GetUserManager().GetUserObj(kLocal)->strUserName = "";
    analytics::LocalFeatureJSONModel m = MainViewModel::deviceInfoModel();
    EXPECT_EQ("in", m.meetingObj.meetingStatus);
    EXPECT_EQ(int64_t{kLocal}, m.meetingObj.userId.value_or(-1));
    EXPECT_EQ("", m.meetingObj.userName);
    ASSERT_TRUE(m.url && m.version && m.appkey) << "missing texts are sent empty";
    EXPECT_EQ("", *m.url);
    c.GetUserManager().GetUserObj(kLocal)->strUserName = "alice";
    // Asked for off the main thread, as the screen does: filled on the main thread, then sent.
    std::thread([] { MainViewModel::updataDeviceInfo(); }).join();
    EXPECT_TRUE(UploadedReports().empty()) << "filled on the main thread";
    const std::vector<std::string> sent = SentReports(1);
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find("\"username\":\"alice\"")) << sent[0];

    vm->quitMeetingRoomClearData();
    EXPECT_EQ(";", defaults.text("configRoomSrvAddr"));
    EXPECT_EQ("0", defaults.text("configUserRight"));
    EXPECT_EQ("0", defaults.text("configRoomID"));
    EXPECT_EQ(";", defaults.text("configRoomName"));
    EXPECT_EQ("", defaults.text("configDataState"));
    EXPECT_EQ("", defaults.text("configAudioState"));
    EXPECT_TRUE(defaults.contains("configAudioState"));
    EXPECT_EQ(static_cast<uint64_t>(-1), ZMAppGlobalVariables::shareInstance().firstMainViewLayout());
}

TEST_F(MainVM, CreationSetsTheLayoutByProductTypeAndCachesTheNickName) {
    struct Row {
        int64_t productType, videoAreaDisply, mainViewLayout;
    };
    for (const Row& row : {Row{0, 0, 0}, Row{1, 0, 2}, Row{2, 1, 2}}) {
        room->setProductType(row.productType);
        room->layoutModel()->mainViewLayout.set(0);
        room->layoutModel()->videoAreaDisply.set(0);
        auto other = ZMViewModel::create<MainViewModel>();
        EXPECT_EQ(row.videoAreaDisply, room->layoutModel()->videoAreaDisply.get()) << row.productType;
        EXPECT_EQ(row.mainViewLayout, room->layoutModel()->mainViewLayout.get()) << row.productType;
    }
    ASSERT_EQ(1u, UsersService::shareInstance().userList().size()) << "the local user is listed once";
    LoginParamObj cached;
    MeetingFrontService::instance().getCachedLoginParam(&cached);
    EXPECT_EQ(UsersService::shareInstance().localUserInfo()->strNickName, cached.strLastNickName);
}

TEST_F(MainVM, AppearingRecordingGivingUpHostAndBecomingPresenter) {
    meetingInsideManager& hub = meetingInsideManager::instance();
    hub.setUserDefaults(&defaults);
    AppDelegateFlags::shared()->isOnMeetingRoom = false;
    vm->willAppearSignal().sendNext(Unit{});
    hub.setUserDefaults(nullptr);
    EXPECT_TRUE(AppDelegateFlags::shared()->isOnMeetingRoom);
    EXPECT_EQ("2", defaults.text("configUserRight")) << "the run information was saved";

    hub.signalServerRecordNotify.sendNext(ServerRecordNotify{99, 1, 2, 1700000000});
    EXPECT_EQ(1, room->nServerRecordStatus);
    EXPECT_EQ(2, room->nServerRecordType);
    EXPECT_EQ(1700000000, room->nRecordStartTime);

    int selfCloses = 0;
    untilEnd.add(DataAreaService::instance()->closeAllSelfShareSignal.signal().subscribe([&](const Unit&) { ++selfCloses; }));
    zmplatform::NotificationCenter::defaultCenter().post(meetingInsideManager::kNotificationGiveUpHost);
    loop.RunUntilIdle();
    EXPECT_EQ(1, selfCloses);

    // Becoming presenter broadcasts the presenter's layout once; repeats and others do not.
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    Commands();
    auto dataState = [&](int64_t user, uint8_t state) {
        auto e = std::make_shared<insideOnUserDataState>();
        e->dwStateUserID = user;
        e->bDataState = state;
        hub.signalUserDataState.sendNext(e);
    };
    auto layouts = [&] {
        size_t n = 0;
        for (const adaptortest::RoomMsg& m : Written()) n += m.id == 6513;
        return n;
    };
    dataState(kLocal + 1, 2);
    EXPECT_EQ(0u, layouts()) << "another user";
    dataState(kLocal, 2);
    EXPECT_EQ(1u, layouts());
    dataState(kLocal, 2);
    EXPECT_EQ(0u, layouts()) << "a repeat";
    dataState(kLocal, 0);
    dataState(kLocal, 2);
    EXPECT_EQ(1u, layouts());
    RolePermissionManager::shared().setIsCanAutoLayout(false);
}

// With platform login the presence client hears "in a meeting" at creation and "out" on leaving;
// without it, nothing.
TEST_F(MainVM, PresenceFollowsThePlatformLogin) {
    auto paas = ConfDataContainerAdaptor::getInstance().onlineMgr()->paasOnlineAdaptor();
    ASSERT_TRUE(paas);
    const std::shared_ptr<UserOnlineAdaptor> before = paas->userOnlineAdaptor();
    MeetingFrontService& front = MeetingFrontService::instance();
    const std::string access = front.ZBPAccessStr;
    ConfigChannel& raw = c.GetConfigChannel();
    std::string inMeeting;
    ASSERT_TRUE(PaasStatusUtilAdaptor::makeWithStatus(UserOnlineAdaptor::kInMeetingStatus, &inMeeting));
    ASSERT_FALSE(inMeeting.empty());
    struct Row {
        const char* flag;
        const char* access;
        std::vector<std::string> atCreation, onLeaving;
    };
    const Row rows[] = {
        {"True", "10.0.0.1:9000;", {"custom \"" + inMeeting + "\""}, {"custom \"\""}},
        {"False", "10.0.0.1:9000;", {}, {}},
        {"True", "", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.flag) + "/" + row.access);
        presencetest::RecordingUserOnline service;
        paas->setUserOnlineAdaptor(UserOnlineAdaptor::initWithUserOnline(&service));
        ASSERT_NE(0, raw.Set("zbp.login.enable", row.flag));
        front.ZBPAccessStr = row.access;
        auto made = ZMViewModel::create<MainViewModel>();
        made->setUserDefaults(&defaults);
        EXPECT_EQ(row.atCreation, service.Calls());
        made->quitMeetingRoomClearData();
        std::vector<std::string> all = row.atCreation;
        all.insert(all.end(), row.onLeaving.begin(), row.onLeaving.end());
        EXPECT_EQ(all, service.Calls());
        made.reset();
        paas->setUserOnlineAdaptor(before);
    }
    raw.Set("zbp.login.enable", "False");
    front.ZBPAccessStr = access;
}

TEST_F(MainVM, CommandsWithoutTheRoomOrTheLocalUserDoNothing) {
    rights = MainRights{true, 1, true, true, 1, true, true, true, true, true, true};
    room.reset();
    MeetingRoomService::destroy();
    Outcome<Sheet> share = Tap(vm->shareButtonCommand);
    EXPECT_TRUE(share.completed);
    EXPECT_TRUE(share.values.empty());

    UsersService::shareInstance().reset();
    ASSERT_EQ(nullptr, UsersService::shareInstance().localUser());
    events.clear();
    for (auto* c : {&vm->speakButtonCommand, &vm->broadcastVideoButtonCommand, &vm->closeVideoButtonCommand}) {
        Outcome<Unit> r = Tap(*c);
        EXPECT_TRUE(r.completed);
        EXPECT_FALSE(r.error);
    }
    EXPECT_EQ((Sheet{Tr("microphoneSetting"), {}}), vm->currentAudioSheet()) << "no items without a local user";
    EXPECT_EQ((Sheet{Tr("selectedCamera"), {}}), vm->currentVideoSheet());
    Outcome<Sheet> audio = Tap(vm->audioButtonCommand);
    ASSERT_EQ(1u, audio.values.size());
    EXPECT_TRUE(audio.values[0].dataSource.empty());
    EXPECT_TRUE(Commands().empty());
    MainViewModel::sendToolsButtonQPL("mic");
    EXPECT_EQ((std::vector<std::string>{"cam_host_boarding", "cam_menu_close"}), events) << "no role, no mic event";
    MeetingRoomService::shareInstance()->setAdaptor_MeetingRoomState(nullptr);
}

}  // namespace
