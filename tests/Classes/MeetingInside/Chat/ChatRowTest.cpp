// The chat list's entries and rows: titles with their fonts and colours for public and private
// messages both ways, the local clock with leading zeros, bodies with emoticons, relayed
// senders, hostile text from the room, and a row following its entry.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "Classes/MeetingInside/Chat/ChatMessageCell.h"
#include "Classes/MeetingInside/Chat/ChatMessageViewModel.h"
#include "Classes/MeetingInside/Chat/ChatText.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/records/AppShell.h"
#include "platform/foundation/Bundle.h"
#include "platform/dispatch/WallClock.h"
#include "tests/Classes/MeetingInside/Chat/ChatFixture.h"

namespace {

using chattest::kBob;
using zmplatform::NSAttributedString;
using zmplatform::Utf16;

// Seconds since 1970 of today's hour:minute in the local time zone.
double LocalTime(int hour, int minute) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = 30;
    t.tm_isdst = -1;
    return static_cast<double>(std::mktime(&t));
}

// "text|size|RRGGBB" of the run holding the first occurrence of part.
std::string StyleOf(const NSAttributedString& s, const std::string& part) {
    const size_t at = s.string().find(part);
    if (at == std::string::npos) return "<missing " + part + ">";
    zmplatform::Utf16Range run;
    const zmplatform::TextAttributes a = s.attributesAt(Utf16::indexOfOffset(s.string(), at), &run);
    char colour[8] = "none";
    if (a.foregroundColor) {
        const auto c = *a.foregroundColor;
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", static_cast<int>(std::lround(c.red() * 255)),
                      static_cast<int>(std::lround(c.green() * 255)), static_cast<int>(std::lround(c.blue() * 255)));
    }
    const std::string size = a.font ? std::to_string(static_cast<int>(a.font->pointSize())) : "none";
    return Utf16::substring(s.string(), run) + "|" + size + "|" + colour;
}

class ChatRows : public chattest::ChatMeeting {
protected:
    void SetUp() override {
        chattest::ChatMeeting::SetUp();
        // The app's English texts.
        setCommonStringLookup([en = zmplatform::Bundle(ZM_APP_BUNDLE_SOURCE, {"en"})](const std::string& key) {
            return en.localizedString(key);
        });
    }
    void TearDown() override {
        setCommonStringLookup(nullptr);
        zmplatform::WallClock::Pin(1.8e9);
        chattest::ChatMeeting::TearDown();
    }
    static std::shared_ptr<ChatMessageViewModel> Received(int64_t from, int64_t to, const std::string& text,
                                                         int64_t proxyType = 0, const std::string& proxyName = "") {
        ChatMsgInfoObj msg;
        msg.src_user_id = from;
        msg.dst_user_id = to;
        msg.msg = text;
        msg.src_real_user->user_type = proxyType;
        msg.src_real_user->user_id = proxyType == 7 ? 4242 : 0;
        msg.src_real_user->display_name = proxyName;
        return ChatMessageViewModel::initWithChatMessageInfoObject(msg);
    }
};

