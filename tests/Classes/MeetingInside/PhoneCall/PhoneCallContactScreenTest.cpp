// The entry's detail and edit screens reached from the phone-book list, over a real database
// file: saving with its refusals, the normalised number, editing and deleting, and the contact
// picker.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Classes/Base/UIBGNavigationController.h"
#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallContactViewController.h"
#include "Classes/MeetingInside/PhoneCall/PhoneCallViewController.h"
#include "tests/Classes/MeetingInside/PhoneCall/PhoneCallScreenFixture.h"

using namespace zmplatform;
using namespace phonecalltest;

namespace {

// An import's transaction held open on the database's queue, as a running import holds it: one
// row written, then the transaction waits for release() and ends committed or rolled back (as a
// cancelled import's does).
class HeldImport {
public:
    HeldImport(DatabaseService& db, PhoneCallModel row, bool commit) {
        db.databaseQueue().addOperation([this, &db, row, commit] {
            db.inTransaction([&] {
                PhoneCallViewModel::savePhoneCallModel(row, db);
                std::unique_lock<std::mutex> lock(m_mutex);
                m_inside = true;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
                return commit;
            });
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
            m_changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    ~HeldImport() {
        release();
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Waits up to bound (real time) for release(); whether it came.
    bool waitReleased(std::chrono::milliseconds bound) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, bound, [this] { return m_released; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false, m_released = false, m_done = false;
};

class PhoneContactScreens : public PhoneCallScreenTest {
protected:
    void SetUp() override {
        PhoneCallScreenTest::SetUp();
        db = std::make_unique<DatabaseService>(dataDir() + "/ZBMeeting.db");
        device = std::make_shared<CNContactStore>(dataDir() + "/contacts.json");
        CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Authorized);
        PhoneCallViewModel::create(*db);
        for (const auto& e : {Entry("Ann", "13000000001"), Entry("Bob", "13000000002")})
            ASSERT_TRUE(PhoneCallViewModel::savePhoneCallModel(e, *db));
        list = make<PhoneCallViewController>();
        list->setViewModelFactory([this] { return PhoneCallViewModel::create(*db, device); });
        nav = make<UIBGNavigationController>(list);  // as the room's navigation is
        show(nav);
        Settle();
    }
    void TearDown() override {
        nav.reset();
        list.reset();
        window->setRootViewController(nullptr);
        runUntilIdle();
        db.reset();
        PhoneCallScreenTest::TearDown();
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            db->databaseQueue().waitUntilAllOperationsAreFinished();
            runUntilIdle();
        }
        advance(PhoneCallViewController::kResultDelayMs);
        runUntilIdle();
    }
    // The database's queue has run what the screens gave it, and the answers have reached the
    // main loop (twice: an answer may queue a reload).
    void Answered() {
        for (int i = 0; i < 2; ++i) {
            db->databaseQueue().waitUntilAllOperationsAreFinished();
            runUntilIdle();
        }
    }
    // What the key window's root presents on top now.
    UIViewController* Top() {
        UIViewController* top = nav.get();
        while (top->presentedViewController()) top = top->presentedViewController();
        return top;
    }
    PhoneCallEditContactViewController* Editor() {
        auto* editorNav = dynamic_cast<UINavigationController*>(nav->presentedViewController());
        return editorNav ? dynamic_cast<PhoneCallEditContactViewController*>(editorNav->topViewController()) : nullptr;
    }
    void Field(const std::string& key, const std::string& text) {
        tap("phoneCallField." + key);
        Run("backspace 64");
        if (!text.empty()) type(text);
    }
    std::string Alerted() {
        auto* alert = dynamic_cast<UIAlertController*>(Top());
        return alert ? alert->message() : "";
    }
    void Press(const std::string& title) {
        advance(500);
        auto* alert = dynamic_cast<UIAlertController*>(Top());
        ASSERT_NE(alert, nullptr) << title;
        for (const auto& a : alert->actions())
            if (a->title() == title) {
                EXPECT_TRUE(alert->pressAction(a.get()));
                advance(500);
                return;
            }
        FAIL() << "no action " << title;
    }
    std::vector<PhoneCallModel> Stored() {
        list->viewModel()->getContacts();
        Settle();
        return list->viewModel()->dataSource();
    }
    void AddContact() {
        tap("phoneCallMore");
        Press(Text("phoneCallAddContact"));
        advance(500);
        ASSERT_NE(Editor(), nullptr);
    }

    std::unique_ptr<DatabaseService> db;
    std::shared_ptr<CNContactStore> device;
    std::shared_ptr<PhoneCallViewController> list;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(PhoneContactScreens, AddingRefusesBadInputAndStoresTheNumberNormalised) {
    const struct {
        const char* name;
        const char* number;
        const char* refusal;  // null: saved
        const char* stored;
    } cases[] = {
        {"Cy", "   ", "phoneCallContactPhoneNumError", nullptr},
        {"Cy \xF0\x9F\x98\x80", "13900001111", "phoneCallNameError", nullptr},
        {"Cy", "+86 130-0000-0001", "phoneCallNumberRepeat", nullptr},  // Ann's, written otherwise
        {"Cy", "0086 13000000002", "phoneCallNumberRepeat", nullptr},    // Bob's
        {"   ", "13900001111", nullptr, "13900001111"},                   // a name of spaces passes
        {"Dee", "+86 139-0000-2222", nullptr, "13900002222"},
    };
    for (const auto& c : cases) {
        AddContact();
        PhoneCallEditContactViewController* editor = Editor();
        EXPECT_EQ(editor->title(), Text("phoneCallAddContact"));
        EXPECT_FALSE(editor->canSave());
        Field("phoneCallName", c.name);
        EXPECT_FALSE(editor->canSave()) << "Save needs the number too";
        Field("phoneCallPhoneNumber", c.number);
        EXPECT_TRUE(editor->canSave());
        tap("phoneCallSave");
        // A second press while the save is under way finds nothing to do (not its own entry a repeat).
        if (!c.refusal) editor->save();
        Answered();
        advance(500);
        if (c.refusal) {
            EXPECT_EQ(Alerted(), Text(c.refusal)) << c.name << " / " << c.number;
            Press(Text("Ok"));
            ASSERT_EQ(Editor(), editor) << "the screen stays with its input";
            EXPECT_EQ(editor->placeholderModel().name, c.name);
            tap("phoneCallEditCancel");
            advance(500);
            EXPECT_EQ(nav->presentedViewController(), nullptr);
            continue;
        }
        EXPECT_EQ(nav->presentedViewController(), nullptr) << c.name << ": " << Alerted();
        EXPECT_EQ(Tip(), Text("phoneCallContactSaved"));
        Settle();  // the change notice reloads the list
        bool found = false;
        for (const auto& e : list->dataSource()) found = found || (e.name == c.name && e.phoneNumber == c.stored);
        EXPECT_TRUE(found) << c.name;
    }
    EXPECT_EQ(Stored().size(), 4u);
}

TEST_F(PhoneContactScreens, EditingKeepsItsOwnNumberAndDeletePopsTheDetail) {
    tap("13000000001");
    advance(500);
    auto* detail = dynamic_cast<PhoneCallContactViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);
    ASSERT_EQ(detail->cellViewModels().size(), 5u);
    EXPECT_EQ(detail->cellViewModels()[0]->text(), "13000000001");
    // Coming back from the detail screen loads nothing.
    Run("tap navigationBarBackItem");
    advance(500);
    EXPECT_FALSE(list->syncVC()->isShowing());
    tap("13000000001");
    advance(500);
    detail = dynamic_cast<PhoneCallContactViewController*>(nav->topViewController());
    ASSERT_NE(detail, nullptr);

    tap("phoneCallEdit");
    advance(500);
    ASSERT_NE(Editor(), nullptr);
    // Saving with its own number, written otherwise, is no repeat; the number is stored normalised.
    Field("phoneCallName", "Annie");
    Field("phoneCallPhoneNumber", "+86 130 0000 0001");
    tap("phoneCallSave");
    // The change reloads the list behind the overlay for at least 0.2 s.
    Answered();
    EXPECT_TRUE(list->syncVC()->isShowing());
    advance(PhoneCallViewController::kResultDelayMs - 1);
    EXPECT_TRUE(list->syncVC()->isShowing());
    Settle();
    EXPECT_FALSE(list->syncVC()->isShowing());
    advance(500);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(detail->model()->name, "Annie");
    EXPECT_EQ(detail->model()->phoneNumber, "13000000001");
    EXPECT_EQ(list->dataSource()[0].name, "Annie");

    // Another entry's number is refused.
    tap("phoneCallEdit");
    advance(500);
    Field("phoneCallPhoneNumber", "8613000000002");
    tap("phoneCallSave");
    Answered();
    advance(500);
    EXPECT_EQ(Alerted(), Text("phoneCallNumberRepeat"));
    Press(Text("Ok"));

    // Delete, confirmed, closes the editor and pops the detail screen.
    tap("phoneCallDelete");
    Press(Text("Ok"));
    advance(1000);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(nav->topViewController(), list.get());
    Settle();
    ASSERT_EQ(list->dataSource().size(), 1u);
    EXPECT_EQ(list->dataSource()[0].name, "Bob");
}

TEST_F(PhoneContactScreens, PickedContactFillsTheRowsOrIsRefusedLeavingThem) {
    std::ofstream(dataDir() + "/contacts.json") << R"([
        {"identifier": "1", "givenName": "Eve", "familyName": "Li", "phoneNumbers": ["12", "+86 131 1111 2222"]},
        {"identifier": "2", "givenName": "Joy )" "\xF0\x9F\x98\x80" R"(", "phoneNumbers": ["13122223333"]}
    ])";
    AddContact();
    PhoneCallEditContactViewController* editor = Editor();
    Field("phoneCallEmail", "eve@example.org");
    const struct {
        const char* row;
        const char* alert;  // null: accepted
        const char* name;
        const char* number;
    } cases[] = {
        {"contactPicker.2", "phoneCallNameError", "", ""},
        {"contactPicker.1", nullptr, "LiEve", "13111112222"},
    };
    for (const auto& c : cases) {
        tap("phoneCallPickContact");
        advance(500);
        tap(c.row);
        advance(500);
        if (c.alert) {
            EXPECT_EQ(Alerted(), Text(c.alert)) << c.row;
            Press(Text("Ok"));
        }
        ASSERT_EQ(editor->cellViewModels().size(), 6u);
        EXPECT_EQ(editor->cellViewModels()[0]->text(), c.name) << c.row;
        EXPECT_EQ(editor->cellViewModels()[1]->text(), c.number) << c.row;
        EXPECT_EQ(editor->cellViewModels()[2]->text(), "eve@example.org") << c.row;
    }
}

TEST_F(PhoneContactScreens, SavingIntoTheDeviceCopiesTheEntryOrLeadsToTheSettings) {
    PhoneCallModel full = Entry("Cy Lee", "13000000003");
    full.company = "ACME";
    full.position = "Buyer";
    full.address = "1 Main St";
    ASSERT_TRUE(PhoneCallViewModel::savePhoneCallModel(full, *db));
    list->viewModel()->getContacts();
    Settle();
    std::vector<std::string> opened;
    UIApplication::sharedApplication().setSystemURLOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    tap("13000000003");
    advance(500);
    // Refused: the settings alert.
    CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Denied);
    tap("phoneCallSaveToDevice");
    runUntilIdle();
    EXPECT_EQ(Alerted(), Text("phoneCallErrorMessage"));
    Press(Text("go to settings"));
    EXPECT_EQ(opened, std::vector<std::string>{"app-settings:"});
    // Asked for the first time and granted: the confirmation, then the contact.
    CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::NotDetermined);
    CNContactStore::setRequestAnswer(true);
    tap("phoneCallSaveToDevice");
    ASSERT_TRUE(zmtest::WaitUntil([&] {
        runUntilIdle();
        return !Alerted().empty();
    }));
    EXPECT_EQ(Alerted(), Text("phoneCallSaveContact"));
    Press(Text("Ok"));
    std::vector<CNContact> saved;
    CNContactStore(dataDir() + "/contacts.json")
        .enumerateContacts({CNContactGivenNameKey, CNContactFamilyNameKey, CNContactPhoneNumbersKey},
                           [&saved](const CNContact& c, bool&) { saved.push_back(c); });
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].givenName, "Cy Lee");
    EXPECT_EQ(saved[0].familyName, "");
    EXPECT_EQ(saved[0].phoneNumbers, std::vector<std::string>{"13000000003"});
    EXPECT_EQ(saved[0].organizationName, "ACME");
    EXPECT_EQ(saved[0].jobTitle, "Buyer");
    EXPECT_EQ(saved[0].emailAddresses, std::vector<std::string>{""});  // an empty e-mail is still added
    EXPECT_EQ(Tip(), Text("phoneCallContactSaved"));
}

