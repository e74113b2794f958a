// The list's view model: the hub's participant events narrowed to the screen's subjects, the
// chat-state rule of the two entrances, the row command of each entrance and the sheet's
// presenter entry, read back as subject values, room messages and usage events.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/ParticipantViewModel.h"
#include "tests/Classes/MeetingInside/Participant/ParticipantFixture.h"

namespace {

using participanttest::MakeUser;
using zmplatform::rx::Unit;

struct ChatTarget : ParticipantChatTarget {
    void setChatToUserID(uint64_t id) override { log.push_back("to " + std::to_string(id)); }
    void setInsertIndex(int64_t index) override { log.push_back("index " + std::to_string(index)); }
    std::vector<std::string> log;
};

template <class T>
std::shared_ptr<T> Record() {
    return std::make_shared<T>();
}

class ListViewModel : public participanttest::ParticipantMeeting {
protected:
    void SetUp() override {
        participanttest::ParticipantMeeting::SetUp();
        vm = ZMViewModel::create<ParticipantViewModel>();
        vm->subscribeMeetingInside();
        Watch();
    }
    void TearDown() override {
        watching.dispose();
        vm.reset();
        participanttest::ParticipantMeeting::TearDown();
    }
    void Watch() {
        watching.add(vm->userEnterSubject().signal().subscribe(
            [this](const std::shared_ptr<RoomUserInfoObj>& u) { sent.push_back("enter " + std::to_string(u->dwUserID)); }));
        watching.add(vm->userLeaveSubject().signal().subscribe(
            [this](const uint64_t& id) { sent.push_back("leave " + std::to_string(id)); }));
        watching.add(vm->userUpdateSubject().signal().subscribe(
            [this](const uint64_t& id) { sent.push_back("update " + std::to_string(id)); }));
        watching.add(vm->userDataStateSubject().signal().subscribe([this](const std::pair<uint64_t, uint8_t>& p) {
            sent.push_back("data " + std::to_string(p.first) + " " + std::to_string(p.second));
        }));
        watching.add(vm->userChatStateSubject().signal().subscribe([this](const Unit&) { sent.push_back("chat"); }));
    }
    std::vector<std::string> TakeSent() {
        std::vector<std::string> out;
        out.swap(sent);
        return out;
    }
    static meetingInsideManager& hub() { return meetingInsideManager::instance(); }

