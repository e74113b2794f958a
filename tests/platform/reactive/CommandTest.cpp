#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/reactive/Command.h"
#include "tests/platform/reactive/Recorder.h"

using zmplatform::Error;
using zmplatform::rx::Command;
using zmplatform::rx::Property;
using zmplatform::rx::Signal;
using zmplatform::rx::Subject;
using zmplatform::rx::Unit;
using zmplatformtest::Events;
using zmplatformtest::Recorder;

namespace {

using Login = Command<std::string, int>;

// A login whose server answers when the test says so.
struct FakeServer {
    int started = 0;
    std::vector<Subject<int>> answers;
    Login::Make make() {
        return [this](const std::string&) {
            ++started;
            answers.emplace_back();
            return answers.back().signal();
        };
    }
};

TEST(Commands, RunOneExecutionAtATimeAndReportFailures) {
    FakeServer server;
    Login login(server.make());
    Recorder executing, enabled, errors, executions;
    executing.Watch(login.executing());
    enabled.Watch(login.enabled());
    errors.Watch(login.errors().map([](const Error& e) { return e.code(); }));
    login.executionSignals().subscribe([&](const Signal<int>& execution) { executions.Watch(execution); });

    Recorder first;
    first.Watch(login.execute("alice"));
    EXPECT_TRUE(login.isExecuting());
    Recorder refused;
    refused.Watch(login.execute("bob"));
    EXPECT_EQ(refused.Events(), (Events{Recorder::ErrorText(Error(Login::kErrorDomain, Login::kErrorNotEnabled))}));
    EXPECT_EQ(server.started, 1);
    server.answers.at(0).sendNext(0);
    server.answers.at(0).sendCompleted();
    EXPECT_EQ(first.Events(), (Events{"0", "C"}));
    EXPECT_EQ(executing.Events(), (Events{"0", "1", "0"}));
    EXPECT_FALSE(login.isExecuting());

    Recorder second;
    second.Watch(login.execute("alice"));
    server.answers.at(1).sendError(Error("MeetingFrontErrorDomain", 669));
    EXPECT_EQ(second.Events(), (Events{"E669"}));
    EXPECT_EQ(errors.Events(), (Events{"669"}));
    // The executions themselves end without their error.
    EXPECT_EQ(executions.Events(), (Events{"0", "C", "C"}));
    EXPECT_EQ(executing.Events(), (Events{"0", "1", "0", "1", "0"}));
    EXPECT_EQ(enabled.Events(), (Events{"1", "0", "1", "0", "1"}));
    // A late subscriber of a finished execution still gets what it sent.
    Recorder late;
    late.Watch(login.execute("carol"));
    server.answers.at(2).sendNext(5);
    server.answers.at(2).sendCompleted();
    EXPECT_EQ(late.Events(), (Events{"5", "C"}));
}

TEST(Commands, ADisabledCommandStartsNothing) {
    FakeServer server;
    Property<bool> formValid(false);
    Login login(server.make(), formValid.signal());
    Recorder enabled;
    enabled.Watch(login.enabled());
    Recorder refused;
    refused.Watch(login.execute("x"));
    EXPECT_EQ(refused.Events(), (Events{Recorder::ErrorText(Error(Login::kErrorDomain, Login::kErrorNotEnabled))}));
    EXPECT_EQ(server.started, 0);
    formValid = true;
    Recorder ran;
    ran.Watch(login.execute("x"));
    EXPECT_EQ(server.started, 1);
    formValid = false;  // while it runs: stays disabled after it
    server.answers.at(0).sendCompleted();
    EXPECT_EQ(enabled.Events(), (Events{"0", "1", "0"}));
    EXPECT_FALSE(login.isEnabled());

    Command<Unit, Unit> instant([](const Unit&) { return Signal<Unit>::empty(); });
    Recorder done;
    done.Watch(instant.execute(Unit()));
    EXPECT_EQ(done.Events(), (Events{"C"}));
    EXPECT_FALSE(instant.isExecuting());
}


// An execution ends on one thread while another starts the next one: whatever order their
// reports interleave in, the command ends up executing and disabled.
TEST(Commands, AnExecutionStartedWhileTheEndOfTheLastOneIsReportedLeavesItExecutingAndDisabled) {
    std::vector<Subject<int>> answers(2);
    std::atomic<int> started{0};
    Login login([&](const std::string&) { return answers.at(started++).signal(); });
    login.execute("first");
    std::unique_ptr<zmplatformtest::SendMeanwhile> second;
    login.executing().subscribe([&](const bool& executing) {
        if (executing || second) return;
        // The first execution's end is being reported: the second one starts meanwhile.
        second = std::make_unique<zmplatformtest::SendMeanwhile>([&] { login.execute("second"); });
    });
    answers[0].sendCompleted();
    second->Join();
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(login.isExecuting());
    EXPECT_FALSE(login.isEnabled());
    answers[1].sendCompleted();
    EXPECT_FALSE(login.isExecuting());
    EXPECT_TRUE(login.isEnabled());
}

}  // namespace
