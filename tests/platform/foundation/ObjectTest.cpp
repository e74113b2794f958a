#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/SelectorTable.h"

using zmplatform::ClassRegistry;
using zmplatform::Object;
using zmplatform::SelectorTable;
using zmplatform::Value;

namespace {

std::vector<std::string>* g_log = nullptr;

struct LogEntry {
    explicit LogEntry(std::string t) : text(std::move(t)) {}
    ~LogEntry() {
        if (g_log) g_log->push_back("released " + text);
    }
    std::string text;
};

class Room : public Object {
public:
    explicit Room(std::string n = "lobby") : name(std::move(n)), topic(std::make_unique<std::string>("agenda")) {}
    ~Room() override {
        if (g_log) g_log->push_back("destructor of " + name);
    }
    std::string name;
    std::unique_ptr<std::string> topic;
};

class Hall : public Room {};

class Plain : public Object {};

class ObjectLife : public ::testing::Test {
protected:
    void SetUp() override { g_log = &log; }
    void TearDown() override { g_log = nullptr; }
    std::vector<std::string> log;
};

TEST_F(ObjectLife, HooksRunOnceInOrderOnAWholeObjectThenTheDestructorThenAssociations) {
    static const char kNote = 0;
    auto room = zmplatform::make<Room>("main");
    room->setAssociated(&kNote, std::make_shared<LogEntry>("note"));
    room->addDeallocHook([this](Object& o) {
        auto& r = static_cast<Room&>(o);
        log.push_back("first hook sees " + r.name + " " + *r.topic);
        // Added while the hooks run: runs too, after the others.
        o.addDeallocHook([this](Object&) { log.push_back("late hook"); });
    });
    room->addDeallocHook([this](Object& o) {
        log.push_back("second hook, note " + o.associated<LogEntry>(&kNote)->text);
    });
    room->addDeallocHook(nullptr);
    std::weak_ptr<Room> watch = room;
    std::shared_ptr<Room> other = room;
    room.reset();
    EXPECT_TRUE(log.empty());  // still owned
    other.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(log, (std::vector<std::string>{"first hook sees main agenda", "second hook, note note", "late hook",
                                             "destructor of main", "released note"}));
}

TEST_F(ObjectLife, AssociatedValuesAreTypedReplacedAndRemoved) {
    static const char kA = 0, kB = 0;
    auto room = zmplatform::make<Room>();
    room->setAssociated(&kA, std::make_shared<LogEntry>("one"));
    room->setAssociated(&kB, std::make_shared<int>(7));
    EXPECT_EQ(room->associated<LogEntry>(&kA)->text, "one");
    EXPECT_EQ(*room->associated<int>(&kB), 7);
    EXPECT_FALSE(room->associated<int>(&kA));  // stored as another type
    EXPECT_FALSE(room->associated<LogEntry>(&log));  // never stored
    room->setAssociated(&kA, std::make_shared<LogEntry>("two"));
    EXPECT_EQ(log, (std::vector<std::string>{"released one"}));
    room->removeAssociated(&kA);
    EXPECT_FALSE(room->associated<LogEntry>(&kA));
    EXPECT_EQ(log, (std::vector<std::string>{"released one", "released two"}));
}

TEST(ClassRegistryTable, MakesObjectsByNameAndNamesTheirClass) {
    ClassRegistry registry;
    EXPECT_TRUE(registry.add<Room>("MainViewModel"));
    EXPECT_TRUE(registry.add<Hall>("ChatViewModel"));
    EXPECT_FALSE(registry.add<Hall>("ParticipantViewModel"));  // class taken
    EXPECT_FALSE(registry.add<Room>("ChatViewModel"));          // name taken
    EXPECT_FALSE(registry.add("", typeid(int), [] { return std::shared_ptr<Object>(); }));

    std::shared_ptr<Object> made = registry.make("MainViewModel");
    ASSERT_TRUE(made);
    EXPECT_EQ(registry.nameOf(*made), "MainViewModel");
    EXPECT_TRUE(registry.makeAs<Hall>("ChatViewModel"));
    EXPECT_FALSE(registry.makeAs<Hall>("MainViewModel"));  // a Room, not a Hall
    EXPECT_FALSE(registry.make("SettingsViewModel"));
    EXPECT_FALSE(registry.has("SettingsViewModel"));
    EXPECT_TRUE(registry.has("ChatViewModel"));
    auto unregistered = zmplatform::make<Plain>();
    EXPECT_EQ(registry.nameOf(*unregistered), "");
}

class Toolbar {
public:
    void onChat() { calls.push_back("chat"); }
    void onShare(const Value& what) { calls.push_back("share " + what.asText()); }
    std::vector<std::string> calls;
};

TEST(SelectorTables, CallActionsByNameAndReportUnknownOnes) {
    SelectorTable<Toolbar> table;
    table.add("onChat", &Toolbar::onChat)
        .add("onShare:", &Toolbar::onShare)
        .add("onMore", [](Toolbar& t, const Value&) { t.calls.push_back("more"); });
    Toolbar bar;
    EXPECT_TRUE(table.perform(bar, "onChat"));
    EXPECT_TRUE(table.perform(bar, "onShare:", Value("screen")));
    EXPECT_TRUE(table.perform(bar, "onMore"));
    EXPECT_FALSE(table.perform(bar, "onLeave"));
    EXPECT_FALSE(table.responds("onLeave"));
    EXPECT_TRUE(table.responds("onChat"));
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"chat", "share screen", "more"}));
}

}  // namespace