TEST_F(PhoneContactScreens, CallingFromTheDetailNeedsTheInternet) {
    tap("13000000002");
    advance(500);
    reachability->setStatus(kReachabilityNotReachable);
    tap("phoneCallCallNumber");
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(Tip(), Text("noInternetTip"));
    reachability->setStatus(kReachabilityViaWiFi);
    tap("phoneCallCallNumber");
    auto* page = dynamic_cast<PhoneCallingViewController*>(nav->presentedViewController());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->models().size(), 1u);
    EXPECT_EQ(page->models()[0].phoneNumber, "13000000002");
    page->hangup();
    runUntilIdle();
}

// A save while an import holds its transaction is queued behind it: the main thread goes on (the
// busy overlay shows, the screen stays) and the entry is written once the import has ended.
TEST_F(PhoneContactScreens, SavingWhileAnImportRunsLeavesTheMainThreadFree) {
    AddContact();
    Field("phoneCallName", "Eve");
    Field("phoneCallPhoneNumber", "13900008888");
    HeldImport import(*db, Entry("Imp", "13900009999"), true);
    // Should the save wait for the import's transaction, a watchdog ends the import after 2 s.
    std::atomic<bool> byWatchdog{false};
    std::thread watchdog([&] {
        if (!import.waitReleased(std::chrono::seconds(2))) {
            byWatchdog = true;
            import.release();
        }
    });
    tap("phoneCallSave");
    EXPECT_FALSE(byWatchdog.load()) << "the main thread waited for the import's transaction";
    EXPECT_NE(Editor(), nullptr) << "the screen stays until the entry is written";
    import.release();
    watchdog.join();
    Answered();
    advance(500);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << Alerted();
    EXPECT_EQ(Tip(), Text("phoneCallContactSaved"));
    std::vector<std::string> names;
    for (const auto& e : Stored()) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Eve", "Imp"}));
}

