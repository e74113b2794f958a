// The log manager: registration, levels, writers, the writer threads and the retention sweeper.
#include <gtest/gtest.h>

#include <cstdio>
#include <atomic>
#include <random>
#include <map>
#include <memory>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LogTestSupport.h"
#include "framecore/base/WTime.h"
#include "framecore/framework/log/LogMgr.h"
#include "framecore/framework/log/LogPlatform.h"
#include "tests/support/TestSupport.h"

using namespace ZbMeeting;
using logtest::CaptureWriter;
using logtest::LocalSeconds;

namespace {

LoggerParam Param(const char* name, int32_t mode = 0, const std::string& folder = "") {
    LoggerParam p{};
    std::snprintf(p.szName, sizeof(p.szName), "%s", name);
    std::snprintf(p.szLogPath, sizeof(p.szLogPath), "%s", folder.c_str());
    p.nMode = mode;
    return p;
}

std::string DateName(double t) {
    time_t s = static_cast<time_t>(t);
    struct tm lt{};
    localtime_r(&s, &lt);
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    return buf;
}

class LogMgrTest : public ::testing::Test {
protected:
    void SetUp() override { mgr = InitZBLog(); }
    void TearDown() override { UninitZBLog(); }

    zmtest::TempDir tmp;
    logtest::FakeLogPlatform platform{LocalSeconds(2026, 6, 15, 12, 0, 0), tmp.str() + "/program"};
    ILogMgr* mgr = nullptr;
};

TEST_F(LogMgrTest, LoggerLevelFiltersModuleLines) {
    CaptureWriter cap;
    const int64_t id = mgr->RegisterLogger(Param("ZMNet"), ZBLOG_TRACE);
    ASSERT_NE(id, 0);
    ASSERT_EQ(mgr->AddLogWriter(id, &cap), 1);
    for (int level = ZBLOG_INFO; level <= ZBLOG_FATAL; ++level) ZBLOG(mgr, id, level, "line %d", level);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return cap.Count() == 4; }));
    std::vector<LogLevel> levels;
    for (auto& l : cap.Lines()) levels.push_back(l.level);
    EXPECT_EQ(levels, (std::vector<LogLevel>{ZBLOG_TRACE, ZBLOG_WARNING, ZBLOG_ERROR, ZBLOG_FATAL}));
    EXPECT_NE(cap.Lines()[0].text.find("] line 2\r\n"), std::string::npos);

    mgr->SetLogLevel(id, ZBLOG_ERROR);
    EXPECT_EQ(mgr->GetLogLevel(id), ZBLOG_ERROR);
    mgr->SetAllLogLevel(ZBLOG_INFO);
    EXPECT_EQ(mgr->GetLogLevel(id), ZBLOG_INFO);
}

TEST_F(LogMgrTest, UnknownAndZeroIdsAndNullArgumentsGiveClearResults) {
    CaptureWriter cap;
    const int64_t id = mgr->RegisterLogger(Param("A"), ZBLOG_TRACE);
    const int64_t unknown = id + 1;
    for (int64_t bad : {int64_t{0}, unknown}) {
        EXPECT_EQ(mgr->GetLogLevel(bad), ZBLOG_FATAL);   // only fatal lines pass the module test
        mgr->SetLogLevel(bad, ZBLOG_INFO);
        EXPECT_EQ(mgr->GetLogLevel(bad), ZBLOG_FATAL);
        EXPECT_EQ(mgr->AddLogWriter(bad, &cap), 0);
        EXPECT_EQ(mgr->RemoveLogWriter(bad, &cap), 0);
        mgr->WriteLog(bad, "x\r\n", 3, ZBLOG_FATAL);   // nothing, and no wait
        mgr->UnregisterLogger(bad);
    }
    EXPECT_EQ(mgr->AddLogWriter(id, nullptr), 0);
    EXPECT_EQ(mgr->AddLogWriter(static_cast<const char*>(nullptr), &cap), 0);
    EXPECT_EQ(mgr->AddLogWriter("A", nullptr), 0);
    EXPECT_EQ(mgr->RemoveLogWriter(static_cast<const char*>(nullptr), &cap), 0);
    mgr->WriteLog(id, nullptr, 5, ZBLOG_TRACE);
    mgr->SetGlobalIdentity(nullptr);
    EXPECT_EQ(mgr->GetLogLevel(id), ZBLOG_TRACE);
}

