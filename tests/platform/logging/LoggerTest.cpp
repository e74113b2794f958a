#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/logging/Logger.h"
#include "tests/platform/logging/CaptureSink.h"
#include "tests/support/TestSupport.h"

using zmlogtest::CaptureSink;
using zmplatform::DispatchQueue;
using zmplatform::DispatchQueueLogFormatter;
using zmplatform::Logger;
using zmplatform::LogMessage;

namespace {

// A formatter that shows only the thread field, so that a test reads it whole.
class ThreadFieldFormatter : public zmplatform::LogFormatter {
public:
    std::string formatLogMessage(const LogMessage& m) override { return DispatchQueueLogFormatter::queueThreadLabel(m); }
};

}  // namespace

TEST(Logger, EachSinkWritesTheFlagsOfItsOwnLevel) {
    struct Case {
        uint32_t level;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {7, {"f1", "f2", "f4", "f3"}},
        {8 | 16, {"f8", "f16"}},
        {31, {"f1", "f2", "f4", "f8", "f16", "f3"}},
        {0, {}},
    };
    Logger logger;
    std::vector<std::shared_ptr<CaptureSink>> sinks;
    for (const Case& c : cases) {
        sinks.push_back(std::make_shared<CaptureSink>());
        logger.addSink(sinks.back(), c.level);
    }
    for (uint32_t flag : {1u, 2u, 4u, 8u, 16u, 3u, 0u}) logger.log(LogMessage::capture(flag, "f" + std::to_string(flag)));
    logger.flush();
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(sinks[i]->lines(), cases[i].written) << "level " << cases[i].level;
}

TEST(Logger, ReplacingTheSinksWhileEightThreadsLogNeitherLosesNorDoublesALine) {
    constexpr int kThreads = 8, kLines = 1500;
    Logger logger;
    std::vector<std::shared_ptr<CaptureSink>> generations{std::make_shared<CaptureSink>()};
    logger.addSink(generations.back(), 31);
    std::atomic<int> logged{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                logger.log(LogMessage::capture(i % 2 ? 4 : 1, std::to_string(t) + ":" + std::to_string(i)));
                ++logged;
            }
        });
    // A new set of sinks after every hundred lines or so, while the threads go on.
    for (int mark = 100; mark < kThreads * kLines; mark += 100) {
        while (logged.load() < mark) std::this_thread::yield();
        auto next = std::make_shared<CaptureSink>();
        generations.push_back(next);
        logger.replaceAllSinks({{next, 31}});
    }
    for (auto& th : threads) th.join();
    logger.flush();
    // Read in the order the sinks were in place: each thread's lines come once each, in order.
    std::vector<int> next(kThreads, 0);
    for (auto& sink : generations)
        for (const std::string& line : sink->lines()) {
            size_t colon = line.find(':');
            ASSERT_NE(colon, std::string::npos) << line;
            int t = std::stoi(line.substr(0, colon)), i = std::stoi(line.substr(colon + 1));
            ASSERT_EQ(i, next[t]) << "thread " << t;
            ++next[t];
        }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
    EXPECT_GT(generations.size(), 1u);
}

TEST(Logger, DestroyingItWritesWhatIsQueued) {
    auto sink = std::make_shared<CaptureSink>();
    {
        Logger logger;
        logger.addSink(sink, 31);
        for (int i = 0; i < 500; ++i) logger.log(LogMessage::capture(4, std::to_string(i)));
    }
    ASSERT_EQ(sink->lines().size(), 500u);
    EXPECT_EQ(sink->lines().back(), "499");
}

