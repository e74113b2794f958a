// Events, the stored lists and the batch.
#include "AnalyticsFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace analyticstest {
namespace {

using analytics::Event;

TEST_F(AnalyticsTest, LaunchBeforeLoginCarriesTheInitialIdsAndDefaults) {
    Start(0);
    QPLAgent::postEvent("launch");
    ASSERT_TRUE(Drain());
    auto requests = collector.RequestsTo("/event");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    Value body = ContentOf(requests[0]);
    EXPECT_EQ(body["event_code"].asText(), "launch");
    EXPECT_EQ(body["roomId"].asText(), "0");
    EXPECT_EQ(body["userId"], Value(""));
    EXPECT_EQ(body["companyId"], Value(""));
    EXPECT_EQ(body["label"], Value(""));
    EXPECT_EQ(body["acc"], Value(1));
    EXPECT_EQ(body["appkey"].asText(), "key-1");
    EXPECT_EQ(body["version"].asText(), "6.2.0");
    EXPECT_EQ(body["deviceId"].asText(), kAdId);
    EXPECT_EQ(body["time"].asText(), "2026-03-14 12:00:00");
    EXPECT_TRUE(Stored(analytics::kEventArrayKey).empty());

    // Remembered ids go with later events; a set without a value keeps the old one.
    QPLAgent::setLastRoomID("1234");
    QPLAgent::setLastRoomID(std::nullopt);
    QPLAgent::setLastUserName("ann");
    QPLAgent::postEvent("home_join", "a&b+c%d=e", 3);
    ASSERT_TRUE(Drain());
    ASSERT_EQ(collector.Count("/event"), 2u);
    body = ContentOf(collector.RequestsTo("/event")[1]);
    EXPECT_EQ(body["roomId"].asText(), "1234");
    EXPECT_EQ(body["userId"].asText(), "ann");
    // The label reaches the collector's form field whole.
    EXPECT_EQ(body["label"].asText(), "a&b+c%d=e");
    EXPECT_EQ(body["acc"], Value(3));
    EXPECT_EQ(collector.RequestsTo("/event")[1].body.find('&'), std::string::npos);
}

TEST_F(AnalyticsTest, EventOutcomesByReply) {
    struct Case {
        const char* name;
        zmtest::ScriptedReply reply;
        bool stored;
    } cases[] = {
        {"flag 0 is delivered", Flag(0), false},
        {"flag 3 is delivered", Flag(3), false},
        {"flag -1 is stored", Flag(-1), true},
        {"error status with a JSON body is read", {500, "{\"flag\":-2}"}, true},
        // A proxy's error page or any other reply that is not the collector's object is no answer:
        // the event is kept rather than lost.
        {"not JSON is kept", {502, "<html>bad gateway</html>", "text/html"}, true},
        {"not JSON on 200 is kept", {200, "<html>busy</html>", "text/html"}, true},
        {"JSON that is not an object", {200, "[-1]"}, true},
        {"flag of another type", {200, "{\"flag\":\"-1\"}"}, false},
        {"flag beyond 32 bits", {200, "{\"flag\":-99999999999}"}, false},
        {"a reply written in percent escapes", {200, "%7B%22flag%22%3A-1%7D"}, true},
        // A bare "%" that is no escape: the reply is read as it stands (an accepted record is
        // not kept to be sent again and again).
        {"escapes that do not decode, refused", {200, "{\"flag\":-1,\"msg\":\"100%\"}"}, true},
        {"escapes that do not decode, accepted", {200, "{\"flag\":0,\"msg\":\"100% done\"}"}, false},
        {"escapes that do not decode in no JSON", {200, "100%"}, true},
        {"a reply past 1 MiB is no reply", {200, "{\"flag\":0,\"msg\":\"" + std::string(1100000, 'x') + "\"}"}, true},
        {"a reply just under 1 MiB is read", {200, "{\"flag\":-1,\"msg\":\"" + std::string(1000000, 'x') + "\"}"}, true},
    };
    Start(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.remove(analytics::kEventArrayKey);
        collector.QueueReply("/event", c.reply);
        QPLAgent::postEvent(c.name);
        ASSERT_TRUE(Drain());
        EXPECT_EQ(StoredEventIds(), c.stored ? std::vector<std::string>{c.name} : std::vector<std::string>{});
    }
}

TEST_F(AnalyticsTest, CollectorDownKeepsEventsInOrderAndPolicyOneStoresAtOnce) {
    SetFrontUrls(DeadUrl());
    Start(0);
    for (const char* id : {"one", "two", "three"}) {
        QPLAgent::postEvent(id);
        ASSERT_TRUE(Drain());
    }
    EXPECT_EQ(StoredEventIds(), (std::vector<std::string>{"one", "two", "three"}));

    defaults.remove(analytics::kEventArrayKey);
    SetFrontUrls(collector.BaseUrl());
    Start(1);
    QPLAgent::postEvent("a");
    QPLAgent::postEvent("b", "label");
    QPLAgent::postEvent("c", 7);
    // Stored before the call returns, with no traffic.
    EXPECT_EQ(StoredEventIds(), (std::vector<std::string>{"a", "b", "c"}));
    Value::Array stored = Stored(analytics::kEventArrayKey);
    EXPECT_EQ(stored[1]["label"].asText(), "label");
    EXPECT_EQ(stored[2]["acc"].asInt(), 7);
    EXPECT_EQ(stored[0]["version"].asText(), "6.2.0");
    ASSERT_TRUE(Drain());
    EXPECT_EQ(collector.Requests().size(), 0u);
}

TEST_F(AnalyticsTest, ConcurrentFailedSendsLoseNoEvent) {
    collector.SetReply("/event", Flag(-1));
    Start(0);
    constexpr int kEvents = 40;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([t] {
            for (int i = 0; i < kEvents / 4; ++i) QPLAgent::postEvent("e" + std::to_string(t * 100 + i));
        });
    for (auto& p : posters) p.join();
    ASSERT_TRUE(Drain());
    EXPECT_EQ(collector.Count("/event"), size_t(kEvents));
    std::vector<std::string> ids = StoredEventIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()) - ids.begin(), kEvents);
}