// Levels are read without a lock from a table whose slots are reused as loggers come and go:
// under churn every id answers its own level, and an id that left answers ZBLOG_FATAL, also
// while a reader keeps reading.
TEST(LogLevelTableTest, ChurnKeepsEveryIdsLevelAndForgetsTheLeavers) {
    LogLevelTable table;
    std::map<int64_t, LogLevel> model;
    std::vector<int64_t> gone;
    std::mt19937_64 rng(7);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            const LogLevel l = table.Get(static_cast<int64_t>(rng() | 1));
            EXPECT_TRUE(l >= ZBLOG_INFO && l <= ZBLOG_FATAL);
        }
    });
    std::mt19937_64 ids(11);
    for (int round = 0; round < 20000; ++round) {
        if (model.size() < 1000 && (model.empty() || ids() % 3 != 0)) {
            int64_t id = static_cast<int64_t>(ids());
            if (id == 0 || model.count(id)) continue;
            const auto level = static_cast<LogLevel>(1 + ids() % 5);
            table.Set(id, level);
            model[id] = level;
        } else {
            auto it = std::next(model.begin(), static_cast<long>(ids() % model.size()));
            table.Remove(it->first);
            gone.push_back(it->first);
            model.erase(it);
        }
        if (round % 97 == 0 && !model.empty()) {
            auto it = std::next(model.begin(), static_cast<long>(ids() % model.size()));
            it->second = static_cast<LogLevel>(1 + ids() % 5);
            table.Set(it->first, it->second);
        }
    }
    stop.store(true);
    reader.join();
    for (const auto& kv : model) ASSERT_EQ(table.Get(kv.first), kv.second) << kv.first;
    for (int64_t id : gone)
        if (!model.count(id)) ASSERT_EQ(table.Get(id), ZBLOG_FATAL) << id;
    EXPECT_EQ(table.Get(0), ZBLOG_FATAL);
    table.RemoveAll();
    for (const auto& kv : model) ASSERT_EQ(table.Get(kv.first), ZBLOG_FATAL);
}

TEST_F(LogMgrTest, SameNameKeepsFirstIdAndLevelAndTheLimitRefusesMore) {
    const int64_t a = mgr->RegisterLogger(Param("A"), ZBLOG_TRACE);
    EXPECT_EQ(mgr->RegisterLogger(Param("A", ZBLOG_MODE_CONSOLE), ZBLOG_FATAL), a);
    EXPECT_EQ(mgr->GetLogLevel(a), ZBLOG_TRACE);

    LogMgr small(3);
    std::vector<int64_t> ids;
    for (const char* name : {"n1", "n2", "n3", "n4"}) ids.push_back(small.RegisterLogger(Param(name), ZBLOG_TRACE));
    EXPECT_NE(ids[0], 0);
    EXPECT_NE(ids[1], ids[0]);
    EXPECT_NE(ids[2], 0);
    EXPECT_EQ(ids[3], 0);
    EXPECT_EQ(small.RegisterLogger(Param("n2"), ZBLOG_TRACE), ids[1]);   // known names still answer
    small.UnregisterLogger(ids[0]);
    EXPECT_NE(small.RegisterLogger(Param("n4"), ZBLOG_TRACE), 0);
}

TEST_F(LogMgrTest, WritersByNameFollowTheLoggerName) {
    CaptureWriter early, byId;
    ASSERT_EQ(mgr->AddLogWriter("Later", &early), 1);   // before the logger exists
    const int64_t id = mgr->RegisterLogger(Param("Later"), ZBLOG_TRACE);
    ASSERT_EQ(mgr->AddLogWriter(id, &byId), 1);
    ZBLOG(mgr, id, ZBLOG_TRACE, "first");
    ASSERT_TRUE(zmtest::WaitUntil([&] { return early.Count() == 1 && byId.Count() == 1; }));

    ASSERT_EQ(mgr->RemoveLogWriter("Later", &early), 1);
    ASSERT_EQ(mgr->RemoveLogWriter(id, &byId), 1);
    ZBLOG(mgr, id, ZBLOG_ERROR, "second");   // returns once written, to nobody now
    EXPECT_EQ(early.Count(), 1u);
    EXPECT_EQ(byId.Count(), 1u);

    // The name set outlives the logger: a new logger of that name gets the writer again.
    mgr->AddLogWriter("Later", &early);
    mgr->UnregisterLogger(id);
    const int64_t again = mgr->RegisterLogger(Param("Later"), ZBLOG_TRACE);
    ZBLOG(mgr, again, ZBLOG_ERROR, "third");
    EXPECT_EQ(early.Count(), 2u);
    mgr->RemoveLogWriter("Later", &early);
}

