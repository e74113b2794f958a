#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/SecretStore.h"
#include "tests/platform/foundation/ConsoleCapture.h"
#include "tests/support/TestSupport.h"

using zmplatform::MainLoop;
using zmplatform::UserDefaults;
using zmplatform::Value;

namespace {

std::string DefaultsPath(const zmtest::TempDir& dir) { return (dir.path() / "data" / UserDefaults::kFileName).string(); }

Value SampleRecord() {
    Value::Dict record;
    record.emplace("address", Value("meet.example.test"));
    record.emplace("port", Value(int64_t(1089)));
    record.emplace("blob", Value(Value::Bytes{0, 1, 2, 0xff}));
    record.emplace("$odd", Value(Value::Dict{{"$data", Value("not bytes")}}));
    record.emplace("list", Value(Value::Array{Value(true), Value(2.5), Value(uint64_t(1) << 63)}));
    return Value(std::move(record));
}

}  // namespace

TEST(UserDefaults, ValuesSurviveAReopenWithTheirTypes) {
    zmtest::TempDir dir;
    const std::string path = DefaultsPath(dir);
    {
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.set("record", SampleRecord()));
        EXPECT_TRUE(defaults.set("configNetWorkSwith", Value(int64_t(2))));
        EXPECT_TRUE(defaults.set("gone", Value("soon")));
        defaults.remove("gone");
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(std::filesystem::perms(0600), std::filesystem::status(path).permissions());
    }
    UserDefaults reopened(path);
    EXPECT_EQ(SampleRecord(), reopened.value("record"));
    EXPECT_EQ(Value::Type::Bytes, reopened.value("record")["blob"].type());
    EXPECT_EQ(2, reopened.integer("configNetWorkSwith"));
    EXPECT_FALSE(reopened.contains("gone"));
}

TEST(UserDefaults, TypedReadsOfMissingOrOtherTypesGiveNeutralValues) {
    UserDefaults defaults;
    defaults.set("text", Value("5"));
    defaults.set("int", Value(int64_t(7)));
    defaults.set("real", Value(2.5));
    defaults.set("flag", Value(true));
    defaults.set("list", Value(Value::Array{Value(1)}));
    struct Case {
        const char* key;
        int64_t integer;
        bool boolean;
        double real;
        const char* text;
        size_t arraySize;
    };
    const Case cases[] = {
        {"missing", 0, false, 0.0, "", 0},
        {"text", 0, false, 0.0, "5", 0},
        {"int", 7, false, 7.0, "", 0},
        {"real", 0, false, 2.5, "", 0},
        {"flag", 0, true, 0.0, "", 0},
        {"list", 0, false, 0.0, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.integer, defaults.integer(c.key));
        EXPECT_EQ(c.boolean, defaults.boolean(c.key));
        EXPECT_EQ(c.real, defaults.doubleValue(c.key));
        EXPECT_EQ(c.text, defaults.text(c.key));
        EXPECT_EQ(c.arraySize, defaults.array(c.key).size());
        EXPECT_TRUE(defaults.dictionary(c.key).empty());
        EXPECT_TRUE(defaults.data(c.key).empty());
    }
}

TEST(UserDefaults, AThousandSetsInOneTurnWriteTheFileOnce) {
    zmtest::TempDir dir;
    MainLoop loop;
    const std::string path = DefaultsPath(dir);
    UserDefaults defaults(path);
    for (int i = 0; i < 1000; ++i)
        defaults.set("counter", Value(i));
    EXPECT_EQ(0u, defaults.fileWrites());
    EXPECT_FALSE(std::filesystem::exists(path));
    loop.RunUntilIdle();
    EXPECT_EQ(1u, defaults.fileWrites());
    EXPECT_EQ(999, UserDefaults(path).integer("counter"));
    // The next turn's change is written again, once.
    defaults.set("counter", Value(1000));
    defaults.set("other", Value(1));
    loop.RunUntilIdle();
    EXPECT_EQ(2u, defaults.fileWrites());
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(2u, defaults.fileWrites());
}

TEST(UserDefaults, ObserversGetTheCurrentValueThenEveryAssignmentEqualOnesToo) {
    UserDefaults defaults;
    defaults.set("policy", Value(1));
    std::vector<Value> seen;
    zmplatform::DefaultsObservation observation =
        defaults.observe("policy", [&](const Value& v) { seen.push_back(v); });
    defaults.set("policy", Value(1));
    defaults.set("other", Value(5));
    defaults.set("policy", Value(2));
    defaults.remove("policy");
    observation.reset();
    defaults.set("policy", Value(3));
    EXPECT_EQ((std::vector<Value>{Value(1), Value(1), Value(2), Value()}), seen);
}