TEST(Logger, ThreadFieldNamesTheQueueOrTheThreadOfTheCall) {
    Logger logger;
    auto sink = std::make_shared<CaptureSink>();
    sink->setFormatter(std::make_shared<ThreadFieldFormatter>());
    logger.addSink(sink, 31);
    std::map<std::string, std::string> expected;  // message → thread field

    zmplatform::MainLoop loop;
    logger.log(LogMessage::capture(4, "main queue"));
    expected["main queue"] = "main";

    zmplatform::SerialQueue room("com.zm.room.service");
    room.sync([&] { logger.log(LogMessage::capture(4, "serial queue")); });
    expected["serial queue"] = "com.zm.room.service";

    std::thread named([&] {
        pthread_setname_np(pthread_self(), "media-worker");
        logger.log(LogMessage::capture(4, "named thread"));
    });
    named.join();
    expected["named thread"] = "media-worker";

    std::string plainId;
    std::thread plain([&] {
        plainId = std::to_string(zmtest::CurrentThreadId());
        logger.log(LogMessage::capture(4, "plain thread"));
    });
    plain.join();
    expected["plain thread"] = plainId;

    // A worker of the global pool: its thread's name or id, never the pool's label.
    std::string poolThread;
    std::atomic<bool> ran{false};
    DispatchQueue::global().async([&] {
        LogMessage m = LogMessage::capture(4, "global queue");
        poolThread = m.threadName.empty() ? std::to_string(zmtest::CurrentThreadId()) : m.threadName;
        logger.log(std::move(m));
        ran = true;
    });
    ASSERT_TRUE(zmtest::WaitUntil([&] { return ran.load(); }));
    expected["global queue"] = poolThread;

    logger.flush();
    std::map<std::string, std::string> seen;
    std::vector<LogMessage> records = sink->records();
    std::vector<std::string> lines = sink->lines();
    for (size_t i = 0; i < records.size(); ++i) seen[records[i].message] = lines[i];
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(seen["global queue"].find("zm.global"), std::string::npos);
}

TEST(LogText, InvalidUtf8BecomesReplacementCharactersAndCutsKeepCharactersWhole) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> valid = {
        {"plain", "plain"},
        {"h\xC3\xA9llo \xE4\xBC\x9A\xE8\xAE\xAE \xF0\x9F\x8E\xA5", "h\xC3\xA9llo \xE4\xBC\x9A\xE8\xAE\xAE \xF0\x9F\x8E\xA5"},
        {"ctrl \x01\t\r\x1B[31m", "ctrl \x01\t\r\x1B[31m"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"cut \xC3", "cut " + fffd},
        {"overlong \xC0\xAF", "overlong " + fffd + fffd},
        {"surrogate \xED\xA0\x80", "surrogate " + fffd + fffd + fffd},
        {"beyond \xF4\x90\x80\x80", "beyond " + fffd + fffd + fffd + fffd},
        {"lone \x80 tail", "lone " + fffd + " tail"},
    };
    for (const Case& c : valid) EXPECT_EQ(zmplatform::ValidUTF8(c.in), c.out) << c.in;

    struct Cut {
        std::string in;
        size_t max;
        std::string out;
    };
    const std::vector<Cut> cuts = {
        {"a\xC3\xA9", 2, "a"},
        {"a\xC3\xA9", 3, "a\xC3\xA9"},
        {"\xF0\x9F\x8E\xA5", 3, ""},
        {"\xF0\x9F\x8E\xA5z", 4, "\xF0\x9F\x8E\xA5"},
        {"abc", 10, "abc"},
    };
    for (const Cut& c : cuts) EXPECT_EQ(std::string(zmplatform::CutUTF8(c.in, c.max)), c.out) << c.in << " " << c.max;
}

TEST(Logger, ASinkThatLogsWhileTheQueueIsFullDoesNotStopTheWriter) {
    // Each record that is no echo is logged again from the writer as one.
    class EchoSink : public CaptureSink {
    public:
        explicit EchoSink(Logger& logger) : m_logger(logger) {}

    protected:
        void write(const LogMessage& message, const std::string& line) override {
            CaptureSink::write(message, line);
            if (line.rfind("echo ", 0) != 0) m_logger.log(LogMessage::capture(4, "echo " + line));
        }

    private:
        Logger& m_logger;
    };
    const int kLines = 3 * static_cast<int>(Logger::kMaxQueuedRecords);
    std::atomic<bool> done{false};
    auto logger = std::make_unique<Logger>();
    auto sink = std::make_shared<EchoSink>(*logger);
    logger->addSink(sink, 31);
    std::thread caller([&] {
        for (int i = 0; i < kLines; ++i) logger->log(LogMessage::capture(4, std::to_string(i)));
        logger->flush();
        done = true;
    });
    bool finished = zmtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(60));
    if (!finished) {
        caller.detach();
        (void)logger.release();  // stuck: leave it rather than hang in its destructor
        FAIL() << "the writer waited for itself";
    }
    caller.join();
    logger->flush();
    EXPECT_EQ(sink->lines().size(), size_t(2 * kLines));
}

