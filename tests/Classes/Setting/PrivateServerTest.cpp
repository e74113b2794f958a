// The private-server page: the typing and paste rules, the input check, the Save rule against
// the applied snapshot, applying a server against the scripted front service (versions, a
// public answer, a failure), switching back to the default server and the history.
#include <gtest/gtest.h>

#include "Classes/Setting/LoginPrivateServerVC.h"
#include "Classes/Setting/PrivateServerLoginInfos.h"
#include "Classes/Utils/CustomUI/ZMDropDownList.h"
#include "tests/Classes/Setting/SettingsFixture.h"

using namespace zmplatform;
using namespace settingstest;

namespace {

using Strings = std::vector<std::string>;
using Servers = std::vector<std::pair<std::string, std::string>>;

TEST(PrivateServerRules, TypingAndInputCheck) {
    EXPECT_TRUE(privateserver::addressAccepts("a.B-9_~`!@#$%^&*()+=[]{}<>/?\\"));
    for (const char* refused : {" ", ":", ",", "é", "a b", "10.0.0.1:80"})
        EXPECT_FALSE(privateserver::addressAccepts(refused)) << refused;
    EXPECT_TRUE(privateserver::portAccepts("0123456789"));
    EXPECT_FALSE(privateserver::portAccepts("1a"));

    struct Case {
        const char* address;
        const char* port;
        bool valid;
    };
    const Case cases[] = {
        {"", "1089", false},          {"   ", "1089", false},         {"a.b", "", false},
        {".a.b", "1089", false},      {"a.b.", "1089", false},        {"a..b", "1089", false},
        {"localhost", "1089", false}, {"中.国", "1089", false},       {"a.b", "0", true},
        {"a.b", "65535", true},       {"a.b", "65536", false},        {"10.0.0.1", "1089", true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.valid, privateserver::isInputValid(c.address, c.port)) << c.address << ":" << c.port;

    for (const auto& v : std::vector<std::pair<const char*, bool>>{
             {"4.30", true}, {"4.30.0", true}, {"4.31", true}, {"5.0", true}, {" 4 .30", true},
             {"4.29.9", false}, {"4.3", false}, {"", false}, {"  ", false}})
        EXPECT_EQ(v.second, privateserver::versionSupported(false, v.first)) << v.first;
    EXPECT_TRUE(privateserver::versionSupported(true, ""));
}

TEST(PrivateServerRules, SaveRuleAgainstTheSnapshot) {
    struct Case {
        bool on, snapOn;
        const char *address, *port;
        bool enabled;
    };
    const Case cases[] = {
        {false, true, "", "", true},           {false, false, "a.b", "1", false},
        {true, false, "a.b", "1089", true},    {true, false, "", "1089", false},
        {true, true, "a.b", "1089", false},    {true, true, "a.b", "1090", true},
        {true, true, "c.d", "1089", true},     {true, true, "a.b", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.enabled, privateserver::saveEnabled(c.on, c.snapOn, c.address, c.port, c.snapOn ? "a.b" : "",
                                                        c.snapOn ? "1089" : ""))
            << c.on << c.snapOn << c.address << ":" << c.port;
}

class PrivateServerPage : public SettingsFixture {
protected:
    void Open() {
        page = make<LoginPrivateServerVC>();
        Push(page);
    }
    void Leave() {
        window->setRootViewController(nullptr);
        nav.reset();
        page.reset();
        runUntilIdle();
    }
    std::string Address() { return page->addressTextField()->text(); }
    std::string Port() { return page->portTextField()->text(); }
    void Fill(const std::string& address, const std::string& port) {
        tap("addressTextField");
        page->addressTextField()->setText("");
        type(address);
        tap("portTextField");
        page->portTextField()->setText("");
        type(port);
        runUntilIdle();
    }
    void Save() {
        tap("saveButton");
        runUntilIdle();
    }
    std::shared_ptr<LoginPrivateServerVC> page;
};

TEST_F(PrivateServerPage, TypingAndPasteRules) {
    front.type = 2;
    Open();
    ASSERT_TRUE(shows("addressTextField"));
    tap("addressTextField");
    // Typed one at a time: a space, a colon and an accented letter insert nothing.
    for (const char* key : {"a", " ", "b", ":", "é", "c"}) type(key);
    EXPECT_EQ("abc", Address());
    type("x.y z");  // a paste with one refused character inserts nothing at all
    EXPECT_EQ("abc", Address());
    page->addressTextField()->setText("");
    type(std::string(130, 'a'));
    EXPECT_EQ(std::string(128, 'a'), Address());
    tap("portTextField");
    page->portTextField()->setText("");
    for (const char* key : {"1", "2", "x", "3", "4", "5"}) type(key);
    EXPECT_EQ("12345", Port());
    type("6");  // a sixth digit
    EXPECT_EQ("12345", Port());
}

TEST_F(PrivateServerPage, OpensFromTheListAndTheServerInUse) {
    Open();
    // Default server, empty list: switch off, rows hidden, "1089", Save off.
    EXPECT_FALSE(page->serverSwitch()->isOn());
    EXPECT_FALSE(shows("addressTextField"));
    EXPECT_EQ("", Address());
    EXPECT_EQ("1089", Port());
    EXPECT_FALSE(page->isSaveEnabled());
    Leave();
    // A private server in use with a list: the newest entry, Save on (the opening snapshot is
    // taken with the fields empty).
    PrivateServerLoginInfos::sharedInstance().savePrivateServerWithAddress("a.example", "1090");
    front.type = 2;
    Open();
    EXPECT_TRUE(page->serverSwitch()->isOn());
    EXPECT_EQ("a.example", Address());
    EXPECT_EQ("1090", Port());
    EXPECT_TRUE(page->isSaveEnabled());
}

TEST_F(PrivateServerPage, SaveFollowsTheFormAgainstTheSnapshot) {
    Open();
    tap("serverSwitch");
    runUntilIdle();
    EXPECT_TRUE(shows("addressTextField"));
    EXPECT_FALSE(page->isSaveEnabled());  // the address is empty
    tap("addressTextField");
    type("a.example");
    EXPECT_TRUE(page->isSaveEnabled());
    tap("serverSwitch");
    runUntilIdle();
    EXPECT_FALSE(page->isSaveEnabled());
    tap("serverSwitch");
    runUntilIdle();
    Save();
    ASSERT_EQ(1, front.requests);
    EXPECT_EQ("a.example", page->oldAddress());
    EXPECT_FALSE(page->isSaveEnabled());
    tap("portTextField");
    Run("backspace 1");
    type("0");  // 1089 -> 1080
    EXPECT_TRUE(page->isSaveEnabled());
    Run("backspace 1");
    type("9");  // back to the snapshot's 1089
    EXPECT_FALSE(page->isSaveEnabled());
    advance(4000);
}

TEST_F(PrivateServerPage, ApplyingByTheServersAnswer) {
    struct Case {
        const char* what;
        FakeFront::Answer answer;
        const char* version;
        bool recorded;
        bool alert;
        bool saveAfter;
    };
    const Case cases[] = {
        {"4.30 accepted", FakeFront::Answer::Private, "4.30", true, false, false},
        {"4.3 refused", FakeFront::Answer::Private, "4.3", false, true, false},
        {"no version refused", FakeFront::Answer::Private, "", false, true, false},
        {"public answer accepted", FakeFront::Answer::Public, "", true, false, false},
        {"failure restores and leaves Save on", FakeFront::Answer::Fails, "", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::standard().remove(PrivateServerLoginInfos::kDefaultsKey);
        PrivateServerLoginInfos::reloadShared();
        front = FakeFront();
        front.answer = c.answer;
        front.answerVersion = c.version;
        Open();
        tap("serverSwitch");
        runUntilIdle();
        Fill("p.example", "1090");
        Save();
        advance(3000);
        EXPECT_EQ(c.recorded ? Servers({{"p.example", "1090"}}) : Servers(),
                  PrivateServerLoginInfos::sharedInstance().servers());
        EXPECT_EQ(c.recorded ? Strings({"p.example:1090"}) : Strings(), page->privateServerInfos());
        if (c.recorded) {
            EXPECT_EQ("p.example", front.address);
            EXPECT_NE(0u, front.type);
            EXPECT_EQ(Strings({"update p.example:1090"}), front.calls);
        } else {
            // Back on the server in use before (the default one).
            EXPECT_EQ(Strings({"update p.example:1090", "remove p.example:1090", "type 0", "default"}), front.calls);
            EXPECT_EQ(0u, front.type);
        }
        EXPECT_EQ(c.alert, Alert() != nullptr);
        if (c.alert) {
            EXPECT_EQ(Text("UnsupportedServerVersion"), Alert()->message());
            EXPECT_TRUE(Press(Alert(), Text("Cancel")));
        }
        EXPECT_EQ(c.saveAfter, page->isSaveEnabled());
        EXPECT_EQ(0, UserDefaults::standard().integer("localFeatureVersion"));
        Leave();
    }
}

TEST_F(PrivateServerPage, InvalidInputAppliesNothing) {
    Open();
    tap("serverSwitch");
    runUntilIdle();
    Fill("localhost", "1089");
    Save();
    EXPECT_EQ(0, front.requests);
    EXPECT_TRUE(front.calls.empty());
    EXPECT_FALSE(page->isSaveEnabled());
    advance(3000);
}

TEST_F(PrivateServerPage, SwitchOffReturnsToTheDefaultServer) {
    PrivateServerLoginInfos::sharedInstance().savePrivateServerWithAddress("a.example", "1089");
    front.type = 2;
    front.address = "a.example";
    Open();
    Save();  // applies the shown server first: snapshot on
    advance(3000);
    front.calls.clear();
    tap("serverSwitch");
    runUntilIdle();
    EXPECT_TRUE(page->isSaveEnabled());
    Save();
    EXPECT_EQ(Strings({"default"}), front.calls);
    EXPECT_EQ(0u, front.type);
    EXPECT_FALSE(page->isSaveEnabled());
    EXPECT_FALSE(page->oldServerSwitchState());
    advance(4000);
}

TEST_F(PrivateServerPage, HistoryChooseAndDelete) {
    Open();
    tap("historyBtn");  // hidden row: nothing; the list is empty anyway
    page->onClickedHistoryBtn();
    advance(500);
    EXPECT_FALSE(page->dropDownList());  // the "noServerHistory" tip
    advance(3000);
    Leave();

    auto& list = PrivateServerLoginInfos::sharedInstance();
    list.savePrivateServerWithAddress("a.example", "1");
    list.savePrivateServerWithAddress("b.example", "2");
    front.type = 2;
    front.address = "b.example";
    front.port = "2";
    Open();
    EXPECT_EQ(Strings({"b.example:2", "a.example:1"}), page->privateServerInfos());
    tap("historyBtn");
    advance(500);
    ASSERT_TRUE(page->dropDownList());
    EXPECT_TRUE(page->historyBtn()->isSelected());
    page->selectHistoryAtIndex(1);
    advance(500);
    EXPECT_EQ("a.example", Address());
    EXPECT_EQ("1", Port());
    EXPECT_FALSE(page->dropDownList());
    EXPECT_FALSE(page->historyBtn()->isSelected());

    // Deleting the entry shown in the fields empties them; deleting the last one also sends
    // the front service back to its default server.
    tap("historyBtn");
    advance(500);
    page->deleteHistoryAtIndex(1);
    EXPECT_EQ("", Address());
    EXPECT_EQ("1089", Port());
    EXPECT_EQ(Servers({{"b.example", "2"}}), list.servers());
    EXPECT_TRUE(front.calls.empty());
    page->deleteHistoryAtIndex(0);
    EXPECT_TRUE(list.servers().empty());
    EXPECT_TRUE(UserDefaults::standard().array(PrivateServerLoginInfos::kDefaultsKey).empty());
    EXPECT_FALSE(page->historyBtn()->isSelected());
    EXPECT_EQ("default", front.calls.back());
    EXPECT_EQ(0u, front.type);
    EXPECT_TRUE(page->serverSwitch()->isOn());
    advance(1000);
}

}  // namespace
