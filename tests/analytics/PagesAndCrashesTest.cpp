// Page times and crash records.
#include "AnalyticsFixture.h"

#include <cstdlib>
#include <fstream>

#include "platform/foundation/KeyedArchive.h"

namespace analyticstest {
namespace {

TEST_F(AnalyticsTest, PageOfTwoAndAHalfSecondsPostsOneUsageTime) {
    Start(0);
    QPLAgent::startTracPage("meeting_page");
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(defaults.contains("meeting_page"));
    WBASELIB::TestClock::Advance(2500);
    QPLAgent::endTracPage("meeting_page");
    ASSERT_TRUE(Drain());
    auto requests = collector.RequestsTo(analytics::postUsingTime);
    ASSERT_EQ(requests.size(), 1u);
    Value body = ContentOf(requests[0]);
    EXPECT_EQ(body["duration"].asText(), "2500.000000");
    EXPECT_EQ(body["start_millis"].asText(), "2026-03-14 12:00:00");
    EXPECT_EQ(body["end_millis"].asText(), "2026-03-14 12:00:02");
    EXPECT_EQ(body["activity"].asText(), "meeting_page");
    EXPECT_EQ(body["deviceId"].asText(), kAdId);
    EXPECT_FALSE(defaults.contains("meeting_page"));

    // Ending it again (no stamp) sends nothing; so does a page never opened.
    QPLAgent::endTracPage("meeting_page");
    QPLAgent::endTracPage("never_opened");
    ASSERT_TRUE(Drain());
    EXPECT_EQ(collector.Count(analytics::postUsingTime), 1u);
    Start(1);
    QPLAgent::endTracPage("never_opened");
    EXPECT_FALSE(defaults.contains(analytics::kActivityLogKey));
}

// A page closed right after it opened (a dialog dismissed at once, an app sent to the background
// the moment it came back) still has its time: the close never overtakes the open.
TEST_F(AnalyticsTest, PageClosedAtOnceKeepsItsTime) {
    for (int policy : {0, 1}) {
        SCOPED_TRACE(policy);
        Start(policy);
        for (int i = 0; i < 20; ++i) {
            QPLAgent::startTracPage("quick_page");
            QPLAgent::endTracPage("quick_page");
        }
        ASSERT_TRUE(Drain());
        size_t times = policy == 0 ? collector.Count(analytics::postUsingTime) : Stored(analytics::kActivityLogKey).size();
        EXPECT_EQ(times, 20u);
        EXPECT_FALSE(defaults.contains("quick_page"));  // no stamp left open
        defaults.remove(analytics::kActivityLogKey);
    }
}

TEST_F(AnalyticsTest, LifecycleClosesAndReopensTheOpenPage) {
    Start(0);
    // No page open: resigning changes nothing, becoming active sends one client-data record.
    zmplatform::NotificationCenter::defaultCenter().post(QPLAgent::kWillResignActive);
    zmplatform::NotificationCenter::defaultCenter().post(QPLAgent::kDidBecomeActive);
    ASSERT_TRUE(Drain());
    EXPECT_EQ(collector.Count("/client"), 1u);
    EXPECT_EQ(collector.Count(analytics::postUsingTime), 0u);

    QPLAgent::startTracPage("home");
    ASSERT_TRUE(Drain());
    WBASELIB::TestClock::Advance(4000);
    zmplatform::NotificationCenter::defaultCenter().post(QPLAgent::kWillResignActive);
    ASSERT_TRUE(Drain());
    zmplatform::NotificationCenter::defaultCenter().post(QPLAgent::kDidBecomeActive);
    ASSERT_TRUE(Drain());
    ASSERT_EQ(collector.Count(analytics::postUsingTime), 1u);
    EXPECT_EQ(ContentOf(collector.RequestsTo(analytics::postUsingTime)[0])["duration"].asText(), "4000.000000");
    EXPECT_EQ(collector.Count("/client"), 2u);
    // Reopened: its stamp is back.
    EXPECT_TRUE(defaults.contains("home"));
    EXPECT_EQ(agent().pageName().value_or(""), "home");
}

TEST_F(AnalyticsTest, CrashTextAndTablesOfARecording) {
    Start(0);
    QPLAgent::setCustomCrashInfo("N", "R", "S");
    EXPECT_EQ(QPLAgent::lastCrashLog().value_or(""),
              "exception:N\nreason:R\nstacksInfo:S\nkey-1\n6.2.0\n2026-03-14 12:00:00\n" +
                  std::string(QPLAgent::kBundleIdentifier));
    Value table = defaults.value(analytics::kLastCrashExceptionKey);
    EXPECT_EQ(table["name"].asText(), "N");
    EXPECT_EQ(table["reason"].asText(), "R");
    EXPECT_EQ(table["callStackSymbols"].asText(), "S");
    EXPECT_FALSE(agent().exceptionHandlerInstalled());
}

TEST_F(AnalyticsTest, CrashPostSendsTheOlderRecordAndClearsOnlyWhenAnswered) {
    struct Case {
        const char* name;
        zmtest::ScriptedReply reply;
        bool cleared;
    } cases[] = {
        {"flag 1 clears", Flag(1), true},
        {"flag 0 clears", Flag(0), true},
        {"flag -1 keeps", Flag(-1), false},
        {"not JSON keeps", {200, "oops", "text/plain"}, false},
    };
    Start(0);
    QPLAgent::setLastRoomID("77");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        collector.ClearRequests();
        for (const char* key : {analytics::kErrorLogKey, analytics::kLastCrashExceptionKey, analytics::kCrashLinkKey})
            defaults.remove(key);
        QPLAgent::setCustomCrashInfo("Older", "first reason", "stack one");
        WBASELIB::TestClock::Advance(5000);
        QPLAgent::setCustomCrashInfo("Newer", "second reason", "stack two");
        Value::Array records = StoredLists::read(analytics::kErrorLogKey);
        ASSERT_EQ(records.size(), 2u);
        std::string olderTime = records[0]["time"].asText();
        ASSERT_NE(olderTime, records[1]["time"].asText());
        QPLAgent::setLastCrashDownLink("/dumps/abc.zip");
        collector.QueueReply("/crash", c.reply);
        uint64_t checks = analytics::QPLDao::LinkChecksMade();
        QPLAgent::postCrashInfoToAnalyze();  // returns at once
        ASSERT_TRUE(Drain());
        EXPECT_EQ(analytics::QPLDao::LinkChecksMade() - checks, 1u);
        auto posts = collector.RequestsTo("/crash");
        ASSERT_EQ(posts.size(), 1u);
        Value body = ContentOf(posts[0]);
        // The older record's time; the exception table is the newest recording's.
        EXPECT_EQ(body["time"].asText(), olderTime);
        EXPECT_EQ(body["crashDesc"].asText(), "reason:second reason \nstack information:stack two");
        EXPECT_EQ(body["crashAddress"].asText(), "Newer");
        EXPECT_EQ(body["crashFile"].asText(), "iOS Crash File");
        EXPECT_EQ(body["downloadURL"].asText(), "/dumps/abc.zip");
        EXPECT_EQ(body["roomId"].asText(), "77");
        for (const char* key : {analytics::kErrorLogKey, analytics::kLastCrashExceptionKey, analytics::kCrashLinkKey})
            EXPECT_EQ(defaults.contains(key), !c.cleared) << key;
    }
}

TEST_F(AnalyticsTest, CrashPostGivesUpAfterTwentyChecksWithoutALink) {
    Start(0);
    QPLAgent::setCustomCrashInfo("N", "R", "S");
    uint64_t before = analytics::QPLDao::LinkChecksMade();
    QPLAgent::postCrashInfoToAnalyze();
    for (int check = 1; check <= analytics::QPLDao::kLinkChecks; ++check) {
        ASSERT_TRUE(zmtest::WaitUntil([&] { return analytics::QPLDao::LinkChecksMade() - before >= uint64_t(check); }));
        // The wait between checks counts on the test clock only.
        EXPECT_EQ(analytics::QPLDao::LinkChecksMade() - before, uint64_t(check));
        WBASELIB::TestClock::Advance(analytics::QPLDao::kLinkCheckIntervalMs);
    }
    ASSERT_TRUE(Drain());
    EXPECT_EQ(analytics::QPLDao::LinkChecksMade() - before, 20u);
    EXPECT_EQ(collector.Count("/crash"), 0u);
    EXPECT_FALSE(defaults.contains(analytics::kErrorLogKey));
    EXPECT_FALSE(defaults.contains(analytics::kLastCrashExceptionKey));
}

TEST_F(AnalyticsTest, CrashPostWithoutItsUrlKeepsTheData) {
    Start(0);
    defaults.set(analytics::kFrontUrlTable, Value(Value::Dict{}));
    QPLAgent::setCustomCrashInfo("N", "R", "S");
    QPLAgent::setLastCrashDownLink("/d.zip");
    QPLAgent::postCrashInfoToAnalyze();
    ASSERT_TRUE(Drain());
    EXPECT_TRUE(defaults.contains(analytics::kErrorLogKey));
    EXPECT_TRUE(defaults.contains(analytics::kCrashLinkKey));
    QPLAgent::setLastCrashDownLink(std::nullopt);
    EXPECT_FALSE(defaults.contains(analytics::kCrashLinkKey));
}

}  // namespace
}  // namespace analyticstest

