// One row of the participant list: the name line with the local user's suffix and the
// presenter's colour, the role icon, the live microphone images, the camera button without
// video, and the camera list a tap opens for a participant with several cameras, following his
// channels until none is left or he leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/ParticipantTableViewCell.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "platform/uikit/Storyboard.h"
#include "tests/Classes/MeetingInside/Participant/ParticipantFixture.h"

namespace {

using participanttest::MakeUser;
using participanttest::UserSpec;
using zmplatform::UIColor;

class ParticipantRow : public participanttest::ParticipantMeeting {
protected:
    void SetUp() override {
        participanttest::ParticipantMeeting::SetUp();
        ParticipantTableViewCell::registerNib();
    }
    void TearDown() override {
        ParticipantTableViewCell::closeCameraList(false);
        MeetingRoomService::shareInstance()->setProductType(0);
        participanttest::ParticipantMeeting::TearDown();
    }
    static std::shared_ptr<ParticipantTableViewCell> Load() {
        return std::dynamic_pointer_cast<ParticipantTableViewCell>(
            zmplatform::UINib::loadFirstView(ParticipantTableViewCell::kNibName));
    }
};

TEST_F(ParticipantRow, NameLineSuffixAndColours) {
    const std::string me = ZMCommonString::getCommonStringByKey("Me");
    struct Row {
        const char* name;
        UserSpec spec;
        std::string text;
        uint32_t colour;
        bool suffix;
    };
    const std::vector<Row> rows = {
        {"local attender", {kLocal, 2, 0, 1, {}, "Ann"}, "Ann" + me, 0x28282D, true},
        {"local presenter", {kLocal, 2, 2, 1, {}, "Ann"}, "Ann" + me, 0xF0562C, true},
        {"other presenter", {kOther, 2, 2, 1, {}, "Bob"}, "Bob", 0xF0562C, false},
        {"other attender", {kOther, 2, 0, 1, {}, "Bob"}, "Bob", 0x28282D, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto cell = Load();
        cell->setUser(BaseUser::baseUserWithUserInfo(MakeUser(row.spec)));
        const auto& text = cell->nameLabel()->attributedText();
        EXPECT_EQ(row.text, text.string());
        EXPECT_EQ(UIColor::colorWithRGB24(row.colour), text.attributesAt(0).foregroundColor);
        if (row.suffix) {
            const auto at = text.attributesAt(zmplatform::Utf16::length("Ann"));
            EXPECT_EQ(UIColor(154 / 255.0, 160 / 255.0, 166 / 255.0, 1), at.foregroundColor);
            ASSERT_TRUE(at.font);
            EXPECT_EQ(11, at.font->pointSize());
        }
        // A row configured without a user keeps what it shows.
        cell->setUser(nullptr);
        EXPECT_EQ(row.text, cell->nameLabel()->attributedText().string());
    }
}

TEST_F(ParticipantRow, RoleIconAndMicrophoneImages) {
    struct Row {
        const char* name;
        UserSpec spec;
        uint8_t audio;
        std::string role, microphone;
    };
    const std::vector<Row> rows = {
        {"chair presenting", {kOther, 3, 2}, 2, "confParter_presenter", "confParterSpeaker_blue"},
        {"telephone chair", {kOther, 3, 0, 4}, 0, "confPater_call", "confParterSpeaker_black"},
        {"chair", {kOther, 3}, 1, "confParter_chair", "confParterSpeaker_wait"},
        {"attender", {kOther, 2}, 1, "", "confParterSpeaker_wait"},
        {"own row waiting, may not stop", {kLocal, 2}, 1, "", "confParterSpeaker_waitDisable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto cell = Load();
        auto info = MakeUser(row.spec);
        info->audioChannel->bState = row.audio;
        cell->setUser(BaseUser::baseUserWithUserInfo(info));
        EXPECT_EQ(row.role, cell->roleImageName());
        EXPECT_EQ(row.role.empty(), cell->roleImageView()->isHidden());
        EXPECT_EQ(row.microphone, cell->audioImageName());
    }
}

TEST_F(ParticipantRow, WithoutVideoTheCameraButtonIsHiddenAndTheMicrophoneMovesToTheEdge) {
    Roles({1, 11}, {});
    for (int64_t product : {0, 2}) {
        SCOPED_TRACE(product);
        MeetingRoomService::shareInstance()->setProductType(product);
        auto cell = Load();
        cell->setUser(BaseUser::baseUserWithUserInfo(MakeUser({kOther})));
        cell->setFrame(zmplatform::CGRectMake(0, 0, 375, 52));
        cell->layoutIfNeeded();
        EXPECT_EQ(product == 2, cell->videoButton()->isHidden());
        EXPECT_FALSE(cell->audioButton()->isHidden());
        const double trailing = product == 2 ? 5 : 53;
        EXPECT_DOUBLE_EQ(trailing, cell->audioTrailing());
        const auto f = cell->audioButton()->frame();
        EXPECT_DOUBLE_EQ(375 - trailing, f.origin.x + f.size.width);
    }
}

TEST_F(ParticipantRow, CameraListFollowsTheParticipantsCameras) {
    Roles({11, 15}, {11, 12});
    auto cell = Load();
    auto user = BaseUser::baseUserWithUserInfo(MakeUser({kOther, 2, 0, 1, {{1, 0}}}));
    cell->setUser(user);
    cell->videoButtonTap();
    EXPECT_EQ(nullptr, ParticipantTableViewCell::openCameraList()) << "one camera: no list";

    user->setUserInfo(MakeUser({kOther, 2, 0, 1, {{1, 0}, {2, 2}}}));
    TakeEvents();
    Written();
    cell->videoButtonTap();
    EXPECT_TRUE(Commands().empty()) << "several cameras are not switched from the row";
    EXPECT_EQ(std::vector<std::string>{"attendees_list_cam"}, TakeEvents()) << "the command ran";
    auto list = ParticipantTableViewCell::openCameraList();
    ASSERT_TRUE(list);
    EXPECT_EQ(kOther, list->userId());
    EXPECT_EQ(2u, list->currentVideoMap().size());

    user->setUserInfo(MakeUser({kOther, 2, 0, 1, {{2, 2}}}));
    EXPECT_EQ(list, ParticipantTableViewCell::openCameraList());
    EXPECT_EQ(1, list->currentVideoDeviceView()->numberOfRowsInSection(0)) << "shrinks";
    user->setUserInfo(MakeUser({kOther, 2, 0, 1, {}}));
    EXPECT_EQ(nullptr, ParticipantTableViewCell::openCameraList()) << "the last camera gone closes it";

    // Opened again, it closes when he leaves; another's leaving leaves it.
    user->setUserInfo(MakeUser({kOther, 2, 0, 1, {{1, 0}, {2, 0}}}));
    cell->videoButtonTap();
    ASSERT_TRUE(ParticipantTableViewCell::openCameraList());
    meetingInsideManager::instance().signalUserLeave.sendNext(uint64_t{99});
    EXPECT_TRUE(ParticipantTableViewCell::openCameraList());
    meetingInsideManager::instance().signalUserLeave.sendNext(kOther);
    EXPECT_EQ(nullptr, ParticipantTableViewCell::openCameraList());
}

}  // namespace
