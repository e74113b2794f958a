// Device permissions: the combined check skipped for the version whose tip was dismissed, the
// speaker routing with and without a headset read from the session's log, the record
// permission's late refusal, and the camera's authorisation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/MeetingHardwareManager.h"
#include "platform/audio/AudioSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/CaptureAuthorization.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace zmplatform;

class DataFolder : public ::testing::Environment {
public:
    void SetUp() override {
        data = std::make_unique<zmtest::TempDir>();
        ::setenv("ZM_DATA_DIR", data->str().c_str(), 1);
    }
    void TearDown() override { data.reset(); }
    std::unique_ptr<zmtest::TempDir> data;
};
::testing::Environment* const g_dataFolder = ::testing::AddGlobalTestEnvironment(new DataFolder);

class HardwareManager : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Fresh(); }
    void Fresh() {
        AudioSession::shared()->reset();
        UserDefaults::standard().remove(MeetingHardwareManager::kShouldTipAccessKey);
        setCaptureAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::NotDetermined);
        m.setAccessToCamera(true);
        m.setAccessToMicrophone(true);
    }
    // The combined check, run to its end with the permission's answer delivered.
    void Check() {
        std::atomic<bool> done{false};
        m.checkMicphoneAndCamera([&] { done = true; });
        ASSERT_TRUE(zmtest::WaitUntil([&] { return done.load(); }));
        AudioSession::shared()->waitForRecordPermissionAnswers();
    }
    MeetingHardwareManager& m = MeetingHardwareManager::instance();
};

TEST_F(HardwareManager, TheCheckChangesNothingForTheVersionWhoseTipWasDismissed) {
    const std::string version = Bundle::main().infoDictionary()["CFBundleVersion"].asText();
    UserDefaults::standard().set(MeetingHardwareManager::kShouldTipAccessKey, Value(version));
    AudioSession::shared()->setRecordPermissionAnswer(RecordPermission::Denied);
    setCaptureAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Denied);
    ASSERT_NO_FATAL_FAILURE(Check());
    EXPECT_TRUE(AudioSession::shared()->log().empty());
    EXPECT_TRUE(m.accessToMicrophone());
    EXPECT_TRUE(m.accessToCamera());
    EXPECT_EQ(RecordPermission::Undetermined, AudioSession::shared()->recordPermission()) << "nobody was asked";

    UserDefaults::standard().set(MeetingHardwareManager::kShouldTipAccessKey, Value(version + ".old"));
    ASSERT_NO_FATAL_FAILURE(Check());
    EXPECT_FALSE(m.accessToMicrophone()) << "the late refusal arrived";
    EXPECT_FALSE(m.accessToCamera());
}

TEST_F(HardwareManager, AHeadsetKeepsTheFirstRoutingOffTheSpeakerButPlayAndRecordRoutesThere) {
    struct Row {
        const char* name;
        std::vector<std::string> ports;
        bool headset;
        std::vector<std::string> log;
    };
    const std::vector<Row> rows = {
        {"built-in speaker", {kAudioSessionPortBuiltInSpeaker}, false,
         {"category PlayAndRecord options 0", "override speaker", "active 1", "category PlayAndRecord options 13",
          "active 1", "override speaker"}},
        {"wired headphones", {kAudioSessionPortHeadphones}, true,
         {"category PlayAndRecord options 0", "active 1", "category PlayAndRecord options 13", "active 1",
          "override speaker"}},
        {"Bluetooth hands-free beside the receiver", {kAudioSessionPortBuiltInReceiver, kAudioSessionPortBluetoothHFP},
         true,
         {"category PlayAndRecord options 0", "active 1", "category PlayAndRecord options 13", "active 1",
          "override speaker"}},
        {"Bluetooth music headset is no hands-free set", {kAudioSessionPortBluetoothA2DP}, false,
         {"category PlayAndRecord options 0", "override speaker", "active 1", "category PlayAndRecord options 13",
          "active 1", "override speaker"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        AudioSession::shared()->setOutputPortTypes(row.ports);
        EXPECT_EQ(row.headset, m.isHeadsetPluggedIn());
        ASSERT_NO_FATAL_FAILURE(Check());
        EXPECT_EQ(row.log, AudioSession::shared()->log());
        EXPECT_TRUE(AudioSession::shared()->speakerOverride());
    }
}

TEST_F(HardwareManager, MicrophoneAndCameraChecksFollowTheKnownAnswers) {
    auto session = AudioSession::shared();
    session->setRecordPermissionAnswer(RecordPermission::Denied);
    m.checkMicphone();  // the first question: answered later
    session->waitForRecordPermissionAnswers();
    EXPECT_FALSE(m.checkMicphone()) << "a known refusal";
    session->resetRecordPermission();
    session->setRecordPermissionAnswer(RecordPermission::Granted);
    m.checkMicphone();
    session->waitForRecordPermissionAnswers();
    EXPECT_TRUE(m.checkMicphone());

    struct Row {
        CaptureAuthorizationStatus status;
        bool allowed;
    };
    for (const Row& row : {Row{CaptureAuthorizationStatus::NotDetermined, true},
                           Row{CaptureAuthorizationStatus::Authorized, true},
                           Row{CaptureAuthorizationStatus::Denied, false},
                           Row{CaptureAuthorizationStatus::Restricted, false}}) {
        setCaptureAuthorizationStatus(CaptureMediaType::Video, row.status);
        EXPECT_EQ(row.allowed, m.checkCamera()) << static_cast<int>(row.status);
    }
}

}  // namespace
