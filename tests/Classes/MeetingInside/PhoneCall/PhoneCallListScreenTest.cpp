// The phone-book list and the multi-call selection over a real database file, in the screen
// harness: the overlay, the search, the import and its refusal, the ticks and the call button.

#include <gtest/gtest.h>

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallCommon.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallMutiCallViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallSearch.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewController.h"
#include "tests/Classes/MeetingInside/PhoneCall/PhoneCallScreenFixture.h"

using namespace zmplatform;
using namespace phonecalltest;

namespace {

std::vector<std::string> Names(const std::vector<PhoneCallModel>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(m.name);
    return out;
}

class PhoneBookScreens : public PhoneCallScreenTest {
protected:
    void SetUp() override {
        PhoneCallScreenTest::SetUp();
        db = std::make_unique<DatabaseService>(dataDir() + "/ZBMeeting.db");
        device = std::make_shared<CNContactStore>(dataDir() + "/contacts.json");
        CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Authorized);
        CNContactStore::setRequestAnswer(true);
        UIApplication::sharedApplication().setSystemURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override {
        nav.reset();
        list.reset();
        window->setRootViewController(nullptr);
        runUntilIdle();
        db.reset();  // its queue's thread goes before the harness counts threads
        PhoneCallScreenTest::TearDown();
        CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Authorized);
    }
    void Store(const std::vector<PhoneCallModel>& entries) {
        PhoneCallViewModel::create(*db);  // the table
        for (const auto& e : entries) ASSERT_TRUE(PhoneCallViewModel::savePhoneCallModel(e, *db));
    }
    void Device(const std::string& json) { std::ofstream(dataDir() + "/contacts.json") << json; }
    // The list pushed as the first screen of a navigation stack, its first load handled.
    void OpenList() {
        list = make<PhoneCallViewController>();
        list->setViewModelFactory([this] { return PhoneCallViewModel::create(*db, device); });
        nav = make<UIBGNavigationController>(list);  // as the room's navigation is
        show(nav);
        Settle();
    }
    // The store's queue has finished and the results' 0.2 s have passed.
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            db->databaseQueue().waitUntilAllOperationsAreFinished();
            runUntilIdle();
        }
        advance(PhoneCallViewController::kResultDelayMs);
        runUntilIdle();
    }
    void Search(UISearchBar* bar, const std::string& text) {
        bar->setText(text);
        bar->delegate()->textDidChange(*bar, text);
    }
    UIAlertController* Alert() {
        UIViewController* top = nav->presentedViewController();
        return dynamic_cast<UIAlertController*>(top);
    }
    void Press(const std::string& title) {
        advance(500);  // the alert's presentation ends
        UIAlertController* alert = Alert();
        ASSERT_NE(alert, nullptr) << title;
        for (const auto& a : alert->actions())
            if (a->title() == title) {
                EXPECT_TRUE(alert->pressAction(a.get())) << title;
                advance(500);  // the alert's dismissal runs the action
                return;
            }
        FAIL() << "no action " << title;
    }
    void Import() {
        tap("phoneCallSyncRow");
        Press(Text("Ok"));
        Settle();
    }

    std::unique_ptr<DatabaseService> db;
    std::shared_ptr<CNContactStore> device;
    std::shared_ptr<PhoneCallViewController> list;
    std::shared_ptr<UINavigationController> nav;
    std::vector<std::string> opened;
};

TEST(PhoneCallSearch, MatchesNameOrNumberIgnoringCaseAndAccents) {
    const PhoneCallModel entry = Entry("Zoë Ünal-Øster", "13800138000");
    const std::pair<const char*, bool> cases[] = {
        {"", true},          {"zoe", true},        {"ZOË", true},       {"unal", true},     {"oster", true},
        {"0013", true},      {"138 00", false},    {"zoey", false},     {"Zoe\xCC\x88", true},  // decomposed ë
        {"\xFF\xFE", false},  // malformed text matches nothing here, and does not crash
    };
    for (const auto& [text, matches] : cases) EXPECT_EQ(phonecall::Matches(entry, text), matches) << text;
}

