#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Console.h"
#include "platform/dispatch/WallClock.h"
#include "platform/logging/LogSinks.h"
#include "platform/logging/Logger.h"
#include "tests/platform/DrivenClock.h"
#include "tests/support/TestSupport.h"

using zmplatform::LogFileManager;
using zmplatform::Logger;
using zmplatform::LogMessage;
using zmplatform::RollingFileSink;

namespace {

// 2026-03-01 02:00:00.005 UTC
constexpr double kStart = 1772330400.005;

std::vector<std::string> g_console;
void CaptureConsole(const char* line) { g_console.push_back(line); }

// A folder of rolling files under a test clock that stands still unless advanced.
class RollingFiles : public zmplatformtest::DrivenClock {
protected:
    void SetUp() override {
        DrivenClock::SetUp();
        zmplatform::WallClock::Pin(kStart);
    }
    void TearDown() override {
        logger.reset();
        zmplatform::WallClock::Unpin();
        DrivenClock::TearDown();
    }

    std::shared_ptr<RollingFileSink> start(uint32_t maxFiles = 7, uint64_t maxSize = RollingFileSink::kDefaultMaximumFileSize) {
        auto manager = std::make_shared<LogFileManager>(dir.str(), "com.zm.app", maxFiles);
        auto sink = std::make_shared<RollingFileSink>(manager, maxSize);
        if (!logger) logger = std::make_unique<Logger>();
        logger->replaceAllSinks({{sink, 31}});
        return sink;
    }
    void log(const std::string& text) { logger->log(LogMessage::capture(4, text)); }
    std::vector<std::string> files() {
        logger->flush();
        std::vector<std::string> names;
        for (const auto& f : LogFileManager(dir.str(), "com.zm.app").sortedLogFiles())
            names.push_back(std::filesystem::path(f.path).filename().string());
        return names;
    }
    std::string read(const std::string& name) { return zmtest::ReadFile(dir.path() / name); }

    zmtest::TempDir dir;
    std::unique_ptr<Logger> logger;
};

}  // namespace

TEST_F(RollingFiles, ANewFileStartsAtOneMiBWithNamesOfTheStampAndOwnerOnlyModes) {
    start();
    const std::string payload(999, 'x');
    for (int i = 0; i < 1100; ++i) log(payload);  // 1,100,000 bytes with the line breaks
    std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 2u);
    // The clock stood still: both carry the same stamp, the second with a number.
    EXPECT_EQ(names[0], "com.zm.app 2026-03-01--02-00-00-005.log");
    EXPECT_EQ(names[1], "com.zm.app 2026-03-01--02-00-00-005 1.log");
    const std::regex pattern(R"(com\.zm\.app \d{4}-\d\d-\d\d--\d\d-\d\d-\d\d-\d{3}( \d+)?\.log)");
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, pattern)) << name;
        struct stat st{};
        ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    std::string first = read(names[0]), second = read(names[1]);
    EXPECT_GE(first.size(), 1048576u);
    EXPECT_LT(first.size(), 1048576u + 1000u);
    EXPECT_EQ(first.size() + second.size(), 1100000u);
    for (const std::string* text : {&first, &second}) {
        ASSERT_FALSE(text->empty());
        EXPECT_EQ(text->back(), '\n');
        EXPECT_EQ(text->size() % 1000, 0u);
    }
}

TEST_F(RollingFiles, ANewFileStartsOnceTheCurrentOneIsTwentyFourHoursOld) {
    start();
    struct Step {
        uint64_t advanceMs;
        size_t files;
        const char* newest;
    };
    const std::vector<Step> steps = {
        {0, 1, "com.zm.app 2026-03-01--02-00-00-005.log"},
        {24 * 3600 * 1000 - 1, 1, "com.zm.app 2026-03-01--02-00-00-005.log"},
        {1, 2, "com.zm.app 2026-03-02--02-00-00-005.log"},
        {3600 * 1000, 2, "com.zm.app 2026-03-02--02-00-00-005.log"},
    };
    int n = 0;
    for (const Step& s : steps) {
        Advance(s.advanceMs);
        log("line " + std::to_string(n++));
        std::vector<std::string> names = files();
        ASSERT_EQ(names.size(), s.files) << "after " << s.advanceMs;
        EXPECT_EQ(names.back(), s.newest);
    }
    EXPECT_EQ(read("com.zm.app 2026-03-01--02-00-00-005.log"), "line 0\nline 1\n");
    EXPECT_EQ(read("com.zm.app 2026-03-02--02-00-00-005.log"), "line 2\nline 3\n");
}

