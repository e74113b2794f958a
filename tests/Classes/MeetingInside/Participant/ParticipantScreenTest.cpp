// The participant list screen over a running meeting: refresh pacing on the test clock, the
// shown list of both modes, the case-sensitive search, the user sheet by permissions, the
// rename dialog with its typing rule and empty-name warning, kicking, and sheets closed by a
// leaving participant or a presenter change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/MeetingInside/Participant/NicknameEditRule.h"
#include "Classes/MeetingInside/Participant/ParticipantViewController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "tests/Classes/MeetingInside/Participant/ParticipantFixture.h"

namespace {

using participanttest::MakeUser;
using zmplatform::UIAlertController;
using zmplatform::Utf16;
using zmplatform::Utf16Range;

std::string Text(const char* key) { return ZMCommonString::getCommonStringByKey(key); }

std::vector<std::string> Titles(const std::shared_ptr<UIAlertController>& alert) {
    std::vector<std::string> out;
    if (alert)
        for (const auto& a : alert->actions()) out.push_back(a->title());
    return out;
}

bool Press(const std::shared_ptr<UIAlertController>& alert, const std::string& title) {
    if (!alert) return false;
    for (const auto& a : alert->actions())
        if (a->title() == title) return alert->pressAction(a.get());
    return false;
}

class ParticipantScreen : public participanttest::ParticipantMeeting {
protected:
    void SetUp() override {
        participanttest::ParticipantMeeting::SetUp();
        // Far from any refresh of an earlier test.
        Advance(10000);
    }
    void TearDown() override {
        vc.reset();
        loop.RunUntilIdle();
        participanttest::ParticipantMeeting::TearDown();
    }
    // The room: the local user first, then these (id, right, data state, nickname).
    void Room(std::vector<inmeetingtest::UserSpec> others, uint8_t localRight = 2, uint8_t localData = 0) {
        users().addUser(MakeUser({kLocal, localRight, localData, 1, {}, "Me Local"}));
        c.GetUserManager().GetUserObj(kLocal)->bUserRight = localRight;
        c.GetUserManager().GetUserObj(kLocal)->bDataState = localData;
        for (const auto& spec : others) {
            Seat(static_cast<uint32_t>(spec.id), "guest");
            users().addUser(MakeUser(spec));
        }
        loop.RunUntilIdle();
    }
    void Open(int64_t entrance = 0) {
        vc = ParticipantViewController::create();
        vc->participantViewModel()->setEntrance(entrance);
        vc->view();
        vc->viewWillAppear(false);
        loop.RunUntilIdle();
    }
    std::vector<uint64_t> ShownIds() const {
        std::vector<uint64_t> ids;
        for (const auto& u : vc->shownList()) ids.push_back(u->userInfo()->dwUserID);
        return ids;
    }
    long RowOf(uint64_t id) const {
        const auto& list = vc->shownList();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->userInfo()->dwUserID == id) return static_cast<long>(i);
        return -1;
    }
    void Search(const std::string& text) {
        vc->searchBar()->setText(text);
        vc->textDidChange(*vc->searchBar(), text);
    }

    std::shared_ptr<ParticipantViewController> vc;
};

TEST_F(ParticipantScreen, ABurstOfEntersRedrawsOnceAtOnceAndOnceAfterThePause) {
    Room({{20}});
    Open();
    const uint64_t atOpen = vc->refreshCount();
    Advance(1000);
    for (int i = 0; i < 20; ++i) {
        meetingInsideManager::instance().signalUserEnter.sendNext(MakeUser({uint64_t(100 + i)}));
        if (i == 0) EXPECT_EQ(atOpen + 1, vc->refreshCount()) << "the first redraws at once";
        Advance(5);
        loop.RunUntilIdle();
    }
    EXPECT_EQ(atOpen + 1, vc->refreshCount()) << "the rest of the burst waits";
    Advance(300);
    loop.RunUntilIdle();
    EXPECT_EQ(atOpen + 2, vc->refreshCount()) << "one trailing redraw";
    Advance(2000);
    loop.RunUntilIdle();
    EXPECT_EQ(atOpen + 2, vc->refreshCount());
    EXPECT_TRUE(vc->canReloadData());
}

