// The row's view model: its buttons' enabled and hidden answers over the local user's
// permissions and the list's entrance, and what its camera, microphone and presenter commands
// write to the room, with the usage events they post.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Participant/ParticipantItemViewModel.h"
#include "tests/Classes/MeetingInside/Participant/ParticipantFixture.h"

namespace {

using participanttest::Channel;
using participanttest::MakeUser;
using participanttest::UserSpec;
using zmplatform::rx::Unit;

bool Latest(const zmplatform::rx::Signal<bool>& signal) {
    bool value = false;
    signal.subscribe([&](bool v) { value = v; }).dispose();
    return value;
}

class ItemViewModel : public participanttest::ParticipantMeeting {
protected:
    void SetUp() override {
        participanttest::ParticipantMeeting::SetUp();
        item = zmplatform::make<ParticipantItemViewModel>();
    }
    // Runs a command to its end; it must end at once and be ready for the next press.
    static void Press(const ParticipantItemViewModel::ButtonCommand& command) {
        bool completed = false, failed = false;
        command.execute(Unit()).subscribe([](const Unit&) {}, [&](const zmplatform::Error&) { failed = true; },
                                          [&] { completed = true; });
        EXPECT_TRUE(completed);
        EXPECT_FALSE(failed);
        EXPECT_FALSE(command.isExecuting());
    }
    std::shared_ptr<BaseUser> Other(UserSpec spec) {
        spec.id = kOther;
        return BaseUser::baseUserWithUserInfo(MakeUser(spec));
    }
    std::shared_ptr<ParticipantItemViewModel> item;
};

TEST_F(ItemViewModel, OwnRowButtonsAlwaysEnabledOthersFollowBroadcastRights) {
    struct Row {
        const char* name;
        std::vector<int64_t> local;
        bool ownRow;
        bool video, audio;
    };
    const std::vector<Row> rows = {
        {"own row, no rights", {}, true, true, true},
        {"own row, every right", {1, 3, 11, 15}, true, true, true},
        {"other row, no rights", {}, false, false, false},
        {"other row, video only", {11, 15}, false, true, false},
        {"other row, video without 15", {11}, false, false, false},
        {"other row, audio only", {1, 3}, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Roles(row.local, {});
        item->setUser(row.ownRow ? BaseUser::baseUserWithUserInfo(MakeUser({kLocal})) : Other({}));
        EXPECT_EQ(row.video, Latest(item->videoEnableSignal()));
        EXPECT_EQ(row.audio, Latest(item->audioEnableSignal()));
    }
}

TEST_F(ItemViewModel, HiddenButtonsFollowEntranceRightsAndTheRowUsersRequest) {
    struct Row {
        const char* name;
        std::vector<int64_t> local;
        int64_t entrance;
        uint8_t dataState;
        bool videoHidden, audioHidden, applyHidden;
    };
    const std::vector<Row> rows = {
        {"chat entrance hides all", {1, 11, 66}, 1, 1, true, true, true},
        {"meeting, all rights, applying", {1, 11, 66}, 0, 1, false, false, false},
        {"no presenter right", {1, 11}, 0, 1, false, false, true},
        {"not applying", {1, 11, 66}, 0, 0, false, false, true},
        {"already presenting", {1, 11, 66}, 0, 2, false, false, true},
        {"no video right", {1, 66}, 0, 1, true, false, false},
        {"no audio right", {11}, 0, 0, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Roles(row.local, {});
        item->setEntranceStyle(row.entrance);
        item->setUser(Other({0, 2, row.dataState}));
        EXPECT_EQ(row.videoHidden, Latest(item->videoButtonHidden()));
        EXPECT_EQ(row.audioHidden, Latest(item->audioButtonHidden()));
        EXPECT_EQ(row.applyHidden, Latest(item->applyPresenterButtonHidden()));
    }
}

// A held signal follows the row user's record and a reused row.
TEST_F(ItemViewModel, ApplyButtonFollowsRecordChangesAndReusedRows) {
    Roles({66}, {});
    auto applying = Other({0, 2, 1});
    item->setUser(applying);
    std::vector<bool> hidden;
    auto d = item->applyPresenterButtonHidden().subscribe([&](bool v) { hidden.push_back(v); });
    applying->setUserInfo(MakeUser({kOther, 2, 2}));  // became the presenter
    item->setUser(Other({0, 2, 1}));                  // the row shows another applicant
    item->setEntranceStyle(1);
    d.dispose();
    EXPECT_EQ((std::vector<bool>{false, true, false, true}), hidden);
}

TEST_F(ItemViewModel, ApplyEnabledForChairOrPresenter) {
    struct Row {
        uint8_t right, dataState;
        bool enabled;
    };
    for (const Row& row : {Row{3, 0, true}, Row{2, 2, true}, Row{2, 1, false}, Row{1, 0, false}}) {
        users().addUser(MakeUser({kLocal, row.right, row.dataState}));
        loop.RunUntilIdle();
        EXPECT_EQ(row.enabled, Latest(item->applyingEnableSignal())) << int(row.right) << " " << int(row.dataState);
    }
}

TEST_F(ItemViewModel, CameraButton) {
    struct Row {
        const char* name;
        std::vector<int64_t> local, others;
        bool ownRow;
        std::vector<Channel> channels;
        bool cameraDenied;
        std::vector<std::string> commands;
        bool event;
    };
    const std::vector<Row> rows = {
        {"own, may not broadcast (0)", {11, 12}, {}, true, {{1, 0}}, false, {}, true},
        {"own, direct (1), closed: opens", {11, 12, 14, 16}, {}, true, {{1, 0}}, false, {"10 video 1 2"}, true},
        {"own, direct (1), open: closes", {11, 12, 14, 16}, {}, true, {{1, 2}}, false, {"10 video 1 0"}, true},
        {"own, must apply (2), closed: applies", {11, 12, 14}, {}, true, {{1, 0}}, false, {"10 video 1 1"}, true},
        {"own, must apply (2), pending: closes", {11, 12, 14}, {}, true, {{1, 1}}, false, {"10 video 1 0"}, true},
        {"other, open, may stop: closes", {11, 15}, {11, 12}, false, {{4, 2}}, false, {"20 video 4 0"}, true},
        {"other, open, may not stop", {11}, {11, 12}, false, {{4, 2}}, false, {}, true},
        {"other, closed, may broadcast: opens", {11, 15}, {11, 12}, false, {{4, 0}}, false, {"20 video 4 2"}, true},
        {"other, pending counts as closed", {11, 15}, {11, 12}, false, {{4, 1}}, false, {"20 video 4 2"}, true},
        {"other without camera rights", {11, 15}, {11}, false, {{4, 0}}, false, {}, true},
        {"two cameras: nothing", {11, 15}, {11, 12}, false, {{4, 0}, {5, 0}}, false, {}, true},
        {"no camera", {11, 15}, {11, 12}, false, {}, false, {}, true},
        {"camera denied", {11, 15}, {11, 12}, false, {{4, 0}}, true, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Roles(row.local, row.others);
        if (row.ownRow) {
            users().addUser(MakeUser({kLocal, 2, 0, 1, row.channels}));
            loop.RunUntilIdle();
            item->setUser(users().localUser());
        } else {
            item->setUser(Other({0, 2, 0, 1, row.channels}));
        }
        if (row.cameraDenied) DenyCamera();
        Written();
        TakeEvents();
        Press(item->videoCommand());
        EXPECT_EQ(row.commands, Commands());
        EXPECT_EQ(row.event ? std::vector<std::string>{"attendees_list_cam"} : std::vector<std::string>{},
                  TakeEvents());
        EXPECT_EQ(!row.cameraDenied, MeetingHardwareManager::instance().accessToCamera());
        AllowDevices();
    }
}

TEST_F(ItemViewModel, MicrophoneButton) {
    struct Row {
        const char* name;
        std::vector<int64_t> local, others;
        bool ownRow;
        uint8_t audio;
        bool denied;
        std::vector<std::string> commands;
        bool event;
    };
    const std::vector<Row> rows = {
        {"own, may not broadcast (0)", {1, 2}, {}, true, 0, false, {}, true},
        {"own, direct (1), closed: opens", {1, 2, 4, 5}, {}, true, 0, false, {"10 audio 6 2"}, true},
        {"own, direct (1), pending: closes", {1, 2, 4, 5}, {}, true, 1, false, {"10 audio 6 0"}, true},
        {"own, must apply (2), closed: applies", {1, 2, 4}, {}, true, 0, false, {"10 audio 6 1"}, true},
        {"other, open, may stop: closes", {1, 3}, {1, 2}, false, 2, false, {"20 audio 6 0"}, true},
        {"other, pending counts as closed: opens", {1, 3}, {1, 2}, false, 1, false, {"20 audio 6 2"}, true},
        {"other, closed, no right for them", {1, 3}, {1}, false, 0, false, {}, true},
        {"microphone denied", {1, 3}, {1, 2}, false, 0, true, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Roles(row.local, row.others);
        auto info = MakeUser({row.ownRow ? uint64_t{kLocal} : kOther});
        info->audioChannel->bID = 6;
        info->audioChannel->bState = row.audio;
        if (row.ownRow) {
            users().addUser(info);
            loop.RunUntilIdle();
            item->setUser(users().localUser());
        } else {
            item->setUser(BaseUser::baseUserWithUserInfo(info));
        }
        if (row.denied) DenyMicrophone();
        Written();
        TakeEvents();
        Press(item->audioCommand());
        EXPECT_EQ(row.commands, Commands());
        EXPECT_EQ(row.event ? std::vector<std::string>{"attendees_list_mic"} : std::vector<std::string>{},
                  TakeEvents());
        EXPECT_EQ(!row.denied, MeetingHardwareManager::instance().accessToMicrophone());
        AllowDevices();
    }
}

TEST_F(ItemViewModel, ApprovingAnApplicantMakesThemPresenter) {
    Roles({66}, {});
    item->setUser(Other({0, 2, 1}));
    Press(item->applyingPresenterCommand());
    EXPECT_EQ(std::vector<std::string>{"20 data 2"}, Commands());
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(&item->applyingPresenterCommand(), &item->applyingPresenterCommand()) << "made once";
}

}  // namespace