TEST_F(RollingFiles, AnEighthFileRemovesTheOldestAndLeavesOtherFilesAlone) {
    dir.WriteFile("notes.txt", "mine");
    dir.WriteFile("com.zm.app crash.log", "not a log file of ours");
    start(7, 1);  // every line fills its file
    for (int i = 0; i < 8; ++i) {
        log("L" + std::to_string(i));
        Advance(1000);
    }
    std::vector<std::string> names = files();
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(names.front(), "com.zm.app 2026-03-01--02-00-01-005.log");
    EXPECT_EQ(read(names.front()), "L1\n");
    EXPECT_EQ(read(names.back()), "L7\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "com.zm.app crash.log"));
}

TEST_F(RollingFiles, ANewSinkCarriesOnTheNewestFileOnlyWhileItIsSmallAndYoung) {
    start();
    log("first");
    EXPECT_EQ(files().size(), 1u);
    start();  // as a second set-up does
    log("second");
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(read(files()[0]), "first\nsecond\n");

    Advance(24 * 3600 * 1000);
    start();
    log("next day");
    ASSERT_EQ(files().size(), 2u);
    EXPECT_EQ(read(files()[1]), "next day\n");
}

TEST_F(RollingFiles, LinesOfEightThreadsAtOnceAreNeverInterleaved) {
    start();
    constexpr int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // Lengths from a few bytes to some kilobytes, the thread's digit throughout.
                size_t length = 1 + (i * 37 + t * 101) % 3000;
                log("T" + std::to_string(t) + " " + std::to_string(i) + " " + std::string(length, char('a' + t)));
            }
        });
    for (auto& th : threads) th.join();
    const std::regex line(R"(T(\d) (\d+) ([a-h]+))");
    int total = 0;
    for (const std::string& name : files()) {
        std::string text = read(name);
        ASSERT_EQ(text.back(), '\n');
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::smatch m;
            std::string one = text.substr(start, end - start);
            ASSERT_TRUE(std::regex_match(one, m, line)) << one.substr(0, 80);
            int t = std::stoi(m[1]), i = std::stoi(m[2]);
            EXPECT_EQ(m[3].str(), std::string(1 + (i * 37 + t * 101) % 3000, char('a' + t)));
            ++total;
        }
    }
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(RollingFiles, BigInvalidAndControlTextIsWrittenWhole) {
    start(7, 4 * 1024 * 1024);
    std::string big;
    while (big.size() < 1000000) big += "\xC3\xA9";  // é, a character of two bytes
    log(big);
    log("bad \xFF\xC3 end");
    log("bell\x07 cr\r esc\x1B[31m");
    std::string text = read(files()[0]);
    EXPECT_EQ(text, big + "\nbad \xEF\xBF\xBD\xEF\xBF\xBD end\nbell\x07 cr\r esc\x1B[31m\n");
}

TEST_F(RollingFiles, AFolderThatCannotTakeFilesDropsLinesAndSaysSoOnce) {
    dir.WriteFile("blocked", "a file where the folder should be");
    auto manager = std::make_shared<LogFileManager>((dir.path() / "blocked").string(), "com.zm.app", 7);
    logger = std::make_unique<Logger>();
    logger->addSink(std::make_shared<RollingFileSink>(manager), 31);
    g_console.clear();
    zmplatform::ConsoleSetSink(CaptureConsole);
    for (int i = 0; i < 3; ++i) log("lost");
    logger->flush();
    zmplatform::ConsoleSetSink(nullptr);
    ASSERT_EQ(g_console.size(), 1u);
    EXPECT_NE(g_console[0].find("blocked"), std::string::npos);
}