// The agent's worker threads alive now, by their name in /proc/self/task.
int AgentWorkerThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == QPLAgent::kWorkerThreadName) ++count;
    }
    return count;
}

TEST_F(AnalyticsTest, BurstOfEventsUsesABoundedNumberOfSenders) {
    collector.SetReply("/event", {200, "{\"flag\":0}", "application/json", 0, true});
    Start(0);
    constexpr int kEvents = 100;
    for (int i = 0; i < kEvents; ++i) QPLAgent::postEvent("burst" + std::to_string(i));
    ASSERT_TRUE(collector.WaitForCount("/event", QPLAgent::kMaxWorkers));
    // The other events wait for a sender, not in a thread each.
    EXPECT_LE(AgentWorkerThreads(), QPLAgent::kMaxWorkers);
    collector.ReleaseHeld();
    ASSERT_TRUE(Drain());
    EXPECT_EQ(collector.Count("/event"), size_t(kEvents));
    EXPECT_TRUE(StoredEventIds().empty());
}

TEST_F(AnalyticsTest, NoEventUrlAnswersMinusNineWithoutTraffic) {
    struct Case {
        const char* name;
        Value table;
    } cases[] = {
        {"no table", Value()},
        {"no event entry", Value(Value::Dict{{"ANALYSIS_POST_CLIENTDATA", collector.BaseUrl() + "/client"}})},
        {"a URL that does not parse", Value(Value::Dict{{"ANALYSIS_POST_EVENT", "http://[::1"}})},
        {"a scheme other than http", Value(Value::Dict{{"ANALYSIS_POST_EVENT", "file:///etc/passwd"}})},
        {"a table of another type", Value("http://127.0.0.1/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.set(analytics::kFrontUrlTable, c.table);
        analytics::CommonReturn ret = analytics::QPLDao::postEvent("k", Event{"x"}, collector.BaseUrl());
        EXPECT_EQ(ret.flag, -9);
        EXPECT_EQ(ret.msg.value_or(""), "network connection error");
    }
    EXPECT_EQ(collector.Requests().size(), 0u);
}

TEST_F(AnalyticsTest, ResendKeepsOnlyTheRefusedEvent) {
    Start(0);
    std::vector<Event> events;
    for (const char* id : {"r1", "r2", "r3"}) {
        Event e;
        e.event_id = id;
        e.time = "2026-03-14 11:00:00";
        events.push_back(e);
    }
    // The list is the stored one, as the batch leaves it, plus a record of another send.
    for (const Event& e : events) StoredLists::append(analytics::kEventArrayKey, e.encode());
    Event other;
    other.event_id = "other";
    StoredLists::append(analytics::kEventArrayKey, other.encode());
    collector.QueueReply("/event", Flag(1));
    collector.QueueReply("/event", Flag(1));
    collector.QueueReply("/event", Flag(0));
    QPLAgent::postOldEventDataInBackGround(events);
    EXPECT_EQ(collector.Count("/event"), 3u);
    EXPECT_EQ(StoredEventIds(), (std::vector<std::string>{"r3", "other"}));
}

TEST_F(AnalyticsTest, BatchCarriesTheFourListsAndOnlyAnAcceptedOneClearsThem) {
    Start(1);
    QPLAgent::postEvent("stored_event");
    QPLAgent::startTracPage("page");
    ASSERT_TRUE(Drain());
    WBASELIB::TestClock::Advance(1000);
    QPLAgent::endTracPage("page");
    QPLAgent::setCustomCrashInfo("N", "R", "S");
    collector.QueueReply("/", Flag(0));
    agent().becomeActive();
    ASSERT_TRUE(Drain());
    // Policy 1: the client data is stored, not posted, and travels in the batch.
    EXPECT_EQ(collector.Count("/client"), 0u);
    ASSERT_EQ(collector.Count("/"), 1u);
    Value batch = ContentOf(collector.RequestsTo("/")[0]);
    EXPECT_EQ(batch["appkey"].asText(), "key-1");
    EXPECT_EQ(batch["eventInfo"][size_t(0)]["event_code"].asText(), "stored_event");
    EXPECT_EQ(batch["activityInfo"][size_t(0)]["activities"].asText(), "page");
    EXPECT_EQ(batch["activityInfo"][size_t(0)]["duration"].asText(), "1000.000000");
    EXPECT_EQ(batch["errorInfo"][size_t(0)]["stacktrace"].asText(), "exception:N\nreason:R\nstacksInfo:S");
    EXPECT_EQ(batch["clientData"][size_t(0)]["platform"].asText(), "iOS");
    EXPECT_EQ(batch["clientData"][size_t(0)]["mccmnc"].asText(), "");
    for (const char* key : {analytics::kEventArrayKey, analytics::kActivityLogKey, analytics::kErrorLogKey,
                            analytics::kClientDataArrayKey})
        EXPECT_EQ(Stored(key).size(), 1u) << key;

    collector.QueueReply("/", Flag(1));
    agent().becomeActive();
    ASSERT_TRUE(Drain());
    ASSERT_EQ(collector.Count("/"), 2u);
    // The second cycle's client data went with the batch that was accepted.
    EXPECT_EQ(ContentOf(collector.RequestsTo("/")[1])["clientData"].size(), 2u);
    for (const char* key : {analytics::kEventArrayKey, analytics::kActivityLogKey, analytics::kErrorLogKey,
                            analytics::kClientDataArrayKey})
        EXPECT_FALSE(defaults.contains(key)) << key;
    // The crash's own entries are not the batch's.
    EXPECT_TRUE(defaults.contains(analytics::kLastCrashExceptionKey));

    // Nothing stored: no batch.
    Start(0);
    agent().processAllLogs();
    EXPECT_EQ(collector.Count("/"), 2u);
}

// The app comes back twice while the first batch is still under way: the second cycle must not
// send the same stored records again in a batch of its own.
TEST_F(AnalyticsTest, OverlappingCyclesSendEachStoredRecordOnce) {
    Start(1);
    for (const char* id : {"s1", "s2", "s3"}) QPLAgent::postEvent(id);
    collector.SetReply("/", {200, "{\"flag\":1}", "application/json", 0, true});
    agent().becomeActive();
    ASSERT_TRUE(collector.WaitForCount("/", 1));
    agent().becomeActive();
    // The second cycle has stored its client data (and gone on to its batch) before the first is answered.
    ASSERT_TRUE(zmtest::WaitUntil([] { return Stored(analytics::kClientDataArrayKey).size() == 2; }));
    collector.ReleaseHeld();
    ASSERT_TRUE(Drain());
    std::map<std::string, int> carried;
    size_t clientRecords = 0;
    for (const auto& request : collector.RequestsTo("/")) {
        Value batch = ContentOf(request);
        for (const Value& e : batch["eventInfo"].asArray()) ++carried[e["event_code"].asText()];
        clientRecords += batch["clientData"].size();
    }
    EXPECT_EQ(carried, (std::map<std::string, int>{{"s1", 1}, {"s2", 1}, {"s3", 1}}));
    EXPECT_EQ(clientRecords, 2u);  // each cycle's, once
    EXPECT_TRUE(Stored(analytics::kEventArrayKey).empty());
    EXPECT_TRUE(Stored(analytics::kClientDataArrayKey).empty());
}

TEST_F(AnalyticsTest, BatchAcceptedWhileRecordsArriveKeepsTheNewOnes) {
    Start(1);
    QPLAgent::postEvent("before");
    collector.QueueReply("/", {200, "{\"flag\":1}", "application/json", 0, true});
    agent().becomeActive();
    ASSERT_TRUE(collector.WaitForCount("/", 1));
    QPLAgent::postEvent("during");
    collector.ReleaseHeld();
    ASSERT_TRUE(Drain());
    EXPECT_EQ(StoredEventIds(), std::vector<std::string>{"during"});
}

TEST_F(AnalyticsTest, RecordJsonCannotCarryDoesNotBlockTheBatch) {
    Start(0);
    collector.SetReply("/", Flag(1));
    // Refused at once (-10) and stored for the batch.
    QPLAgent::postEvent("bad", std::string("\xff\xfe"), 1);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(collector.Count("/event"), 0u);
    EXPECT_EQ(StoredEventIds(), std::vector<std::string>{"bad"});
    Start(1);
    QPLAgent::postEvent("good");
    agent().becomeActive();
    ASSERT_TRUE(Drain());
    ASSERT_EQ(collector.Count("/"), 1u);
    Value batch = ContentOf(collector.RequestsTo("/")[0]);
    ASSERT_EQ(batch["eventInfo"].size(), 1u);
    EXPECT_EQ(batch["eventInfo"][size_t(0)]["event_code"].asText(), "good");
    EXPECT_FALSE(defaults.contains(analytics::kEventArrayKey));
}

TEST_F(AnalyticsTest, StoredListIsCappedOldestFirst) {
    Value::Array full;
    for (size_t i = 0; i < StoredLists::kMaxRecords; ++i)
        full.push_back(Value(Value::Dict{{"event_id", std::to_string(i)}}));
    StoredLists::write(analytics::kEventArrayKey, full);
    StoredLists::append(analytics::kEventArrayKey, Value::Dict{{"event_id", "newest"}});
    Value::Array stored = Stored(analytics::kEventArrayKey);
    ASSERT_EQ(stored.size(), StoredLists::kMaxRecords);
    EXPECT_EQ(stored.front()["event_id"].asText(), "1");
    EXPECT_EQ(stored.back()["event_id"].asText(), "newest");

    // An entry that is no archive reads as empty and is replaced by the next append.
    defaults.set(analytics::kEventArrayKey, Value("garbage"));
    StoredLists::append(analytics::kEventArrayKey, Value::Dict{{"event_id", "x"}});
    EXPECT_EQ(StoredEventIds(), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace analyticstest