TEST_F(PhoneBookScreens, FirstAppearanceLoadsBehindTheOverlayForAtLeastAFifthOfASecond) {
    Store({Entry("Bob", "13912345678"), Entry("Ann", "15000000013")});
    list = make<PhoneCallViewController>();
    list->setViewModelFactory([this] { return PhoneCallViewModel::create(*db, device); });
    nav = make<UIBGNavigationController>(list);  // as the room's navigation is
    show(nav);
    db->databaseQueue().waitUntilAllOperationsAreFinished();
    runUntilIdle();
    ASSERT_TRUE(list->syncVC()->isShowing());
    EXPECT_NE(list->syncVC()->loadingView()->layer()->animationForKey(PhoneCallSyncViewController::kRotationKey), nullptr);
    // More does nothing while the overlay shows (pressed without a tap's own time passing).
    list->more();
    runUntilIdle();
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    advance(PhoneCallViewController::kResultDelayMs - 1);
    EXPECT_TRUE(list->syncVC()->isShowing());
    advance(1);
    EXPECT_FALSE(list->syncVC()->isShowing());
    EXPECT_EQ(Names(list->dataSource()), (std::vector<std::string>{"Ann", "Bob"}));
    // Later appearances load nothing.
    list->viewWillAppear(false);
    runUntilIdle();
    EXPECT_FALSE(list->syncVC()->isShowing());
    tap("phoneCallMore");
    EXPECT_NE(Alert(), nullptr);
}

TEST_F(PhoneBookScreens, SearchFiltersAndStaysAppliedAfterAnImport) {
    Store({Entry("Zoë", "13800138000"), Entry("Bob", "15913345678"), Entry("Ann 13", "17700000000"),
           Entry("Élodie", "18600001111")});
    OpenList();
    const struct {
        const char* text;
        std::vector<std::string> names;
    } cases[] = {
        {"13", {"Ann 13", "Bob", "Zoë"}},
        {"zoe", {"Zoë"}},
        {"ELODIE", {"Élodie"}},
        {"1111", {"Élodie"}},
        {"nobody", {}},
        {"", {"Ann 13", "Bob", "Zoë", "Élodie"}},
    };
    for (const auto& c : cases) {
        Search(list->searchBar(), c.text);
        EXPECT_EQ(Names(list->dataSource()), c.names) << c.text;
        EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), static_cast<long>(c.names.size())) << c.text;
    }
    // Cancel keeps the text and the rows.
    Search(list->searchBar(), "13");
    list->searchBarCancelButtonClicked(*list->searchBar());
    EXPECT_EQ(list->searchBar()->text(), "13");
    EXPECT_EQ(list->dataSource().size(), 3u);

    Device(R"([{"identifier": "1", "givenName": "Cy", "phoneNumbers": ["+86 131-3131-3131"]},
               {"identifier": "2", "givenName": "Dee", "phoneNumbers": ["+86 150 0000 0000"]}])");
    Import();
    EXPECT_EQ(Names(list->dataSource()), (std::vector<std::string>{"Ann 13", "Bob", "Cy", "Zoë"}));
    EXPECT_EQ(list->viewModel()->dataSource().size(), 6u);
    // The stored number is the normalised one.
    EXPECT_EQ(list->dataSource()[2].phoneNumber, "13131313131");
    // The search bar, the import row, and the rows with their numbers at the right edge.
    expectPicture("phonebook_list", 0.002);
}