// The repeat check sees only committed rows: a number an import has written but then rolled back
// (cancelled) is no repeat; one it committed is.
TEST_F(PhoneContactScreens, TheRepeatCheckSeesOnlyWhatAnImportCommitted) {
    AddContact();
    Field("phoneCallName", "Eve");
    Field("phoneCallPhoneNumber", "13900007777");
    {
        HeldImport import(*db, Entry("Imp", "13900007777"), false);
        tap("phoneCallSave");
        runUntilIdle();
        EXPECT_EQ(Alerted(), "") << "the import's uncommitted row was taken for a repeat";
    }
    Answered();
    advance(500);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << Alerted();
    std::vector<PhoneCallModel> stored = Stored();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[2].name, "Eve");
    EXPECT_EQ(stored[2].phoneNumber, "13900007777");

    AddContact();
    Field("phoneCallName", "Fay");
    Field("phoneCallPhoneNumber", "13900006666");
    {
        HeldImport import(*db, Entry("Imp", "13900006666"), true);
        tap("phoneCallSave");
    }
    Answered();
    advance(500);
    EXPECT_EQ(Alerted(), Text("phoneCallNumberRepeat"));
    Press(Text("Ok"));
    ASSERT_NE(Editor(), nullptr) << "the screen stays with its input";
    EXPECT_EQ(Editor()->placeholderModel().name, "Fay");
}

}  // namespace
