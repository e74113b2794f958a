// The chat over a running meeting: the participant list's meeting (the local user "member"
// 10, user 20 named Bob, user 30 named Cleo) with the chat rights a test gives the local user,
// a small emoticon set (smile 12, ok 3), the usage events read back and the chat messages the
// room's writer sent, as "<destination> <text>".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Adaptor/RolePermissionEngineManager/RolePermissionManager.h"
#include "Classes/MeetingInside/Chat/ChatViewModel.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/records/InMeetingRecords.h"
#include "tests/Classes/MeetingInside/Chat/EmoticonFiles.h"
#include "tests/Classes/MeetingInside/Participant/ParticipantFixture.h"
#include "tests/support/TestSupport.h"

namespace chattest {

constexpr uint64_t kBob = 20, kCleo = 30;

class ChatMeeting : public participanttest::ParticipantMeeting {
public:
    void SetUp() override {
        participanttest::ParticipantMeeting::SetUp();
        Seat(static_cast<uint32_t>(kBob), "guest").strNickName = "Bob";
        Seat(static_cast<uint32_t>(kCleo), "guest").strNickName = "Cleo";
        users().addUser(inmeetingtest::MakeUser({kBob, 2, 0, 1, {}, "Bob"}));
        users().addUser(inmeetingtest::MakeUser({kCleo, 2, 0, 1, {}, "Cleo"}));
        WriteEmoticonSet(dir.path(), {{"smile", "12"}, {"ok", "3"}});
        ChatViewModel::setUsagePoster([this](const std::string& e) { usage.push_back(e); });
        Rights({44, 45, 46});
        loop.RunUntilIdle();
        Written();
    }
    void TearDown() override {
        vm.reset();
        ChatViewModel::setUsagePoster(nullptr);
        EmoticonPackage::setBundlePath("");
        participanttest::ParticipantMeeting::TearDown();
    }

    using participanttest::ParticipantMeeting::Roles;
    // The local user's chat permissions, announced as the permission manager does.
    void Rights(const std::vector<int64_t>& local) {
        Roles(local, {});
        RolePermissionManager::shared().postPermissionChangeNotify();
        loop.RunUntilIdle();
    }

    std::shared_ptr<ChatViewModel> Make() {
        vm = ZMViewModel::create<ChatViewModel>();
        return vm;
    }

    // An edit as the input box makes it: offered to the view model, applied when allowed
    // (the caret after it), the text then stored back as the box does.
    bool Edit(size_t location, size_t length, const std::string& replacement) {
        if (!vm->changeTextInRange(location, length, replacement)) return false;
        zmplatform::NSAttributedString text = vm->content();
        text.replaceCharacters({location, length}, zmplatform::NSAttributedString(replacement));
        vm->setContent(text);
        // The screen opens the picker at the typed at sign and sets the index back to idle.
        if (vm->insertIndex() > 0) {
            ++pickers;
            vm->setInsertIndex(-1);
        }
        return true;
    }
    // Types text at the end, a character at a time.
    void Type(const std::string& text) {
        for (char ch : text) Edit(vm->content().length(), 0, std::string(1, ch));
    }
    bool Backspace(size_t at) { return Edit(at, 1, ""); }
    // The picker's choice.
    void Pick(uint64_t user) {
        vm->setChatToUserID(user);
        vm->setInsertIndex(0);
    }
    // Runs the send command: "" when it completed, else the error's text.
    std::string Send() {
        std::string error;
        vm->sendCommand()->execute(zmplatform::rx::Unit()).subscribe([](const zmplatform::rx::Unit&) {},
                                                                     [&](const zmplatform::Error& e) {
                                                                         error = e.localizedDescription();
                                                                         if (error.empty()) error = "error";
                                                                     });
        loop.RunUntilIdle();
        return error;
    }
    // The chat messages written since the last call, as "<destination> <text>".
    std::vector<std::string> Chats() {
        std::vector<std::string> out;
        for (const adaptortest::RoomMsg& m : Written())
            if (m.id == 6512)
                out.push_back(inmeetingtest::Field(m.text, "DstUserID") + " " + inmeetingtest::Field(m.text, "Text"));
        return out;
    }
    // A message the room delivers.
    static void Arrive(uint64_t from, uint64_t to, const std::string& text) {
        auto e = std::make_shared<insideOnChatMsgState>();
        e->chatMsg->src_user_id = static_cast<int64_t>(from);
        e->chatMsg->dst_user_id = static_cast<int64_t>(to);
        e->chatMsg->msg = text;
        meetingInsideManager::instance().signalChatMsg.sendNext(e);
    }

    zmtest::TempDir dir;
    std::shared_ptr<ChatViewModel> vm;
    std::vector<std::string> usage;
    int pickers = 0;
};

}  // namespace chattest