TEST_F(RollingFiles, AFileOrFolderRemovedWhileWritingIsMadeAgainAtTheNextLine) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& folder, const std::string& file)> remove;
    };
    const std::vector<Case> cases = {
        {"the file", [](const std::filesystem::path& folder, const std::string& file) { std::filesystem::remove(folder / file); }},
        {"the folder", [](const std::filesystem::path& folder, const std::string&) { std::filesystem::remove_all(folder); }},
    };
    start();
    for (const Case& c : cases) {
        log("before");
        std::vector<std::string> names = files();
        ASSERT_EQ(names.size(), 1u) << c.what;
        c.remove(dir.path(), names[0]);
        Advance(1000);
        log(std::string("after removing ") + c.what);
        names = files();
        ASSERT_EQ(names.size(), 1u) << c.what;
        EXPECT_EQ(read(names[0]), std::string("after removing ") + c.what + "\n");
        std::filesystem::remove(dir.path() / names[0]);
    }
}

TEST_F(RollingFiles, TwoProcessesWritingOneFolderRollAtTheFilesOwnSize) {
    // Two Loggers with a sink each on the same folder: what two processes of the app do.
    start();
    auto other = std::make_unique<Logger>();
    other->addSink(std::make_shared<RollingFileSink>(std::make_shared<LogFileManager>(dir.str(), "com.zm.app", 7)), 31);
    const std::string payload(999, 'x');
    for (int i = 0; i < 1100; ++i) {
        log(payload);
        logger->flush();
        other->log(LogMessage::capture(4, payload));
        other->flush();
    }
    other.reset();
    uint64_t total = 0;
    for (const std::string& name : files()) {
        std::string text = read(name);
        total += text.size();
        // Past the limit by no more than the line each of the two was writing.
        EXPECT_LE(text.size(), 1048576u + 2 * 1000u) << name;
        EXPECT_EQ(text.size() % 1000, 0u) << name;
    }
    EXPECT_EQ(total, 2 * 1100 * 1000u);
}

TEST_F(RollingFiles, AFileOfExactlyOneMiBTakesNoMoreLines) {
    struct Case {
        size_t lastLine;  // bytes of the last line before the probe, its line break included
        std::vector<size_t> sizes;
    };
    // 1023 lines of 1,024 bytes, then one more: the file ends one byte short, exactly at, or
    // one byte past 1 MiB before the probe line comes.
    const std::vector<Case> cases = {
        {1023, {1048575 + 6}},
        {1024, {1048576, 6}},
        {1025, {1048577, 6}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        logger.reset();
        start();
        for (int i = 0; i < 1023; ++i) log(std::string(1023, 'x'));
        log(std::string(c.lastLine - 1, 'y'));
        log("probe");
        std::vector<size_t> sizes;
        for (const std::string& name : files()) sizes.push_back(read(name).size());
        EXPECT_EQ(sizes, c.sizes) << "last line " << c.lastLine;
        // A second set-up carries on the newest file only while it is below 1 MiB.
        start();
        log("again");
        EXPECT_EQ(files().size(), 2u) << "last line " << c.lastLine;
        EXPECT_EQ(read(files().back()).size(), c.sizes.size() == 2 ? 6u + 6u : 6u) << "last line " << c.lastLine;
    }
}

TEST_F(RollingFiles, AfterTheClockWentBackTheFilesStampedAheadGoFirst) {
    // Seven full files written while the clock was two days ahead.
    zmplatform::WallClock::Pin(kStart + 2 * 86400);
    start(7, 100);
    for (int i = 0; i < 7; ++i) {
        log("ahead " + std::to_string(i) + std::string(100, 'a'));
        Advance(1000);
    }
    ASSERT_EQ(files().size(), 7u);
    // The clock set right: each line now fills a file of its own.
    zmplatform::WallClock::Pin(kStart);
    start(7, 100);
    for (int i = 0; i < 4; ++i) {
        log("now " + std::to_string(i) + std::string(100, 'n'));
        Advance(1000);
    }
    std::string all;
    for (const std::string& name : files()) all += read(name);
    for (int i = 0; i < 4; ++i) EXPECT_NE(all.find("now " + std::to_string(i) + "n"), std::string::npos) << "now " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all.find("ahead " + std::to_string(i) + "a"), std::string::npos) << "ahead " << i;
    for (int i = 4; i < 7; ++i) EXPECT_NE(all.find("ahead " + std::to_string(i) + "a"), std::string::npos) << "ahead " << i;
}