TEST_F(LogMgrTest, ErrorLinesReturnOnlyOnceWrittenAndQueuedLinesSurviveUnregistering) {
    CaptureWriter cap;
    cap.delayMs = 5;
    const int64_t id = mgr->RegisterLogger(Param("Slow"), ZBLOG_TRACE);
    mgr->AddLogWriter(id, &cap);
    for (int i = 0; i < 5; ++i) ZBLOG(mgr, id, ZBLOG_TRACE, "queued %d", i);
    ZBLOG(mgr, id, ZBLOG_ERROR, "sync");
    ASSERT_EQ(cap.Count(), 6u);   // no waiting here: the call itself waited
    EXPECT_NE(cap.Lines().back().text.find("] sync\r\n"), std::string::npos);

    for (int i = 0; i < 20; ++i) ZBLOG(mgr, id, ZBLOG_TRACE, "late %d", i);
    mgr->UnregisterLogger(id);   // the writer thread drains before it ends
    EXPECT_EQ(cap.Count(), 26u);
    ZBLOG(mgr, id, ZBLOG_FATAL, "gone");
    EXPECT_EQ(cap.Count(), 26u);
}

// Lines of every length around the size where a logger moves from small to full-line records,
// and the longest line, reach the writer whole and in order.
TEST_F(LogMgrTest, LinesOfEveryLengthArriveWhole) {
    CaptureWriter cap;
    const int64_t id = mgr->RegisterLogger(Param("Lengths"), ZBLOG_TRACE);
    mgr->AddLogWriter(id, &cap);
    std::vector<size_t> lengths;
    for (size_t n = 380; n <= 560; ++n) lengths.push_back(n);
    lengths.push_back(0);
    lengths.push_back(kLogLineBytes - 200);
    for (size_t n : lengths) {
        const std::string text = "<" + std::string(n, static_cast<char>('a' + n % 26)) + ">";
        ZBLOG(mgr, id, ZBLOG_TRACE, "%s", text.c_str());
    }
    ZBLOG(mgr, id, ZBLOG_ERROR, "end");
    const std::vector<logtest::CapturedLine> lines = cap.Lines();
    ASSERT_EQ(lines.size(), lengths.size() + 1);
    for (size_t i = 0; i < lengths.size(); ++i) {
        const size_t n = lengths[i];
        const std::string text = "<" + std::string(n, static_cast<char>('a' + n % 26)) + ">\r\n";
        ASSERT_GE(lines[i].text.size(), text.size()) << n;
        EXPECT_EQ(lines[i].text.substr(lines[i].text.size() - text.size()), text) << n;
        EXPECT_NE(lines[i].text.find("] <"), std::string::npos) << n;
    }
}

// A line written to a logger whose thread went to sleep wakes it: an error line (which
// returns only once written) never waits for a line that comes after it. Each round starts
// once the thread is seen asleep, however long its looks for more lines take (a core shared
// with a busy process turns each of its yields into a whole time slice of that process).
TEST_F(LogMgrTest, ALineWakesASleepingLogger) {
    // Notes the kernel id of the thread that writes, the logger's own.
    struct ThreadNotingWriter : CaptureWriter {
        void AppendLog(const char* text, uint32_t length, LogLevel level) override {
            writer.store(zmtest::CurrentThreadId());
            CaptureWriter::AppendLog(text, length, level);
        }
        std::atomic<int> writer{0};
    } cap;
    const int64_t id = mgr->RegisterLogger(Param("Sleepy"), ZBLOG_TRACE);
    mgr->AddLogWriter(id, &cap);
    ZBLOG(mgr, id, ZBLOG_ERROR, "first");   // written: the thread is known
    ASSERT_EQ(cap.Count(), 1u);
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(zmtest::WaitUntilAsleep(cap.writer)) << round;
        if (round % 2 == 0) ZBLOG(mgr, id, ZBLOG_TRACE, "before %d", round);
        ZBLOG(mgr, id, ZBLOG_ERROR, "round %d", round);
        ASSERT_EQ(cap.Count(), static_cast<size_t>(1 + round + 1 + (round + 2) / 2)) << round;
    }
}