TEST(Logger, AForkedChildWritesItsOwnLinesOnceAndNeverStallsOnTheQueue) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer stops a multi-threaded process's child that starts a thread";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator may stay locked in the child by a thread of the parent";
#else
    // The parent keeps logging while it forks, so the writer is busy at the fork.
    Logger logger;
    auto sink = std::make_shared<CaptureSink>();
    logger.addSink(sink, 31);
    std::atomic<bool> stop{false};
    std::thread parentLines([&] {
        // Bounded: the child copies what the sink kept, and a slow build must not make that slow.
        for (int i = 0; !stop && i < 20000; ++i) logger.log(LogMessage::capture(4, "parent " + std::to_string(i)));
    });
    // More lines than the queue holds: a child without a writer would wait for room for ever.
    const int kChildLines = static_cast<int>(Logger::kMaxQueuedRecords) + 500;
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10);  // a stuck child ends instead of hanging the suite
            size_t before = sink->lines().size();
            // Records made by hand: capturing the caller's clock and queue takes locks of other
            // parts, which a thread of the parent may have held at the fork.
            for (int i = 0; i < kChildLines; ++i) {
                LogMessage m;
                m.flag = 4;
                m.message = "child " + std::to_string(i);
                logger.log(std::move(m));
            }
            logger.flush();
            std::vector<std::string> lines = sink->lines();
            std::vector<std::string> mine(lines.begin() + static_cast<long>(before), lines.end());
            bool ok = mine.size() == size_t(kChildLines);
            for (size_t i = 0; ok && i < mine.size(); ++i) ok = mine[i] == "child " + std::to_string(i);
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "round " << round << ": " << (WIFSIGNALED(status) ? "stuck or killed" : "lines lost, doubled or parent's");
    }
    stop = true;
    parentLines.join();
    logger.flush();
#endif
}

namespace {

// Appends each line to a file at once, so that what reached the sink is there whatever follows.
class AppendFileSink : public zmplatform::LogSink {
public:
    explicit AppendFileSink(std::string path) : m_path(std::move(path)) {}

protected:
    void write(const LogMessage&, const std::string& line) override {
        FILE* f = std::fopen(m_path.c_str(), "a");
        if (!f) return;
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }

private:
    std::string m_path;
};

// The file of the exit test: the exiting process is a child of the test's.
std::string ExitLogPath(pid_t testProcess) {
    return (std::filesystem::temp_directory_path() / ("zm_logger_exit_" + std::to_string(testProcess) + ".log")).string();
}

struct LogsWhenDestroyed {
    ~LogsWhenDestroyed() { Logger::shared().log(LogMessage::capture(4, "from a static's destructor")); }
};

}  // namespace

TEST(Logger, LinesLoggedWhileTheProcessExitsAreWritten) {
    // The shared Logger's own exit step runs before what was set up ahead of its first use; the
    // process that exits is a fresh one, whose shared Logger starts inside the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ExitLogPath(::getpid());
    std::filesystem::remove(path);
    EXPECT_EXIT(
        {
            static LogsWhenDestroyed destroyedAtExit;
            std::atexit([] { Logger::shared().log(LogMessage::capture(4, "from an exit handler")); });
            Logger::shared().addSink(std::make_shared<AppendFileSink>(ExitLogPath(::getppid())), 31);
            Logger::shared().log(LogMessage::capture(4, "before exit"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(zmtest::ReadFile(path), "before exit\nfrom an exit handler\nfrom a static's destructor\n");
    std::filesystem::remove(path);
}

TEST(Logger, ASinkMayAskForTheSinksAndFlushWhileItWrites) {
    class AskingSink : public CaptureSink {
    public:
        explicit AskingSink(Logger& logger) : m_logger(logger) {}
        size_t seen = 0;

    protected:
        void write(const LogMessage& message, const std::string& line) override {
            CaptureSink::write(message, line);
            m_logger.flush();
            seen = m_logger.sinks().size();
        }

    private:
        Logger& m_logger;
    };
    auto logger = std::make_unique<Logger>();
    auto sink = std::make_shared<AskingSink>(*logger);
    logger->addSink(sink, 31);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        logger->log(LogMessage::capture(4, "asks"));
        logger->flush();
        done = true;
    });
    if (!zmtest::WaitUntil([&] { return done.load(); }, std::chrono::seconds(20))) {
        caller.detach();
        (void)logger.release();  // stuck: leave it rather than hang in its destructor
        FAIL() << "the writer waited for itself";
    }
    caller.join();
    EXPECT_EQ(sink->lines(), std::vector<std::string>{"asks"});
    EXPECT_EQ(sink->seen, 1u);
}