TEST(UserDefaults, AnObserverMayChangeTheStoreAndEndItsOwnObservation) {
    UserDefaults defaults;
    std::vector<Value> seen;
    zmplatform::DefaultsObservation observation;
    observation = defaults.observe("k", [&](const Value& v) {
        seen.push_back(v);
        if (v.asInt() == 1) {
            defaults.set("mirror", v);
            observation.reset();
        }
    });
    defaults.set("k", Value(1));
    defaults.set("k", Value(2));
    EXPECT_EQ((std::vector<Value>{Value(), Value(1)}), seen);
    EXPECT_EQ(1, defaults.integer("mirror"));
}

TEST(UserDefaults, BadFilesAreKeptAsideAndTheStoreStartsEmpty) {
    const char* const bodies[] = {"{\"a\": 1, \"b\": ", "[1, 2]", "\x01garbage", "{\"x\": {\"$data\": \"@@@\"}}"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        zmtest::TempDir dir;
        const std::string path = DefaultsPath(dir);
        dir.WriteFile(std::string("data/") + UserDefaults::kFileName, body);
        zmtest::ConsoleCapture log;
        UserDefaults defaults(path);
        EXPECT_TRUE(defaults.all().empty());
        EXPECT_EQ(1, log.Count("kept as " + path + ".corrupt"));
        EXPECT_EQ(body, zmtest::ReadFile(path + ".corrupt"));
        defaults.set("fresh", Value(1));
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_EQ(body, zmtest::ReadFile(path + ".corrupt"));
        EXPECT_EQ(1, UserDefaults(path).integer("fresh"));
    }
}

TEST(UserDefaults, AFolderThatCannotBeWrittenKeepsValuesInMemoryAndIsRetriedAtTheNextWrite) {
    // A plain file where the data folder should be stops every write, also for root (which
    // folder permissions do not stop).
    zmtest::TempDir dir;
    const std::string path = DefaultsPath(dir);
    dir.WriteFile("data", "in the way");
    MainLoop loop;  // changes wait for the loop's turn, so synchronize() makes the one attempt
    zmtest::ConsoleCapture log;
    UserDefaults defaults(path);
    defaults.set("kept", Value("in memory"));
    EXPECT_FALSE(defaults.synchronize());
    EXPECT_EQ(1, log.Count("cannot write " + path));
    EXPECT_EQ("in memory", defaults.text("kept"));
    std::filesystem::remove(dir.path() / "data");
    defaults.set("later", Value(1));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ("in memory", UserDefaults(path).text("kept"));
}

TEST(UserDefaults, AValueTheFileCannotHoldIsRefused) {
    UserDefaults defaults;
    zmtest::ConsoleCapture log;
    EXPECT_FALSE(defaults.set("nan", Value(std::nan(""))));
    EXPECT_FALSE(defaults.set("utf8", Value(std::string("\xff\xfe"))));
    EXPECT_FALSE(defaults.contains("nan"));
    EXPECT_EQ(2, log.Count("cannot be stored"));
}

namespace {

void KillAtRename(const std::string&) { ::raise(SIGKILL); }

}  // namespace

TEST(UserDefaults, AProcessKilledBeforeTheRenameLeavesTheOldFileReadable) {
    zmtest::TempDir dir;
    const std::string path = DefaultsPath(dir);
    {
        UserDefaults defaults(path);
        defaults.set("value", Value("old"));
        ASSERT_TRUE(defaults.synchronize());
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        zmplatform::SetAtomicFileBeforeRenameHook(&KillAtRename);
        UserDefaults defaults(path);
        defaults.set("value", Value("new"));
        defaults.synchronize();
        ::_exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SIGKILL, WTERMSIG(status));
    size_t temporaries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "data"))
        temporaries += entry.path().filename().string().find(".tmp.") != std::string::npos;
    EXPECT_EQ(1u, temporaries);  // the new content was written, but never renamed
    EXPECT_EQ("old", UserDefaults(path).text("value"));
}

TEST(SecretStore, SecretsStayOutOfTheDefaultsFileAndTheLog) {
    zmtest::TempDir dir;
    const std::string defaultsPath = DefaultsPath(dir);
    const std::string secretsPath = (dir.path() / "data" / "secrets").string();
    const std::string password = "hunter2-very-secret";
    zmtest::ConsoleCapture log;
    {
        UserDefaults defaults(defaultsPath);
        zmplatform::SecretStore secrets(secretsPath);
        defaults.set("configLastUserName", Value("alice"));
        ASSERT_TRUE(defaults.synchronize());
        ASSERT_TRUE(secrets.Set("alice", password));
    }
    EXPECT_EQ(std::filesystem::perms(0600), std::filesystem::status(secretsPath).permissions());
    // Made readable by others: refused, with a line that says why but not what it holds.
    std::filesystem::permissions(secretsPath, std::filesystem::perms(0644));
    zmplatform::SecretStore reopened(secretsPath);
    std::string found;
    EXPECT_FALSE(reopened.Get("alice", found));
    EXPECT_EQ(1, log.Count("secrets file " + secretsPath + " refused: its group or other users may access it"));
    EXPECT_EQ(std::string::npos, zmtest::ReadFile(defaultsPath).find(password));
    EXPECT_EQ(std::string::npos, log.All().find(password));
}