// A thousand participants entering within a second: the list is redrawn about every 0.3 s
// while they come and holds them all 0.3 s after the last, never once per event.
TEST_F(ParticipantScreen, AFloodOfEntersKeepsUpWithoutARedrawPerEvent) {
    Room({{20}});
    Open();
    const uint64_t atOpen = vc->refreshCount();
    Advance(1000);
    for (int i = 0; i < 1000; ++i) {
        auto user = MakeUser({uint64_t(1000 + i)});
        users().addUser(user);
        meetingInsideManager::instance().signalUserEnter.sendNext(user);
        Advance(1);
        loop.RunUntilIdle();
    }
    EXPECT_LE(vc->refreshCount() - atOpen, 5u);
    Advance(300);
    loop.RunUntilIdle();
    EXPECT_EQ(1002u, vc->shownList().size());
    EXPECT_EQ(1002, vc->usersTableView()->numberOfRowsInSection(0));
}

TEST_F(ParticipantScreen, ChatModeListsOthersAndWithTheChatCheckOnlyLeadersForAnAttender) {
    struct Row {
        const char* name;
        uint8_t localRight, localData;
        bool chatCheck;
        std::vector<uint64_t> shown;
    };
    const std::vector<Row> rows = {
        {"attender, no check", 2, 0, false, {20, 21, 22, 23}},
        {"attender, check", 2, 0, true, {20, 21}},
        {"chair, check", 3, 0, true, {20, 21, 22, 23}},
        {"presenter, check", 2, 2, true, {20, 21, 22, 23}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        users().reset();
        Room({{20, 3}, {21, 2, 2}, {22, 2}, {23, 1}}, row.localRight, row.localData);
        MeetingRoomService::shareInstance()->currentRoomInfo()->bEnableChatCheck = row.chatCheck;
        Open(1);
        std::vector<uint64_t> shown = ShownIds();
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(row.shown, shown);
        EXPECT_EQ(Text("SelectChatUser"), vc->title());
        Advance(1000);
    }
    MeetingRoomService::shareInstance()->currentRoomInfo()->bEnableChatCheck = false;
}

TEST_F(ParticipantScreen, SearchIsCaseSensitiveAndEmptyTextShowsAll) {
    Room({{20, 2, 0, 1, {}, "Alice"}, {21, 2, 0, 1, {}, "alina"}, {22, 2, 0, 1, {}, "Bob"}});
    Open();
    EXPECT_EQ(4u, vc->shownList().size());
    struct Row {
        const char* text;
        std::vector<uint64_t> shown;
        bool emptyShown;
    };
    for (const Row& row : {Row{"Ali", {20}, false}, Row{"ali", {21}, false}, Row{"ALI", {}, true},
                           Row{"li", {20, 21}, false}, Row{"", {10, 20, 21, 22}, false}}) {
        SCOPED_TRACE(row.text);
        Search(row.text);
        std::vector<uint64_t> shown = ShownIds();
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(row.shown, shown);
        EXPECT_EQ(row.emptyShown, !vc->emptySearchLabel()->isHidden());
    }
    // A tap past the end of what the search shows does nothing.
    Search("Bob");
    vc->selectRow(3);
    vc->selectRow(-1);
    EXPECT_EQ(nullptr, vc->participantViewModel()->selectUser());
    EXPECT_EQ(nullptr, vc->userRightSheet());
}

// A participant who left while his row is still drawn (the redraw waits for the pause) opens
// no sheet.
TEST_F(ParticipantScreen, ARowOfAParticipantWhoLeftOpensNothing) {
    Room({{20}, {21}});
    Roles({70, 71}, {});
    Open();
    users().removeUserByUserId(20);  // within the pause: the list is not redrawn yet
    const long row = RowOf(kOther);
    ASSERT_GE(row, 0) << "still drawn";
    vc->selectRow(row);
    EXPECT_EQ(nullptr, vc->userRightSheet());
    EXPECT_EQ(nullptr, vc->participantViewModel()->selectUser());
    vc->selectRow(RowOf(21));
    EXPECT_TRUE(vc->userRightSheet()) << "the others still open theirs";
}

TEST_F(ParticipantScreen, TheSheetOffersWhatThePermissionsAllow) {
    struct Row {
        const char* name;
        std::vector<int64_t> local, others;
        bool ownRow;
        uint8_t dataState;
        std::vector<std::string> entries;  // empty: no sheet
    };
    const std::string cancel = Text("Cancel"), rename = Text("Change nickname"), kick = Text("KickOutMeetingRoom");
    const std::vector<Row> rows = {
        {"rename only", {70, 71}, {}, false, 0, {rename, cancel}},
        {"kick alone opens nothing", {67}, {}, false, 0, {}},
        {"everything on another row", {66, 67, 70, 71}, {65}, false, 0, {Text("award presenter"), rename, kick, cancel}},
        {"presenter entry on the presenter", {66}, {65}, false, 2, {Text("cancle presenter"), cancel}},
        {"66 without 65 for the user", {66, 67}, {}, false, 0, {}},
        {"own row: no kick", {65, 66, 67, 70}, {}, true, 0, {Text("award presenter"), rename, cancel}},
        {"another's row needs both 70 and 71", {70, 67}, {}, false, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        users().reset();
        Room({{20, 2, row.dataState}});
        Roles(row.local, row.others);
        Open();
        vc->selectRow(RowOf(row.ownRow ? uint64_t{kLocal} : kOther));
        EXPECT_EQ(row.entries, Titles(vc->userRightSheet()));
        EXPECT_NE(nullptr, vc->participantViewModel()->selectUser()) << "the selection stays";
        Advance(1000);
    }
}

TEST_F(ParticipantScreen, RenameOfAnotherGoesToTheRoomAndLeavesTheCachedLoginName) {
    Room({{20, 2, 0, 1, {}, "Bob"}});
    Roles({70, 71}, {});
    MeetingFrontService& front = MeetingFrontService::instance();
    LoginParamObj before;
    before.strLastNickName = "Kept";
    front.saveLoginParam2Cache(&before);
    Open();

    struct Row {
        uint64_t id;
        std::string name;
        std::string cached;
    };
    for (const Row& row : {Row{kOther, "Robert", "Kept"}, Row{kLocal, "Me Renamed", "Me Renamed"}}) {
        SCOPED_TRACE(row.name);
        vc->selectRow(RowOf(row.id));
        ASSERT_TRUE(Press(vc->userRightSheet(), Text("Change nickname")));
        auto dialog = vc->changeNicknameAlert();
        ASSERT_TRUE(dialog);
        ASSERT_EQ(1u, dialog->textFields().size());
        dialog->textFields()[0]->setText(row.name);
        dialog->textFields()[0]->sendActionsForControlEvents(zmplatform::UIControlEventEditingChanged);
        Written();
        ASSERT_TRUE(Press(dialog, Text("Ok")));
        EXPECT_EQ(std::vector<std::string>{std::to_string(row.id) + " info " + row.name}, Commands());
        EXPECT_EQ(nullptr, vc->participantViewModel()->selectUser());
        LoginParamObj after;
        front.getCachedLoginParam(&after);
        EXPECT_EQ(row.cached, after.strLastNickName.value_or(""));
        Advance(1000);
    }
}

TEST_F(ParticipantScreen, EmptyNameWarnsAndItsOkReopensTheDialog) {
    Room({{20, 2, 0, 1, {}, "Bob"}});
    Roles({70, 71}, {});
    Open();
    for (const std::string empty : {"", "   "}) {
        SCOPED_TRACE("'" + empty + "'");
        vc->selectRow(RowOf(kOther));
        ASSERT_TRUE(Press(vc->userRightSheet(), Text("Change nickname")));
        auto dialog = vc->changeNicknameAlert();
        dialog->textFields()[0]->setText(empty);
        dialog->textFields()[0]->sendActionsForControlEvents(zmplatform::UIControlEventEditingChanged);
        Written();
        ASSERT_TRUE(Press(dialog, Text("Ok")));
        EXPECT_TRUE(Commands().empty()) << "an empty name never reaches the room";
        ASSERT_TRUE(vc->emptyNicknameTipsAlert());
        EXPECT_EQ(Text("nickname empty"), vc->emptyNicknameTipsAlert()->message());
        ASSERT_TRUE(Press(vc->emptyNicknameTipsAlert(), Text("Ok")));
        ASSERT_NE(dialog, vc->changeNicknameAlert()) << "a new dialog";
        EXPECT_EQ("Bob", vc->changeNicknameAlert()->textFields()[0]->text());
        ASSERT_TRUE(Press(vc->changeNicknameAlert(), Text("Cancel")));
        EXPECT_EQ(nullptr, vc->participantViewModel()->selectUser());
    }
}

TEST_F(ParticipantScreen, KickSendsTheKickedUserToTheRoom) {
    Room({{20}});
    Roles({67, 70, 71}, {});
    Open();
    vc->selectRow(RowOf(kOther));
    Written();
    ASSERT_TRUE(Press(vc->userRightSheet(), Text("KickOutMeetingRoom")));
    std::vector<std::string> kicked;
    for (const auto& m : Written())
        if (m.id == 6506) kicked.push_back(inmeetingtest::Field(m.text, "UserID"));
    EXPECT_EQ(std::vector<std::string>{"20"}, kicked);
    EXPECT_EQ(nullptr, vc->participantViewModel()->selectUser());
}

// The screen turns to every orientation; landscape hides the status bar, and a turn seen at the
// next layout shows or hides it again.
TEST_F(ParticipantScreen, LandscapeHidesTheStatusBarAndATurnBringsItBack) {
    Room({{20}});
    auto room = MeetingRoomService::shareInstance();
    room->setIsLandscape(true);
    Open();
    EXPECT_TRUE(vc->shouldAutorotate());
    EXPECT_EQ(unsigned(zmplatform::UIInterfaceOrientationMaskAll), vc->supportedInterfaceOrientations());
    EXPECT_TRUE(vc->prefersStatusBarHidden());
    struct Turn {
        bool landscape;
        bool hidden;
    };
    for (const Turn& turn : {Turn{false, false}, Turn{false, false}, Turn{true, true}}) {
        SCOPED_TRACE(turn.landscape);
        const uint64_t updates = vc->statusBarAppearanceUpdates();
        const bool changes = room->isLandscape() != turn.landscape;
        room->setIsLandscape(turn.landscape);
        vc->viewWillLayoutSubviews();
        EXPECT_EQ(turn.hidden, vc->prefersStatusBarHidden());
        EXPECT_EQ(updates + (changes ? 1 : 0), vc->statusBarAppearanceUpdates()) << "an update only on a turn";
    }
    room->setIsLandscape(false);
}

// Rights withdrawn while the sheet is open: its entries act on the rights held when pressed.
TEST_F(ParticipantScreen, EntriesOfAnOpenSheetCheckTheRightAgain) {
    struct Row {
        const char* name;
        std::string entry;
        std::vector<int64_t> after;
    };
    const std::vector<Row> rows = {
        {"kick", Text("KickOutMeetingRoom"), {66, 70, 71}},
        {"rename", Text("Change nickname"), {66, 67}},
        {"presenter", Text("award presenter"), {67, 70, 71}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        users().reset();
        Room({{20, 2, 0, 1, {}, "Bob"}});
        Roles({66, 67, 70, 71}, {65});
        Open();
        vc->selectRow(RowOf(kOther));
        ASSERT_TRUE(vc->userRightSheet());
        Roles(row.after, {65});
        Written();
        ASSERT_TRUE(Press(vc->userRightSheet(), row.entry));
        if (auto dialog = vc->changeNicknameAlert()) {
            dialog->textFields()[0]->setText("Robert");
            dialog->textFields()[0]->sendActionsForControlEvents(zmplatform::UIControlEventEditingChanged);
            Press(dialog, Text("Ok"));
        }
        std::vector<int> sent;
        for (const auto& m : Written())
            if (m.id == 6506 || m.id == 6509) sent.push_back(m.id);
        EXPECT_TRUE(sent.empty()) << sent.size() << " commands";
        EXPECT_EQ(nullptr, vc->participantViewModel()->selectUser());
        Advance(1000);
    }
}

TEST_F(ParticipantScreen, ALeavingOrChangingParticipantClosesWhatWasOpenForHim) {
    Room({{20}, {21}});
    Roles({66, 70, 71}, {65});
    Open();
    struct Row {
        const char* name;
        bool dialog;
        std::function<void()> event;
        bool closes;
    };
    auto presenterChange = [](uint64_t id, uint8_t state) {
        return [id, state] {
            auto r = std::make_shared<insideOnUserDataState>();
            r->dwStateUserID = static_cast<int64_t>(id);
            r->bDataState = state;
            meetingInsideManager::instance().signalUserDataState.sendNext(r);
        };
    };
    const std::vector<Row> rows = {
        {"another leaves", false, [] { users().removeUserByUserId(21); }, false},
        {"another presents", false, presenterChange(21, 2), false},
        {"same presenter state", false, presenterChange(20, 0), false},
        {"he presents", false, presenterChange(20, 2), true},
        {"he leaves, sheet", false, [] { users().removeUserByUserId(20); }, true},
        {"he leaves, dialog", true, [] { users().removeUserByUserId(20); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        users().addUser(MakeUser({20}));
        users().addUser(MakeUser({21}));
        Advance(1000);
        vc->reloadTableView();
        vc->selectRow(RowOf(kOther));
        ASSERT_TRUE(vc->userRightSheet());
        if (row.dialog) ASSERT_TRUE(Press(vc->userRightSheet(), Text("Change nickname")));
        row.event();
        loop.RunUntilIdle();
        const bool open = row.dialog ? vc->changeNicknameAlert() != nullptr : vc->userRightSheet() != nullptr;
        EXPECT_EQ(!row.closes, open);
        EXPECT_EQ(row.closes, vc->participantViewModel()->selectUser() == nullptr);
    }
}

TEST(NicknameRule, LimitEmojiAndComposedCharacters) {
    const std::string hundred(100, 'a');
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // a joined pair, 5 units
    const std::string accented = "e\xCC\x81";                                      // e + combining acute
    struct Row {
        const char* name;
        std::string text;
        Utf16Range range;
        std::string replacement;
        size_t limit;
        bool accept;
        std::optional<std::string> replaced;
    };
    const std::vector<Row> rows = {
        {"within the limit", "abc", {3, 0}, "d", 20, true, std::nullopt},
        {"21st character refused", std::string(20, 'x'), {20, 0}, "y", 20, false, std::string(20, 'x')},
        {"paste cut to 64", "", {0, 0}, hundred, 64, false, std::string(64, 'a')},
        {"paste cut to 20", "", {0, 0}, hundred, 20, false, std::string(20, 'a')},
        {"composed character not split", "", {0, 0}, std::string(19, 'b') + accented + "zz", 20, false,
         std::string(19, 'b')},
        {"emoji refused", "ab", {2, 0}, "\xF0\x9F\x98\x80", 64, false, std::nullopt},
        {"control character refused", "ab", {2, 0}, "c\nd", 64, false, std::nullopt},
        {"bytes that are no UTF-8 refused", "ab", {2, 0}, "c\xFF\xFE", 64, false, std::nullopt},
        {"a cut-off UTF-8 sequence refused", "ab", {2, 0}, "c\xE2\x80", 64, false, std::nullopt},
        {"right-to-left override refused", "ab", {2, 0}, "c\xE2\x80\xAE" "d", 64, false, std::nullopt},
        {"directional isolate refused", "ab", {2, 0}, "\xE2\x81\xA7" "d", 64, false, std::nullopt},
        {"later emoji refused", "ab", {2, 0}, "\xF0\x9F\xA4\x94", 64, false, std::nullopt},
        {"later emoji in a long paste refused", "", {0, 0}, hundred + "\xF0\x9F\xAB\xA0", 64, false, std::nullopt},
        {"letters of right-to-left scripts pass", "ab", {2, 0}, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 64, true,
         std::nullopt},
        {"a real replacement character passes", "ab", {2, 0}, "\xEF\xBF\xBD", 64, true, std::nullopt},
        {"nine-key placeholder passes", "ab", {2, 0}, "\xE2\x9E\x8B", 64, true, std::nullopt},
        {"deletion in an over-long field ends at the limit", std::string(30, 'q'), {29, 1}, "", 20, false,
         std::string(20, 'q')},
        {"deletion within the limit", "abc", {2, 1}, "", 20, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const participant::NicknameEdit edit = participant::EditNickname(row.text, row.range, row.replacement, row.limit);
        EXPECT_EQ(row.accept, edit.accept);
        EXPECT_EQ(row.replaced, edit.replaceText);
    }
    // A joined emoji sequence straddling the limit goes whole (pasted names are cut, not refused
    // for what was typed before).
    EXPECT_EQ(std::string(18, 'c'), participant::CutNickname(std::string(18, 'c') + family, 20));
    EXPECT_LE(Utf16::length(participant::CutNickname(std::string(18, 'c') + family, 20)), 20u);
}

}  // namespace

namespace {

// The dialog's field follows the rule with the limit of the current server: 20 with public login.
TEST_F(ParticipantScreen, RenameFieldKeepsThePublicLoginLimit) {
    ASSERT_TRUE(MeetingFrontService::instance().bPublicLogin()) << "the default server";
    Room({{20, 2, 0, 1, {}, "Bob"}});
    Roles({70, 71}, {});
    Open();
    vc->selectRow(RowOf(kOther));
    ASSERT_TRUE(Press(vc->userRightSheet(), Text("Change nickname")));
    zmplatform::UITextField& field = *vc->changeNicknameAlert()->textFields()[0];
    field.setText(std::string(20, 'x'));
    EXPECT_FALSE(vc->shouldChangeCharactersInRange(field, {20, 0}, "y")) << "the 21st character";
    EXPECT_EQ(std::string(20, 'x'), field.text());
    field.setText("");
    EXPECT_FALSE(vc->shouldChangeCharactersInRange(field, {0, 0}, std::string(100, 'p')));
    EXPECT_EQ(std::string(20, 'p'), field.text());
    EXPECT_EQ(std::string(20, 'p'), vc->pendingNickname()) << "what Ok sends";
}

}  // namespace

