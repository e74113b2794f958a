// The chat view model over a running meeting: unread counting, the states from the chat
// rights, private mentions typed, picked, edited, sent and lost, renames, and what is written
// to the room.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "tests/Classes/MeetingInside/Chat/ChatFixture.h"

namespace {

using chattest::kBob;
using chattest::kCleo;
using Texts = std::vector<std::string>;
using zmplatform::NSAttributedString;
using zmplatform::Utf16Range;

class ChatModel : public chattest::ChatMeeting {};

TEST_F(ChatModel, ArrivalsWhileClosedCountOpeningResetsOwnNeverCount) {
    Make();
    EXPECT_EQ(Texts{}, usage);
    Arrive(kBob, 0, "one");
    Arrive(kCleo, 0, "two");
    EXPECT_EQ(2, vm->unreadMessageCount());
    vm->willAppearSignal().sendNext({});
    EXPECT_EQ(0, vm->unreadMessageCount());
    Arrive(kBob, 0, "three");
    EXPECT_EQ(0, vm->unreadMessageCount()) << "read as it arrives";
    vm->willDisappearSignal().sendNext({});
    Type("mine");
    EXPECT_EQ("", Send());
    // The room's echo of what the local user sent is neither counted nor listed twice.
    Arrive(kLocal, 0, "mine");
    EXPECT_EQ(0, vm->unreadMessageCount());
    Arrive(kBob, kLocal, "four");
    EXPECT_EQ(1, vm->unreadMessageCount());
    Texts listed;
    for (const auto& m : vm->dataSource()) listed.push_back(std::to_string(m->type) + " " + m->serverText);
    EXPECT_EQ((Texts{"1 one", "1 two", "1 three", "0 mine", "1 four"}), listed);
    EXPECT_EQ((Texts{"chat_load", "chat_back", "chat_send"}), usage);
}

TEST_F(ChatModel, StatesFollowTheRights) {
    struct Case {
        std::vector<int64_t> rights;
        int64_t state;
        bool atOpensPicker;
        std::string sendError;  // "" sent to everyone
    };
    const std::vector<Case> cases = {
        {{44, 45, 46}, 3, true, ""},
        {{44, 45}, 1, false, ""},
        {{44, 46}, 2, true, "BanGroupChat"},
        {{45, 46}, 0, false, "CloseChat"},
        {{}, 0, false, "CloseChat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.rights));
        Rights(c.rights);
        Make();
        EXPECT_EQ(c.state, vm->state());
        pickers = 0;
        Type("a@b");
        EXPECT_EQ(c.atOpensPicker ? 1 : 0, pickers);
        EXPECT_EQ("a@b", vm->content().string());
        const std::string error = Send();
        if (c.sendError.empty()) {
            EXPECT_EQ("", error);
            EXPECT_EQ(Texts{"0 a@b"}, Chats());
            EXPECT_EQ("", vm->content().string());
        } else {
            EXPECT_EQ(c.sendError, error) << "the key's text, or the key itself without a table";
            EXPECT_EQ(Texts{}, Chats());
            EXPECT_EQ("a@b", vm->content().string()) << "a refused send keeps the text";
        }
    }
}

TEST_F(ChatModel, AMentionSendsPrivatelyWithoutItAndClearsTheTarget) {
    Make();
    Type("Hi @");
    EXPECT_EQ(1, pickers);
    EXPECT_EQ(4, vm->oldInsertIndex());
    Pick(kBob);
    EXPECT_EQ("Hi @Bob", vm->content().string());
    EXPECT_EQ("Hi @Bob", vm->attributedText().string());
    EXPECT_EQ((Utf16Range{3, 4}), vm->privateChatCharRange());
    EXPECT_EQ(-1, vm->insertIndex());
    Type(" there");
    EXPECT_TRUE(vm->validSend());
    EXPECT_EQ("", Send());
    EXPECT_EQ(Texts{"20 Hi  there"}, Chats());
    EXPECT_EQ(0u, vm->chatToUserID());
    EXPECT_EQ((Utf16Range{0, 0}), vm->privateChatCharRange());
    ASSERT_EQ(1u, vm->dataSource().size());
    EXPECT_EQ(kBob, vm->dataSource()[0]->toUserId);
    // The next message goes to everyone again.
    Type("all");
    EXPECT_EQ("", Send());
    EXPECT_EQ(Texts{"0 all"}, Chats());
}

TEST_F(ChatModel, EditsAroundTheMention) {
    struct Case {
        const char* what;
        std::function<bool(ChatModel&)> edit;
        bool allowed;
        std::string text;
        Utf16Range mention;  // {0, 0}: none (and no target)
    };
    // "ab @Bob cd": the mention stands at 3, four long.
    const std::vector<Case> cases = {
        {"backspace on its last character", [](ChatModel& t) { return t.Backspace(6); }, false, "ab  cd", {0, 0}},
        {"backspace inside it", [](ChatModel& t) { return t.Backspace(4); }, false, "ab @Bob cd", {3, 4}},
        {"backspace on its at sign", [](ChatModel& t) { return t.Backspace(3); }, false, "ab @Bob cd", {3, 4}},
        {"typing inside it", [](ChatModel& t) { return t.Edit(5, 0, "x"); }, false, "ab @Bob cd", {3, 4}},
        {"typing before it", [](ChatModel& t) { return t.Edit(0, 0, "xyz"); }, true, "xyzab @Bob cd", {6, 4}},
        {"typing before it at its start", [](ChatModel& t) { return t.Edit(3, 0, "@Bob "); }, true,
         "ab @Bob @Bob cd", {8, 4}},
        {"deleting before it", [](ChatModel& t) { return t.Backspace(0); }, true, "b @Bob cd", {2, 4}},
        {"typing after it", [](ChatModel& t) { return t.Edit(8, 0, "!"); }, true, "ab @Bob !cd", {3, 4}},
        {"replacing across it from before", [](ChatModel& t) { return t.Edit(1, 5, "Z"); }, true, "aZb cd", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        Type("ab @");
        Pick(kBob);
        Type(" cd");
        ASSERT_EQ("ab @Bob cd", vm->content().string());
        EXPECT_EQ(c.allowed, c.edit(*this));
        EXPECT_EQ(c.text, vm->content().string());
        EXPECT_EQ(c.mention, vm->privateChatCharRange());
        EXPECT_EQ(c.mention.length != 0 ? kBob : 0u, vm->chatToUserID());
    }
}

TEST_F(ChatModel, LosingRightsAndTargets) {
    struct Case {
        const char* what;
        std::function<void(ChatModel&)> loss;
        std::string text;
        std::string sent;  // what Send writes then ("" nothing)
    };
    const std::vector<Case> cases = {
        {"public chat lost", [](ChatModel& t) { t.Rights({44, 46}); }, "", ""},
        {"private chat lost", [](ChatModel& t) { t.Rights({44, 45}); }, "to @Bob now", "0 to @Bob now"},
        {"the room switches private chat off",
         [](ChatModel& t) {
             t.Roles({44, 45}, {});
             meetingInsideManager::instance().signalRoomEnableP2PChat.sendNext(false);
         },
         "to @Bob now", "0 to @Bob now"},
        {"the target leaves", [](ChatModel&) { UsersService::shareInstance().removeUserByUserId(kBob); }, "to @Bob now",
         "0 to @Bob now"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rights({44, 45, 46});
        users().addUser(inmeetingtest::MakeUser({kBob, 2, 0, 1, {}, "Bob"}));
        Make();
        Type("to @");
        Pick(kBob);
        Type(" now");
        c.loss(*this);
        EXPECT_EQ(0u, vm->chatToUserID());
        EXPECT_EQ((Utf16Range{0, 0}), vm->privateChatCharRange());
        EXPECT_EQ(c.text, vm->content().string());
        Send();
        EXPECT_EQ(c.sent.empty() ? Texts{} : Texts{c.sent}, Chats());
    }
}

// A target picked while no at sign waits (the rights were reset meanwhile) is put at the end
// with its own at sign, once; one picked without private chat or who left is dropped.
TEST_F(ChatModel, LatePicks) {
    Make();
    Type("Hi @");
    Rights({44, 46});  // public chat lost: the text and the waiting at sign go
    Type("x");
    int zeros = 0;
    auto counting = vm->contentProperty().signal().subscribe([&](const NSAttributedString&) { ++zeros; });
    Pick(kBob);
    EXPECT_EQ("x@Bob", vm->content().string());
    EXPECT_EQ((Utf16Range{1, 4}), vm->privateChatCharRange());
    EXPECT_EQ(-1, vm->insertIndex()) << "the insertion does not call itself again";
    EXPECT_EQ(kBob, vm->chatToUserID());
    counting.dispose();

    Rights({44, 45});
    Make();
    Type("y");
    Pick(kBob);
    EXPECT_EQ("y", vm->content().string()) << "no private chat";
    EXPECT_EQ(0u, vm->chatToUserID());

    Rights({44, 45, 46});
    Make();
    Type("z@");
    vm->setChatToUserID(777);  // not in the meeting
    vm->setInsertIndex(0);
    EXPECT_EQ("z@", vm->content().string());
    EXPECT_EQ(0u, vm->chatToUserID());
}

TEST_F(ChatModel, ARenameRetitlesThatUsersMessagesOnly) {
    Make();
    Arrive(kBob, 0, "from bob");
    Arrive(kCleo, 0, "from cleo");
    Type("@");
    Pick(kBob);
    Type(" psst");
    Send();
    auto renamed = inmeetingtest::MakeUser({kBob, 2, 0, 1, {}, "Robert"});
    meetingInsideManager::instance().signalUserUpdateInfo.sendNext(renamed);
    auto messages = vm->dataSource();
    ASSERT_EQ(3u, messages.size());
    EXPECT_EQ(0u, messages[0]->title().string().find("Robert "));
    EXPECT_EQ(0u, messages[1]->title().string().find("Cleo "));
    EXPECT_NE(std::string::npos, messages[2]->title().string().find("Bob")) << "sent to him: the old name stays";
    // A rename of the local user changes nothing.
    meetingInsideManager::instance().signalUserUpdateInfo.sendNext(inmeetingtest::MakeUser({kLocal, 2, 0, 1, {}, "Me2"}));
    EXPECT_EQ(0u, vm->dataSource()[0]->title().string().find("Robert "));
}

TEST_F(ChatModel, WhatIsWrittenToTheRoom) {
    Make();
    // An emoticon goes as its code.
    NSAttributedString text("a");
    text.append(EmoticonTextAttachment::imageText(*EmoticonPackage::emoticonWithStr("/:E12(SMILE)"),
                                                  zmplatform::UIFont::systemFontOfSize(15)));
    vm->setContent(text);
    EXPECT_TRUE(vm->validSend());
    EXPECT_EQ("", Send());
    EXPECT_EQ(Texts{"0 a/:E12(SMILE)"}, Chats());
    // Blank texts and a lone mention cannot be sent; an over-long text is refused and kept.
    for (const std::string blank : {" \n\t", ""}) {
        vm->setContent(NSAttributedString(blank));
        EXPECT_FALSE(vm->validSend());
    }
    Type("@");
    Pick(kBob);
    EXPECT_FALSE(vm->validSend()) << "the mention alone";
    Type(" ");
    EXPECT_FALSE(vm->validSend());
    Type("x");
    EXPECT_TRUE(vm->validSend());
    vm->setContent(NSAttributedString(std::string(chat::kMaxMessageBytes + 1, 'x')));
    EXPECT_EQ("ChatTextTooLong", Send());
    EXPECT_EQ(Texts{}, Chats());
    EXPECT_EQ(chat::kMaxMessageBytes + 1, vm->content().length());
    vm->setContent(NSAttributedString(std::string(chat::kMaxMessageBytes, 'x')));
    EXPECT_EQ("", Send());
    EXPECT_EQ(1u, Chats().size());
}

}  // namespace