TEST_F(LogMgrTest, ManyThreadsLogWholeLines) {
    CaptureWriter cap;
    const int64_t id = mgr->RegisterLogger(Param("Busy"), ZBLOG_TRACE);
    mgr->AddLogWriter(id, &cap);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) ZBLOG(mgr, id, ZBLOG_TRACE, "t%d i%d end", t, i);
        });
    for (auto& th : threads) th.join();
    ZBLOG(mgr, id, ZBLOG_ERROR, "done");
    ASSERT_EQ(cap.Count(), 801u);
    // Whole lines, and each thread's lines in the order it wrote them.
    int next[4] = {0, 0, 0, 0};
    for (auto& l : cap.Lines()) {
        EXPECT_EQ(l.text.substr(l.text.size() - 2), "\r\n");
        int t = -1, i = -1;
        const size_t at = l.text.find("] t");
        if (at != std::string::npos && std::sscanf(l.text.c_str() + at, "] t%d i%d end", &t, &i) == 2 && t >= 0 &&
            t < 4) {
            EXPECT_EQ(i, next[t]) << l.text;
            next[t] = i + 1;
        }
    }
    EXPECT_EQ(std::vector<int>(next, next + 4), (std::vector<int>{200, 200, 200, 200}));
}

// Lines written while a thread ends, by the destructors of its other objects after the line
// buffer and the loggers it keeps for quick look-ups are gone, reach their loggers whole and
// leave every logger's holders counted right: the thread wrote to more loggers than it keeps,
// so the late lines' loggers take the places of others, which are then unregistered.
struct WritesWhenItsThreadEnds {
    ILogMgr* mgr = nullptr;
    std::vector<int64_t> ids;
    ~WritesWhenItsThreadEnds() {
        for (int64_t id : ids) ZBLOG(mgr, id, ZBLOG_ERROR, "late");
    }
};

TEST_F(LogMgrTest, LinesWrittenWhileAThreadEndsLeaveEveryLoggerWhole) {
    constexpr size_t kLoggers = 10;
    constexpr size_t kLate = 2;   // the first ones, no longer kept by the thread when it ends
    std::vector<std::unique_ptr<CaptureWriter>> caps;
    std::vector<int64_t> ids;
    for (size_t i = 0; i < kLoggers; ++i) {
        caps.push_back(std::make_unique<CaptureWriter>());
        ids.push_back(mgr->RegisterLogger(Param(("Ends" + std::to_string(i)).c_str()), ZBLOG_TRACE));
        ASSERT_NE(ids.back(), 0);
        mgr->AddLogWriter(ids.back(), caps.back().get());
    }
    std::thread([&] {
        thread_local WritesWhenItsThreadEnds late;   // made before the first line: ends after
        late.mgr = mgr;
        late.ids.assign(ids.begin(), ids.begin() + kLate);
        for (int64_t id : ids) ZBLOG(mgr, id, ZBLOG_TRACE, "early");
    }).join();
    for (int64_t id : ids) ZBLOG(mgr, id, ZBLOG_ERROR, "after");
    for (int64_t id : ids) mgr->UnregisterLogger(id);
    for (size_t i = 0; i < kLoggers; ++i) {
        std::vector<std::string> texts;
        for (const auto& l : caps[i]->Lines()) {
            const size_t at = l.text.find("] ");
            texts.push_back(at == std::string::npos ? l.text : l.text.substr(at + 2));
        }
        if (i < kLate)
            EXPECT_EQ(texts, (std::vector<std::string>{"early\r\n", "late\r\n", "after\r\n"})) << i;
        else
            EXPECT_EQ(texts, (std::vector<std::string>{"early\r\n", "after\r\n"})) << i;
    }
}