TEST_F(PhoneBookScreens, RefusedAddressBookLeadsToTheSettingsEachTime) {
    Store({Entry("Bob", "13912345678")});
    OpenList();
    Device(R"([{"identifier": "1", "givenName": "Cy", "phoneNumbers": ["13131313131"]}])");
    CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Denied);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Import();
        EXPECT_FALSE(list->syncVC()->isShowing()) << attempt;
        ASSERT_NE(Alert(), nullptr) << attempt;
        EXPECT_EQ(Alert()->message(), Text("phoneCallErrorMessage"));
        Press(Text("go to settings"));
        EXPECT_EQ(opened.size(), static_cast<size_t>(attempt + 1));
        EXPECT_EQ(opened.back(), "app-settings:");
    }
    EXPECT_EQ(Names(list->dataSource()), (std::vector<std::string>{"Bob"}));
}

// A database file that is not SQLite: every statement fails, the load answers the code-1 error,
// and the list closes its overlay with no rows and no alert; an import fails the same way.
TEST_F(PhoneBookScreens, DatabaseThatIsNotSqliteShowsAnEmptyListWithoutAlert) {
    db.reset();
    std::ofstream(dataDir() + "/ZBMeeting.db") << std::string(4096, 'z');
    db = std::make_unique<DatabaseService>(dataDir() + "/ZBMeeting.db");
    OpenList();
    EXPECT_FALSE(list->syncVC()->isShowing());
    EXPECT_TRUE(list->dataSource().empty());
    EXPECT_EQ(Alert(), nullptr);
    Device(R"([{"identifier": "1", "givenName": "Cy", "phoneNumbers": ["13131313131"]}])");
    Import();
    EXPECT_FALSE(list->syncVC()->isShowing());
    EXPECT_TRUE(list->dataSource().empty());
    EXPECT_EQ(Alert(), nullptr);
}

TEST_F(PhoneBookScreens, MultiCallCallsEveryTickedEntryInPhoneBookOrder) {
    Store({Entry("Ann", "13000000001"), Entry("Bob", "13000000002"), Entry("Cy", "13000000003"),
           Entry("Dee", "13000000004"), Entry("Eve", "13000000005")});
    OpenList();
    tap("phoneCallMore");
    Press(Text("phoneCallMultiCall"));
    advance(500);  // the push
    auto multi = std::dynamic_pointer_cast<PhoneCallMutiCallViewController>(nav->viewControllers().back());
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(multi->resultArray().size(), 5u);

    // Nothing ticked: nothing opens.
    tap("phoneCallCallButton");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    // Ticking and unticking brings the light grey back.
    tap("13000000002");
    EXPECT_EQ(multi->callButtonColor(), phonecall::kBlue);
    tap("13000000002");
    EXPECT_EQ(multi->selectedUserCount(), 0);
    EXPECT_EQ(multi->callButtonColor(), phonecall::kLightGray);

    tap("13000000004");
    tap("13000000002");
    Search(multi->searchBar(), "Eve");
    ASSERT_EQ(multi->resultArray().size(), 1u);
    // Without internet only the tip.
    reachability->setStatus(kReachabilityNotReachable);
    tap("phoneCallCallButton");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(Tip(), Text("noInternetTip"));
    reachability->setStatus(kReachabilityViaWiFi);
    tap("phoneCallCallButton");
    auto* page = dynamic_cast<PhoneCallingViewController*>(nav->presentedViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Names(page->models()), (std::vector<std::string>{"Bob", "Dee"}));
    page->hangup();
    runUntilIdle();

    // A refresh of the phone book clears the ticks.
    Search(multi->searchBar(), "");
    EXPECT_EQ(multi->selectedUserCount(), 2);
    ASSERT_TRUE(PhoneCallViewModel::savePhoneCallModel(Entry("Fay", "13000000006"), *db));
    NotificationCenter::defaultCenter().post(kPhoneCallContactDidChangeNotification);
    Settle();
    EXPECT_EQ(multi->dataSource().size(), 6u);
    EXPECT_EQ(multi->selectedUserCount(), 0);
    EXPECT_EQ(multi->callButtonColor(), phonecall::kLightGray);
    for (const auto& row : multi->dataSource()) EXPECT_FALSE(row->selected);
}

}  // namespace