namespace analyticstest {
namespace {

TEST_F(AnalyticsTest, ArchiveFolderKeepsCrashCopiesUpToItsLimit) {
    const char* old = std::getenv("ZM_DATA_DIR");
    std::string saved = old ? old : "";
    setenv("ZM_DATA_DIR", dir.str().c_str(), 1);
    std::string path = QPLAgent::getFilePath(analytics::kErrorLogKey);
    EXPECT_EQ(path, dir.str() + "/Caches/Rivhel_Log/errorLog");

    // Policy 1 keeps a file copy; each save adds one record.
    Start(1);
    analytics::ErrorLog log;
    log.stackTrace = "exception:N";
    agent().archiveError(log);
    agent().archiveError(log);
    auto stored = QPLAgent::getArchivedLogFromFile(analytics::kErrorLogKey);
    ASSERT_TRUE(stored && stored->type() == Value::Type::Bytes);
    auto list = zmplatform::KeyedUnarchiver::unarchive(stored->asBytes());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 2u);

    // Exactly the limit stays; one byte more is removed at the next read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(QPLAgent::kArchiveSizeLimit, 'x');
    EXPECT_FALSE(QPLAgent::fileTooLargeNeedRemoval(analytics::kErrorLogKey));
    EXPECT_EQ(QPLAgent::sizeOfFile(analytics::kErrorLogKey), QPLAgent::kArchiveSizeLimit);
    std::ofstream(path, std::ios::binary | std::ios::app) << 'x';
    EXPECT_FALSE(QPLAgent::getArchivedLogFromFile(analytics::kErrorLogKey));
    EXPECT_EQ(QPLAgent::fileSizeAtPath(path), 0);

    // Other policies keep no file copy.
    Start(0);
    agent().archiveError(log);
    EXPECT_EQ(QPLAgent::fileSizeAtPath(path), 0);
    if (old)
        setenv("ZM_DATA_DIR", saved.c_str(), 1);
    else
        unsetenv("ZM_DATA_DIR");
}

}  // namespace
}  // namespace analyticstest
