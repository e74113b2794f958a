// The signed-out join history in the user defaults: one list per login server, newest first,
// at most five, a room joined again moved to the front, deletes by room number, clearing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/Login/JoinMeeting/ZMJoinDropdownService.h"
#include "platform/foundation/UserDefaults.h"

using namespace zmplatform;

namespace {

class JoinHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZMJoinDropdownService::Hooks h;
        h.defaults = [this]() -> UserDefaults& { return store; };
        h.serverAddress = [this] { return address; };
        h.isLogOut = [] { return true; };
        ZMJoinDropdownService::install(std::move(h));
    }
    void TearDown() override {
        ZMJoinDropdownService::install({});
    }

    static ZMJoinDropdownService::Entry Room(const std::string& number, const std::string& name = "") {
        auto e = std::make_shared<tagJoinMeetingRecordObj>();
        e->joinValue = number;
        e->roomName = name;
        return e;
    }
    std::vector<std::string> Numbers() {
        std::vector<std::string> out;
        ZMJoinDropdownService::joinMeetingDropdownList([&](ZMJoinDropdownService::Entries entries) {
            for (const auto& e : entries) out.push_back(e->joinValue.value_or("?"));
        });
        return out;
    }

    UserDefaults store;
    std::string address = "10.0.0.1";
};

TEST_F(JoinHistoryTest, NewestFirstAtMostFiveAndAJoinedRoomMovesToTheFront) {
    struct Step {
        const char* add;
        std::vector<std::string> after;
    } steps[] = {
        {"1", {"1"}},
        {"2", {"2", "1"}},
        {"1", {"1", "2"}},
        {"3", {"3", "1", "2"}},
        {"4", {"4", "3", "1", "2"}},
        {"5", {"5", "4", "3", "1", "2"}},
        {"6", {"6", "5", "4", "3", "1"}},  // the oldest goes
        {"3", {"3", "6", "5", "4", "1"}},  // a room already there does not push one out
    };
    for (const Step& s : steps) {
        ZMJoinDropdownService::addJoinMeetingDropdown(Room(s.add, "Room " + std::string(s.add)));
        EXPECT_EQ(Numbers(), s.after) << "after adding " << s.add;
    }
    // Stored under the server's own key, each entry with its name.
    EXPECT_EQ(ZMJoinDropdownService::joinMeetingHistoryKey(), "config_joinMeetingHistory10.0.0.1");
    EXPECT_EQ(store.array("config_joinMeetingHistory10.0.0.1").size(), 5u);
    EXPECT_EQ(ZMJoinDropdownService::localList().front()->roomName, std::optional<std::string>("Room 3"));
}

TEST_F(JoinHistoryTest, ListsOfServersDoNotMixAndAnyAddressIsAKey) {
    ZMJoinDropdownService::addJoinMeetingDropdown(Room("900"));
    address = "meet.example:1089/\"odd\" key\n";
    EXPECT_TRUE(Numbers().empty());
    ZMJoinDropdownService::addJoinMeetingDropdown(Room("901"));
    EXPECT_EQ(Numbers(), std::vector<std::string>{"901"});
    EXPECT_TRUE(store.contains("config_joinMeetingHistorymeet.example:1089/\"odd\" key\n"));
    address = "10.0.0.1";
    EXPECT_EQ(Numbers(), std::vector<std::string>{"900"});
}

TEST_F(JoinHistoryTest, DeletesByRoomNumberClearsAndSkipsWhatDoesNotUnarchive) {
    for (const char* n : {"900", "901", "8001"}) ZMJoinDropdownService::addJoinMeetingDropdown(Room(n));
    ZMJoinDropdownService::deleteJoinMeetingDropdownId(901);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"8001", "900"}));
    ZMJoinDropdownService::deleteJoinMeetingDropdownId(4242);  // not there: unchanged
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"8001", "900"}));

    // An element written by something else is skipped, the others still read.
    Value::Array stored = store.array(ZMJoinDropdownService::joinMeetingHistoryKey());
    stored.insert(stored.begin() + 1, Value(Value::Bytes{'n', 'o', 't'}));
    stored.push_back(Value("text"));
    store.set(ZMJoinDropdownService::joinMeetingHistoryKey(), Value(stored));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"8001", "900"}));
    ZMJoinDropdownService::addJoinMeetingDropdown(Room("902"));
    EXPECT_EQ(store.array(ZMJoinDropdownService::joinMeetingHistoryKey()).size(), 3u);

    ZMJoinDropdownService::deleteAllJoinMeetingDropdown();
    EXPECT_FALSE(store.contains(ZMJoinDropdownService::joinMeetingHistoryKey()));
    EXPECT_TRUE(Numbers().empty());
}

// A user-defaults file edited or damaged by hand: whatever the key holds, the list reads without
// a fault, shows at most five rooms, and the next join writes a sound list again.
TEST_F(JoinHistoryTest, HostileStoredHistoryReadsAsAtMostFiveRoomsAndIsWrittenAnew) {
    const Value::Bytes sound = Room("900")->archivedData();
    Value::Array many;
    for (int i = 0; i < 1000; ++i) many.push_back(Value(Room(std::to_string(1000 + i))->archivedData()));
    Value::Array cut;  // every shorter piece of a sound entry
    for (size_t n = 0; n < sound.size(); ++n) cut.push_back(Value(Value::Bytes(sound.begin(), sound.begin() + n)));
    Value::Array odd;
    odd.push_back(Value(Value::Bytes(64 * 1024, 0xff)));
    odd.push_back(Value(Value::Dict{{"joinValue", Value("1")}}));
    odd.push_back(Value());
    struct Case {
        const char* what;
        Value stored;
        size_t shown;
    } cases[] = {
        {"a text", Value("900"), 0},
        {"a number", Value(int64_t(900)), 0},
        {"a dictionary", Value(Value::Dict{{"900", Value(sound)}}), 0},
        {"a thousand rooms", Value(many), 5},
        {"cut entries", Value(cut), 0},
        {"odd elements", Value(odd), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.set(ZMJoinDropdownService::joinMeetingHistoryKey(), c.stored);
        EXPECT_EQ(Numbers().size(), c.shown);
        ZMJoinDropdownService::addJoinMeetingDropdown(Room("42"));
        const std::vector<std::string> after = Numbers();
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), "42");
        EXPECT_LE(after.size(), 5u);
        EXPECT_LE(store.array(ZMJoinDropdownService::joinMeetingHistoryKey()).size(), 5u);
    }
}

}  // namespace