    std::shared_ptr<ParticipantViewModel> vm;
    std::vector<std::string> sent;
    zmplatform::rx::CompositeDisposable watching;
};

TEST_F(ListViewModel, HubEventsReachTheScreensSubjects) {
    struct Row {
        const char* name;
        std::function<void()> send;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows = {
        {"online", [] { hub().signalUserOnline.sendNext(MakeUser({20})); }, {"enter 20"}},
        {"enter", [] { hub().signalUserEnter.sendNext(MakeUser({21})); }, {"enter 21"}},
        {"out of the list", [] { UsersService::shareInstance().removeUserByUserId(22); }, {"leave 22"}},
        {"av info", [] { hub().signalUserAVInfoState.sendNext(23); }, {"update 23"}},
        {"video",
         [] {
             auto r = Record<insideOnUserVideoState>();
             r->dwStateUserID = 24;
             hub().signalUserVideoState.sendNext(r);
         },
         {"update 24"}},
        {"audio",
         [] {
             auto r = Record<insideUserAudioState>();
             r->dwStateUserID = 25;
             hub().signalUserAudioState.sendNext(r);
         },
         {"update 25"}},
        {"record", [] { hub().signalUserUpdateInfo.sendNext(MakeUser({26})); }, {"update 26"}},
        {"right",
         [] {
             auto r = Record<insideOnUserRight>();
             r->dwUserID = 27;
             r->bUserRight = 3;
             hub().signalUserRight.sendNext(r);
         },
         {"update 27"}},
        // The row is redrawn before the screen reacts to the presenter change.
        {"presenter change",
         [] {
             auto r = Record<insideOnUserDataState>();
             r->dwStateUserID = 28;
             r->bDataState = 2;
             hub().signalUserDataState.sendNext(r);
         },
         {"update 28", "data 28 2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.send();
        EXPECT_EQ(row.expected, TakeSent());
    }
    // Gone: the hub's events reach nobody and break nothing.
    watching.dispose();
    std::weak_ptr<ParticipantViewModel> weak = vm;
    vm.reset();
    EXPECT_TRUE(weak.expired()) << "the subscriptions do not keep the view model";
    for (const Row& row : rows) row.send();
}

TEST_F(ListViewModel, ChatSwitchOffsReachTheChatEntranceOnly) {
    auto switchOffs = [] {
        hub().signalRoomEnableP2PChat.sendNext(false);
        hub().signalRoomEnablePubChat.sendNext(false);
        hub().signalRoomEnableP2PChat.sendNext(true);
        hub().signalRoomEnablePubChat.sendNext(true);
        for (uint64_t id : {uint64_t{kOther}, uint64_t{kLocal}}) {
            for (bool enabled : {true, false}) {
                auto r = Record<insideOnUserEnableChat>();
                r->dwUserID = static_cast<int64_t>(id);
                r->bEnableChat = enabled;
                hub().signalUserEnableChat.sendNext(r);
            }
        }
    };
    switchOffs();
    EXPECT_TRUE(TakeSent().empty()) << "opened from the meeting";
    vm->setEntrance(1);
    vm->setChatViewModel(std::make_shared<ChatTarget>());
    switchOffs();
    // Private off, public off, the local user's right taken: the other user's never counts.
    EXPECT_EQ((std::vector<std::string>{"chat", "chat", "chat"}), TakeSent());
}

TEST_F(ListViewModel, RowCommandOfEachEntrance) {
    auto chat = std::make_shared<ChatTarget>();
    struct Row {
        int64_t entrance;
        std::vector<std::string> chatLog, events;
    };
    for (const Row& row : {Row{0, {}, {"attendees_menu_load"}}, Row{1, {"to 20", "index 0"}, {}}}) {
        SCOPED_TRACE(row.entrance);
        vm->setEntrance(row.entrance);
        vm->setChatViewModel(row.entrance != 0 ? chat : nullptr);
        vm->initCommandWithSelectViewMode(BaseUser::baseUserWithUserInfo(MakeUser({kOther})));
        ASSERT_NE(nullptr, vm->cellDidSelectCommand());
        int values = 0;
        bool completed = false;
        vm->cellDidSelectCommand()->execute(Unit()).subscribe([&](const Unit&) { ++values; }, nullptr,
                                                              [&] { completed = true; });
        EXPECT_EQ(1, values);
        EXPECT_TRUE(completed);
        EXPECT_EQ(row.chatLog, chat->log);
        EXPECT_EQ(row.events, TakeEvents());
        EXPECT_EQ(uint64_t{kOther}, vm->selectUser()->userInfo()->dwUserID);
        chat->log.clear();
    }
}

TEST_F(ListViewModel, PresenterEntryTogglesAndClearsTheSelection) {
    struct Row {
        uint8_t dataState;
        std::string command;
    };
    for (const Row& row : {Row{2, "20 data 0"}, Row{1, "20 data 2"}, Row{0, "20 data 2"}}) {
        vm->initCommandWithSelectViewMode(BaseUser::baseUserWithUserInfo(MakeUser({kOther, 2, row.dataState})));
        Written();
        TakeEvents();
        vm->selectUserSheetMainSpeakerAction();
        EXPECT_EQ(std::vector<std::string>{row.command}, Commands());
        EXPECT_EQ(std::vector<std::string>{"attendees_menu_allowpresent"}, TakeEvents());
        EXPECT_EQ(nullptr, vm->selectUser());
    }
}

TEST_F(ListViewModel, AppearanceEvents) {
    vm->setIsInConfParterView(true);
    vm->willAppearSignal().sendNext(Unit());
    vm->willDisappearSignal().sendNext(Unit());
    EXPECT_FALSE(vm->isInConfParterView());
    EXPECT_EQ((std::vector<std::string>{"attendees_list_load", "attendees_list_back"}), TakeEvents());
}

}  // namespace