TEST_F(ChatRows, TitlesByDirectionAndTarget) {
    struct Case {
        const char* what;
        int hour, minute;
        std::function<std::shared_ptr<ChatMessageViewModel>()> make;
        std::string title;
        std::vector<std::pair<std::string, std::string>> styles;  // part, "text|size|colour"
    };
    const std::vector<Case> cases = {
        {"received from Bob to everyone", 9, 5, [] { return Received(kBob, 0, "hi"); }, "Bob 09:05",
         {{"Bob", "Bob|15|9A9DA2"}, {"09:05", "09:05|13|B5B8BE"}, {" ", " |none|none"}}},
        {"own to everyone", 14, 30, [] { return ChatMessageViewModel::initWithLocalUserId(kLocal, 0, "hi"); },
         "14:30 Me", {{"14:30", "14:30|13|B5B8BE"}, {"Me", "Me|15|9A9DA2"}}},
        {"own to Bob", 0, 7, [] { return ChatMessageViewModel::initWithLocalUserId(kLocal, kBob, "hi"); },
         "00:07 Privately to Bob", {{"00:07", "00:07|13|B5B8BE"}, {"Privately", " Privately to |15|9A9DA2"}, {"Bob", "Bob|15|3290F6"}}},
        {"received from Bob to the local user", 23, 59, [] { return Received(kBob, kLocal, "hi"); },
         "Bob to Me (private) 23:59",
         {{"Bob", "Bob to |15|9A9DA2"}, {"Me", "Me|15|3290F6"}, {"23:59", "23:59|13|B5B8BE"}}},
        {"relayed from a live viewer", 9, 5, [] { return Received(99, 0, "hi", 7, "Viewer"); }, "Viewer 09:05",
         {{"Viewer", "Viewer|15|9A9DA2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zmplatform::WallClock::Pin(LocalTime(c.hour, c.minute));
        auto entry = c.make();
        EXPECT_EQ(c.title, entry->title().string());
        for (const auto& [part, style] : c.styles) EXPECT_EQ(style, StyleOf(entry->title(), part)) << part;
    }
    zmplatform::WallClock::Pin(LocalTime(9, 5));
    auto relayed = Received(99, 0, "x", 7, "Viewer");
    EXPECT_EQ(4242u, relayed->fromUserId) << "the relayed sender, though not in the meeting";
    EXPECT_EQ(1, relayed->type);
}

TEST_F(ChatRows, BodiesAndHostileText) {
    struct Case {
        std::string text;
        std::string shown;  // attachments as "#"
        std::string title;  // for a sender named by the room
    };
    auto shown = [](const NSAttributedString& s) {
        std::string out;
        for (const auto& run : s.runs())
            out += run.attributes.attachment ? std::string(run.range.length, '#') : Utf16::substring(s.string(), run.range);
        return out;
    };
    zmplatform::WallClock::Pin(LocalTime(9, 5));
    const std::vector<Case> cases = {
        {"a/:E12(SMILE)b/:e3(ok)", "a#b#", ""},
        {"/:E77(NOPE) stays", "/:E77(NOPE) stays", ""},
        {"bad\xFF\x01\xE2\x80\xAEtext\xEF\xBF\xBC", "bad\xEF\xBF\xBDtext", ""},
        {std::string(64 * 1024, 'x'), std::string(chat::kMaxMessageBytes - 3, 'x') + "\xE2\x80\xA6", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        auto entry = Received(kBob, 0, c.text);
        EXPECT_EQ(c.shown, shown(entry->content));
    }
    // A name from the room is cleaned and bounded too.
    auto entry = Received(kBob, 0, "x");
    entry->updateTitleString("Eve\xE2\x80\xAE" + std::string(1000, 'e'));
    EXPECT_EQ(0u, entry->title().string().find("Eve" + std::string(chat::kMaxNameBytes - 6, 'e') + "\xE2\x80\xA6 09:05"));
}

TEST_F(ChatRows, ARowFollowsOnlyTheEntryItShows) {
    zmplatform::WallClock::Pin(LocalTime(9, 5));
    auto first = Received(kBob, 0, "one");
    auto second = Received(chattest::kCleo, 0, "two");
    first->setHorizontalConstant(40);
    first->setVerticalConstant(25);
    auto row = zmplatform::make<ChatMessageSendToMeCell>();
    row->bindViewModel(first);
    EXPECT_EQ("Bob 09:05", row->titleLabel()->text());
    EXPECT_EQ("one", row->contentLabel()->text());
    EXPECT_EQ(25, row->bubbleLeadingOrTrailingConstraint()->constant()) << "the portrait value is applied last";
    first->setHorizontalConstant(60);
    EXPECT_EQ(60, row->bubbleLeadingOrTrailingConstraint()->constant());
    first->updateTitleString("Robert");
    EXPECT_EQ("Robert 09:05", row->titleLabel()->text());

    row->bindViewModel(second);
    first->updateTitleString("Bobby");
    first->setVerticalConstant(99);
    EXPECT_EQ("Cleo 09:05", row->titleLabel()->text());
    EXPECT_EQ(0, row->bubbleLeadingOrTrailingConstraint()->constant());
}

}  // namespace
