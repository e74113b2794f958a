#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/records/AppShell.h"
#include "Classes/records/OEMInfoRecord.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/Console.h"
#include "platform/foundation/Bundle.h"
#include "tests/support/TestSupport.h"

namespace {

// The suite's main bundle: a fixture with an English table that has some of the branding keys,
// and keys named like the fields that have none.
class FixtureMainBundle {
public:
    FixtureMainBundle() {
        m_dir.WriteFile("App/en.lproj/Localizable.strings",
                        "\"ProductName\" = \"Quorvel Meeting\";\n"
                        "\"CopyRight\" = \"(c) Quorvel\";\n"
                        "\"CopyRightURL\" = \"https://quorvel.example/legal\";\n"
                        "\"MainTitle\" = \"Quorvel\";\n"
                        "\"HotLine\" = \"400-000-0000\";\n"
                        "\"ServiceLink\" = \"https://quorvel.example/help\";\n"
                        "\"ManualFile\" = \"manual.pdf\";\n"
                        "\"Version\" = \"V5.2\";\n"
                        "/* no AboutInfo */\n"
                        "\"MsgBoxTitle\" = \"x\"; \"TutorialLink\" = \"x\"; \"FAQLink\" = \"x\";\n"
                        "\"ErrSrvAddr\" = \"x\"; \"ErrUserName\" = \"x\"; \"ErrUserPwd\" = \"x\";\n"
                        "\"ErrSrvPath\" = \"x\"; \"ErrReportExe\" = \"x\";\n");
        m_path = (m_dir.path() / "App").string();
        const char* argv[] = {"test_apprecords", "--bundle-dir", m_path.c_str()};
        zmplatform::Bundle::setMainPathFromArguments(3, argv);
    }
    const std::string& path() const { return m_path; }

private:
    zmtest::TempDir m_dir;
    std::string m_path;
};

// Set before any test can look at the main bundle.
const FixtureMainBundle g_bundle;

// A module may install its text lookup from a static initialiser, before this library's own
// start-up has run. What the lookup answered when the tests began is recorded once, and the
// main bundle's lookup put back for the other tests.
std::string g_earlyLookupText;
const bool g_earlyLookupInstalled = [] {
    setCommonStringLookup([](const std::string& key) { return "early:" + key; });
    return true;
}();

class EarlyLookupCheck : public ::testing::Environment {
public:
    void SetUp() override {
        static const bool recorded = [] {
            g_earlyLookupText = getCommonStringByKey("ProductName");
            setCommonStringLookup(nullptr);
            return true;
        }();
        (void)recorded;
    }
};
::testing::Environment* const g_earlyLookupCheck = ::testing::AddGlobalTestEnvironment(new EarlyLookupCheck);

std::vector<std::string> g_console;
void KeepConsoleLine(const char* line) { g_console.push_back(line); }

// A join-history entry to tell apart by identity (the record's fields are not needed here).
std::shared_ptr<tagJoinMeetingRecordObj> HistoryEntry() {
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<tagJoinMeetingRecordObj>(owner, reinterpret_cast<tagJoinMeetingRecordObj*>(owner.get()));
}

}  // namespace

TEST(AppShell, DebugPrintFramesTheTextWithFileLineAndMethod) {
    g_console.clear();
    zmplatform::ConsoleSetSink(&KeepConsoleLine);
    debugPrint("50% done, %s %d {}"); const unsigned line = __LINE__;
    debugPrint("");
    zmplatform::ConsoleSetSink(nullptr);

    const std::string method = __func__;
    const std::string head = "\n\n\n<AppShellTest.cpp | line:";
    // The console takes one line feed off the end of what it is given.
    ASSERT_EQ(2u, g_console.size());
    EXPECT_EQ(head + std::to_string(line) + " | method:" + method + "> Print: 50% done, %s %d {}\n\n", g_console[0]);
    EXPECT_EQ(head + std::to_string(line + 1) + " | method:" + method + "> Print: \n\n", g_console[1]);
}

TEST(AppShell, TextLookupReadsTheMainBundleUnlessReplaced) {
    ASSERT_EQ(g_bundle.path(), zmplatform::Bundle::main().path());
    EXPECT_EQ("Quorvel Meeting", getCommonStringByKey("ProductName"));
    EXPECT_EQ("NoSuchKey", getCommonStringByKey("NoSuchKey"));
    EXPECT_EQ("", getCommonStringByKey(""));

    setCommonStringLookup([](const std::string& key) { return "<" + key + ">"; });
    EXPECT_EQ("<ProductName>", getCommonStringByKey("ProductName"));
    setCommonStringLookup(nullptr);
    EXPECT_EQ("Quorvel Meeting", getCommonStringByKey("ProductName"));

    // A lookup may replace itself while it runs (and so be released by it).
    auto owned = std::make_shared<std::string>("once");
    setCommonStringLookup([owned](const std::string& key) {
        setCommonStringLookup(nullptr);
        return *owned + ":" + getCommonStringByKey(key);
    });
    owned.reset();
    EXPECT_EQ("once:Quorvel Meeting", getCommonStringByKey("ProductName"));
    EXPECT_EQ("Quorvel Meeting", getCommonStringByKey("ProductName"));
}