TEST_F(LogMgrTest, IdentityStartsEveryLineAndIsCut) {
    CaptureWriter cap;
    const int64_t id = mgr->RegisterLogger(Param("Id"), ZBLOG_TRACE);
    mgr->AddLogWriter(id, &cap);
    mgr->SetGlobalIdentity("device-42");
    ZBLOG(mgr, id, ZBLOG_ERROR, "a");
    mgr->SetGlobalIdentity(std::string(600, 'z').c_str());
    ZBLOG(mgr, id, ZBLOG_ERROR, "b");
    auto lines = cap.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.rfind("device-42 12:00:00.", 0), 0u);
    EXPECT_EQ(lines[1].text.find(' '), 511u);
}

TEST_F(LogMgrTest, FileModeWritesUnderTheLoggerFolder) {
    const std::string folder = tmp.str() + "/logs/";
    std::filesystem::create_directories(folder);
    const int64_t id = mgr->RegisterLogger(Param("Disk", ZBLOG_MODE_FILE, folder), ZBLOG_TRACE);
    ZBLOG(mgr, id, ZBLOG_ERROR, "on disk");
    const std::string day = folder + "log/2026-06-15/";
    auto files = logtest::ListDir(day);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(zmtest::ReadFile(day + files[0]).find("] on disk\r\n"), std::string::npos);
}

class SweeperTest : public ::testing::Test {
protected:
    void MakeDirs(const std::string& root, const std::vector<std::string>& names) {
        for (auto& n : names) std::filesystem::create_directories(root + n);
    }

    zmtest::TempDir tmp;
    double now = LocalSeconds(2026, 6, 15, 12, 0, 0);
    logtest::FakeLogPlatform platform{now, tmp.str() + "/program"};
    std::string root = tmp.str() + "/program/log/";
};

TEST_F(SweeperTest, RemovesOldDatedFoldersOnlyAndFollowsTheClock) {
    const std::string old31 = DateName(now - 31 * 86400.0), old8 = DateName(now - 8 * 86400.0);
    const std::string old6 = DateName(now - 6 * 86400.0), yesterday = DateName(now - 86400.0), today = DateName(now);
    MakeDirs(root, {old31 + "/sub", old8, old6, yesterday, today, "notadate", "crash-reports"});
    // A link named like an old date that points elsewhere is not followed nor emptied.
    MakeDirs(tmp.str() + "/", {"outside/keep"});
    std::filesystem::create_directory_symlink(tmp.str() + "/outside", root + DateName(now - 40 * 86400.0));

    LogMgr* mgr = static_cast<LogMgr*>(InitZBLog());   // first sweep at once, 30 days
    ASSERT_TRUE(zmtest::WaitUntil([&] { return mgr->SweepCount() >= 1; }));
    EXPECT_EQ(logtest::ListDir(root).size(), 7u);
    EXPECT_FALSE(std::filesystem::exists(root + old31));
    EXPECT_TRUE(std::filesystem::exists(tmp.str() + "/outside/keep"));

    // Folders of loggers that write elsewhere are swept too.
    const std::string other = tmp.str() + "/other/";
    MakeDirs(other + "log/", {old8, today});
    mgr->RegisterLogger(Param("Elsewhere", 0, other), ZBLOG_TRACE);

    mgr->SetLogSaveDays(7);
    platform.Advance(1800);   // no new sweep within the hour
    WBASELIB::Sleep(150);
    EXPECT_EQ(mgr->SweepCount(), 1u);
    platform.Advance(1800);
    ASSERT_TRUE(zmtest::WaitUntil([&] { return mgr->SweepCount() >= 2; }));
    EXPECT_FALSE(std::filesystem::exists(root + old8));
    EXPECT_FALSE(std::filesystem::exists(other + "log/" + old8));
    for (auto& kept : {old6, yesterday, today, std::string("notadate"), std::string("crash-reports")})
        EXPECT_TRUE(std::filesystem::exists(root + kept)) << kept;
    EXPECT_TRUE(std::filesystem::exists(other + "log/" + today));

    // Zero save days never removes today's folder.
    mgr->SetLogSaveDays(0);
    mgr->SweepOnce();
    EXPECT_TRUE(std::filesystem::exists(root + today));
    EXPECT_FALSE(std::filesystem::exists(root + yesterday));
    UninitZBLog();
}

}  // namespace
