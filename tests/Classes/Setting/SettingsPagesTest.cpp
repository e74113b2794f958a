// The about page (editions, the privacy row, the hotline without a SIM card), the private-server
// list (newest first, one per address, three at most, what is stored), and the network policy
// page (the check mark and the value written on leaving).
#include <gtest/gtest.h>

#include "Classes/Setting/KALDOSetAboutViewController.h"
#include "Classes/Setting/PrivateServerLoginInfos.h"
#include "Classes/Setting/SetInternetViewController.h"
#include "platform/foundation/KeyedArchive.h"
#include "tests/Classes/Setting/SettingsFixture.h"

using namespace zmplatform;
using namespace settingstest;

namespace {

using Strings = std::vector<std::string>;
using Servers = std::vector<std::pair<std::string, std::string>>;

// ---- about ----

class AboutPage : public SettingsFixture {
protected:
    void Open() {
        page = make<KALDOSetAboutViewController>();
        page->setPrefix("mid");
        Push(page);
    }
    std::shared_ptr<KALDOSetAboutViewController> page;
};

TEST_F(AboutPage, EditionAndServerDecideTheRows) {
    struct Case {
        const char* what;
        bool standard;
        uint64_t type;
        bool hotline, privacy;
    };
    const Case cases[] = {{"standard, public", true, 0, true, true},
                          {"standard, private", true, 2, true, false},
                          {"other edition", false, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standard = c.standard;
        front.type = c.type;
        Open();
        EXPECT_TRUE(shows("aboutLogo"));
        ASSERT_TRUE(find<UILabel>("aboutVersion"));
        EXPECT_EQ(0u, find<UILabel>("aboutVersion")->text().find(page->oemInfo().sProductName + " V"));
        EXPECT_EQ(c.hotline, shows("aboutHotlineButton"));
        EXPECT_EQ(c.hotline, shows("aboutCopyright"));
        EXPECT_EQ(c.privacy, shows("aboutPrivacyRow"));
        window->setRootViewController(nullptr);
        nav.reset();
        runUntilIdle();
    }
}

TEST_F(AboutPage, HotlineWithoutASimCardDialsNothing) {
    sim = false;
    Open();
    ASSERT_FALSE(page->oemInfo().sHotLine.empty());
    tap("aboutHotlineButton");
    advance(1000);
    ASSERT_TRUE(Alert());
    EXPECT_EQ(Text("noSIMCard"), Alert()->message());
    EXPECT_TRUE(opened.empty());
    // Usable again right after.
    EXPECT_TRUE(find<UIButton>("aboutHotlineButton")->isEnabled());
    EXPECT_TRUE(Press(Alert(), Text("noSIMOk")));

    sim = true;
    tap("aboutHotlineButton");
    runUntilIdle();
    EXPECT_EQ(Strings({"telprompt:" + page->oemInfo().sHotLine}), opened);
    EXPECT_FALSE(find<UIButton>("aboutHotlineButton")->isEnabled());
    advance(200);
    EXPECT_TRUE(find<UIButton>("aboutHotlineButton")->isEnabled());
}

// ---- the private-server list ----

class ServerList : public SettingsFixture {
protected:
    Value::Array Stored() { return UserDefaults::standard().array(PrivateServerLoginInfos::kDefaultsKey); }
};

TEST_F(ServerList, NewestFirstOnePerAddressThreeAtMost) {
    PrivateServerLoginInfos list(UserDefaults::standard());
    struct Step {
        const char* address;
        const char* port;
        Servers after;
    };
    const Step steps[] = {
        {"a.example", "1089", {{"a.example", "1089"}}},
        {"b.example", "1089", {{"b.example", "1089"}, {"a.example", "1089"}}},
        // A known address moves to the front with its new port; the oldest survives.
        {"a.example", "2000", {{"a.example", "2000"}, {"b.example", "1089"}}},
        // Letter case makes another address.
        {"A.example", "1", {{"A.example", "1"}, {"a.example", "2000"}, {"b.example", "1089"}}},
        // A fourth address drops the oldest.
        {"c.example", "2", {{"c.example", "2"}, {"A.example", "1"}, {"a.example", "2000"}}},
        {"A.example", "3", {{"A.example", "3"}, {"c.example", "2"}, {"a.example", "2000"}}},
    };
    for (const Step& s : steps) {
        list.savePrivateServerWithAddress(s.address, s.port);
        EXPECT_EQ(s.after, list.servers()) << s.address << ":" << s.port;
        // What is stored is what a new list (the next launch) reads.
        EXPECT_EQ(s.after, PrivateServerLoginInfos(UserDefaults::standard()).servers());
    }
}

TEST_F(ServerList, DeletingTheLastLeavesAnEmptyArrayStored) {
    PrivateServerLoginInfos list(UserDefaults::standard());
    list.savePrivateServerWithAddress("a.example", "1089");
    list.deletePrivateServerAtIndex(5);  // past the list: nothing
    EXPECT_EQ(1u, Stored().size());
    list.deletePrivateServerAtIndex(0);
    ASSERT_TRUE(UserDefaults::standard().contains(PrivateServerLoginInfos::kDefaultsKey));
    EXPECT_EQ(Value::Type::Array, UserDefaults::standard().value(PrivateServerLoginInfos::kDefaultsKey).type());
    EXPECT_TRUE(Stored().empty());
}

TEST_F(ServerList, TakingAnEntryOutChangesOnlyTheMemoryUntilTheNextWrite) {
    PrivateServerLoginInfos list(UserDefaults::standard());
    list.savePrivateServerWithAddress("a.example", "1");
    list.savePrivateServerWithAddress("b.example", "2");
    std::optional<PrivateServerObj> taken = list.objectAtAddress("a.example");
    ASSERT_TRUE(taken);
    EXPECT_EQ("1", taken->port);
    EXPECT_EQ(Servers({{"b.example", "2"}}), list.servers());
    EXPECT_EQ(2u, Stored().size());
    EXPECT_FALSE(list.objectAtAddress("zzz"));
    EXPECT_FALSE(list.isContainerObjWithAddress("a.example"));
}

TEST_F(ServerList, ElementsThatDoNotDecodeAreSkipped) {
    KeyedArchiver noAddress;
    noAddress.encode("port", Value("1"));
    UserDefaults::standard().set(PrivateServerLoginInfos::kDefaultsKey,
                                 Value(Value::Array{Value("text"), Value(noAddress.archivedData()),
                                                    PrivateServerObj{"a.example", "9"}.archived()}));
    PrivateServerLoginInfos list(UserDefaults::standard());
    EXPECT_EQ(Servers({{"a.example", "9"}}), list.servers());
    EXPECT_TRUE(list.isContainerObjWithAddress("a.example"));
    list.savePrivateServerWithAddress("a.example", "10");
    EXPECT_EQ(Servers({{"a.example", "10"}}), list.servers());
    EXPECT_EQ(3u, Stored().size());
}

// ---- the network policy page ----

class PolicyPage : public SettingsFixture {
protected:
    void Open() {
        page = make<SetInternetViewController>();
        page->setPrefix("mid");
        Push(page);
    }
    std::vector<bool> Marks() {
        std::vector<bool> marks;
        for (int i = 0; i < 3; ++i) {
            auto* cell = find<UITableViewCell>("internetRow" + std::to_string(i));
            marks.push_back(cell && cell->accessoryType() == UITableViewCellAccessoryType::Checkmark);
        }
        return marks;
    }
    void Leave() {
        window->setRootViewController(nullptr);
        nav.reset();
        page.reset();
        runUntilIdle();
    }
    std::shared_ptr<SetInternetViewController> page;
};

TEST_F(PolicyPage, CheckMarkMovesAndTheValueIsWrittenOnLeaving) {
    UserDefaults::standard().set("configNetWorkSwith", Value(int64_t(1)));
    Open();
    EXPECT_EQ(std::vector<bool>({false, true, false}), Marks());
    tap("internetRow2");
    runUntilIdle();
    EXPECT_EQ(std::vector<bool>({false, false, true}), Marks());
    EXPECT_EQ(Strings({"mid_setting_receive_load", "mid_setting_receive_no"}), events);
    EXPECT_EQ(1, UserDefaults::standard().integer("configNetWorkSwith"));
    tap("internetRow2");  // again: the event again
    runUntilIdle();
    EXPECT_EQ("mid_setting_receive_no", events.back());
    Leave();
    EXPECT_EQ(2, UserDefaults::standard().integer("configNetWorkSwith"));
}

TEST_F(PolicyPage, OpeningAndLeavingWritesTheSameValueBack) {
    const std::pair<Value, int64_t> cases[] = {{Value(), 0}, {Value(int64_t(0)), 0}, {Value(int64_t(9)), 9}};
    for (const auto& c : cases) {
        events.clear();
        UserDefaults::standard().set("configNetWorkSwith", c.first);
        Open();
        EXPECT_EQ(std::vector<bool>({c.second == 0, false, false}), Marks()) << c.second;
        Leave();
        EXPECT_EQ(Strings({"mid_setting_receive_load"}), events);
        EXPECT_EQ(c.second, UserDefaults::standard().integer("configNetWorkSwith"));
    }
}

}  // namespace