TEST(AppShell, LookupInstalledBeforeMainIsKept) {
    ASSERT_TRUE(g_earlyLookupInstalled);
    EXPECT_EQ("early:ProductName", g_earlyLookupText);
    EXPECT_EQ("Quorvel Meeting", getCommonStringByKey("ProductName"));
}

TEST(AppShell, LookupsRaceReplacementsSafely) {
    // Each lookup the replacer installs owns data its calls read: a lookup released while a
    // call of it still runs shows under the sanitizers.
    std::atomic<bool> stop{false};
    std::thread replacer([&] {
        for (int i = 0; i < 2000; ++i) {
            auto text = std::make_shared<std::string>("v" + std::to_string(i % 3));
            setCommonStringLookup([text](const std::string&) { return *text; });
        }
        stop = true;
    });
    bool done = false;
    do {
        done = stop.load();
        const std::string text = getCommonStringByKey("Version");
        EXPECT_TRUE(text == "V5.2" || text == "v0" || text == "v1" || text == "v2") << text;
    } while (!done);
    replacer.join();
    setCommonStringLookup(nullptr);
    EXPECT_EQ("V5.2", getCommonStringByKey("Version"));
}

TEST(AppShell, OEMInfoIsFilledFromTheLocalisedTexts) {
    tagOEMInfoObj oem;
    oem.fillFromLocalizedText();
    struct Case {
        const char* field;
        const std::string& value;
        const char* expected;
    };
    const Case cases[] = {
        {"sProductName", oem.sProductName, "Quorvel Meeting"},
        {"sCopyRight", oem.sCopyRight, "(c) Quorvel"},
        {"sCopyRightURL", oem.sCopyRightURL, "https://quorvel.example/legal"},
        {"sMsgBoxTitle", oem.sMsgBoxTitle, ""},
        {"sMainTitle", oem.sMainTitle, "Quorvel"},
        {"sHotLine", oem.sHotLine, "400-000-0000"},
        {"sServiceLink", oem.sServiceLink, "https://quorvel.example/help"},
        {"sManualFile", oem.sManualFile, "manual.pdf"},
        {"sTutorialLink", oem.sTutorialLink, ""},
        {"sFAQLink", oem.sFAQLink, ""},
        {"sErrSrvAddr", oem.sErrSrvAddr, ""},
        {"sErrUserName", oem.sErrUserName, ""},
        {"sErrUserPwd", oem.sErrUserPwd, ""},
        {"sErrSrvPath", oem.sErrSrvPath, ""},
        {"sErrReportExe", oem.sErrReportExe, ""},
        {"sVersion", oem.sVersion, "V5.2"},
        {"sAboutInfo", oem.sAboutInfo, "AboutInfo"},  // no text for the key: the key
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.value) << c.field;

    // The fill follows a replaced lookup.
    setCommonStringLookup([](const std::string& key) { return key == "Version" ? "V6" : key; });
    oem.fillFromLocalizedText();
    setCommonStringLookup(nullptr);
    EXPECT_EQ("V6", oem.sVersion);
    EXPECT_EQ("ProductName", oem.sProductName);
    EXPECT_EQ("", oem.sMsgBoxTitle);
}

TEST(AppShell, DelegateFlagsAreReplaceable) {
    struct ShellFlags : AppDelegateFlags {
        int marker = 42;
    };
    auto mine = std::make_shared<ShellFlags>();
    mine->isLogOut = false;
    AppDelegateFlags::setShared(mine);
    EXPECT_EQ(mine.get(), AppDelegateFlags::shared().get());
    EXPECT_FALSE(AppDelegateFlags::shared()->isLogOut);
    AppDelegateFlags::shared()->openByLink = true;
    EXPECT_TRUE(mine->openByLink);

    // Removing it puts a new object with the launch values in its place.
    AppDelegateFlags::setShared(nullptr);
    std::shared_ptr<AppDelegateFlags> flags = AppDelegateFlags::shared();
    ASSERT_TRUE(flags);
    EXPECT_NE(mine.get(), flags.get());
    EXPECT_TRUE(flags->isLogOut);
    EXPECT_TRUE(flags->isAppActived);
    EXPECT_FALSE(flags->openByLink);
}

TEST(AppShell, JoinHistoryIsACopyOfTheListGiven) {
    ZMAppGlobalVariables& global = ZMAppGlobalVariables::shareInstance();
    const auto first = HistoryEntry(), second = HistoryEntry();
    ZMAppGlobalVariables::JoinHistory list = {first, second};
    global.setJoinMeetingHistoryArr(list);
    list.push_back(HistoryEntry());
    list[0] = nullptr;
    list.erase(list.begin() + 1);
    EXPECT_EQ((ZMAppGlobalVariables::JoinHistory{first, second}), global.joinMeetingHistoryArr());
    global.setJoinMeetingHistoryArr({});
}
