// The phone book's rules and its store over a real SQLite file in a temporary folder.

#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"
#include "tests/support/TestSupport.h"

using PCVM = PhoneCallViewModel;

TEST(PhoneCallNumbers, NormalisesAndRejects) {
    struct Case {
        const char* input;
        const char* expected;  // null: rejected
    };
    const Case cases[] = {
        {"+86 138-0013-8000", "13800138000"},
        {"0086 13800138000", "13800138000"},
        {"00186 12345678", "12345678"},
        {"+8612", "+8612"},                 // five units: not longer than 5, kept as is
        {"861234", nullptr},                // loses "86", then too short
        {"12345", "12345"},
        {"1234", nullptr},
        {" +8613800138000", "13800138000"},  // the "+" is not first: dropped, then "86" goes
        {"+1 (415) 555-0100", "+14155550100"},
        {"", nullptr},
        {"12+345", "12345"},               // a "+" inside is dropped
        {"１２３４５６", nullptr},           // full-width digits are dropped
        {"abc 12 34 5", "12345"},
    };
    for (const Case& c : cases) {
        auto got = PCVM::handlePhoneNumber(c.input);
        if (c.expected)
            EXPECT_EQ(got, std::optional<std::string>(c.expected)) << c.input;
        else
            EXPECT_EQ(got, std::nullopt) << c.input;
    }
    std::string huge(10000, '7');
    EXPECT_EQ(PCVM::handlePhoneNumber(huge), huge);
}

TEST(PhoneCallNames, RefusesEmptyAndEmoji) {
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {"张三", true}, {"O'Brien", true}, {"Ann \xF0\x9F\x98\x80", false}, {"Bob", true},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(PCVM::checkContactName(name), ok) << name;
}

class PhoneCallStore : public ::testing::Test {
protected:
    zmtest::TempDir dir;
    std::unique_ptr<DatabaseService> db = std::make_unique<DatabaseService>(dir.str() + "/ZBMeeting.db");

    // Loads and waits for the result sent on the reload subject.
    std::optional<PCVM::ReloadResult> Load(PhoneCallViewModel& vm) {
        std::optional<PCVM::ReloadResult> result;
        auto disposable = vm.signalNeedReloadContact().subscribe([&](const PCVM::ReloadResult& r) { result = r; });
        vm.getContacts();
        db->databaseQueue().waitUntilAllOperationsAreFinished();
        // Later reloads (after saves) must not write into this frame once it is gone.
        disposable.dispose();
        return result;
    }
    static PhoneCallModel Contact(std::string name, std::string number) {
        PhoneCallModel m;
        m.name = std::move(name);
        m.phoneNumber = std::move(number);
        return m;
    }
};

TEST_F(PhoneCallStore, EmptyTableGivesEmptyListAndOptionalFieldsLoadEmpty) {
    auto vm = PCVM::create(*db);
    auto result = Load(*vm);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_TRUE(vm->dataSource().empty());

    PhoneCallModel typed = Contact("Bea", "13800138001");
    typed.email = "(null)";
    typed.company = "ACME";
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Al", "13800138000"), *db));
    ASSERT_TRUE(PCVM::savePhoneCallModel(typed, *db));
    Load(*vm);
    auto list = vm->dataSource();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], Contact("Al", "13800138000"));
    PhoneCallModel expected = Contact("Bea", "13800138001");
    expected.company = "ACME";
    EXPECT_EQ(list[1], expected);

    // The absent fields are stored as the text "(null)".
    auto statement = db->queryWithSQLString("SELECT email FROM contactInfo WHERE phoneNumber=?", {"13800138000"});
    ASSERT_TRUE(statement);
    ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)), "(null)");
}

TEST_F(PhoneCallStore, QuotesInValuesAreStoredAsTyped) {
    auto vm = PCVM::create(*db);
    const std::string hostile = "x'); DROP TABLE contactInfo; --";
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("O'Brien", "13800138000"), *db));
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact(hostile, "13800138001"), *db));
    ASSERT_TRUE(PCVM::updatePhoneNumber("13800138000", "O''Neil'", *db));
    EXPECT_TRUE(PCVM::checkPhoneNumberExist("13800138001", *db));
    EXPECT_FALSE(PCVM::checkPhoneNumberExist("' OR '1'='1", *db));
    Load(*vm);
    auto list = vm->dataSource();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "O''Neil'");
    EXPECT_EQ(list[1].name, hostile);
}

TEST_F(PhoneCallStore, UpdatesAndDeletesByNumber) {
    auto vm = PCVM::create(*db);
    PhoneCallModel withMail = Contact("Al", "13800138000");
    withMail.email = "al@example.org";
    ASSERT_TRUE(PCVM::savePhoneCallModel(withMail, *db));
    // A rename keeps every other column.
    ASSERT_TRUE(PCVM::updatePhoneNumber("13800138000", "Alan", *db));
    PhoneCallModel moved = Contact("Alan B", "13900139000");
    ASSERT_TRUE(PCVM::updateWithPhoneNumber("13800138000", moved, *db));
    EXPECT_FALSE(PCVM::checkPhoneNumberExist("13800138000", *db));
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 1u);
    EXPECT_EQ(vm->dataSource()[0], moved);

    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Cy", "13700137000"), *db));
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Cyd", "13700137000"), *db));  // same number replaces
    ASSERT_TRUE(PCVM::deleteContactWithPhoneCallModel(moved, *db));
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 1u);
    EXPECT_EQ(vm->dataSource()[0].name, "Cyd");
}

TEST_F(PhoneCallStore, RenameOnlyKeepsHandEnteredFields) {
    auto vm = PCVM::create(*db);
    PhoneCallModel m = Contact("Al", "13800138000");
    m.email = "al@example.org";
    ASSERT_TRUE(PCVM::savePhoneCallModel(m, *db));
    ASSERT_TRUE(PCVM::updatePhoneNumber("13800138000", "Albert", *db));
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 1u);
    EXPECT_EQ(vm->dataSource()[0].email, "al@example.org");
    EXPECT_EQ(vm->dataSource()[0].name, "Albert");
}

TEST_F(PhoneCallStore, CancelledLoadKeepsListAndNextWriteCommits) {
    auto vm = PCVM::create(*db);
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Al", "13800138000"), *db));
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 1u);

    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Bo", "13800138001"), *db));
    vm->cancelAllFetch();
    auto result = Load(*vm);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ((*result)->code(), 1);
    EXPECT_EQ((*result)->domain(), "NSOSStatusErrorDomain");
    EXPECT_EQ(vm->dataSource().size(), 1u);
    EXPECT_FALSE(vm->cancel());

    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Cy", "13800138002"), *db));
    result = Load(*vm);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(vm->dataSource().size(), 3u);
}

TEST_F(PhoneCallStore, ChangeNotificationReloads) {
    auto vm = PCVM::create(*db);
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Al", "13800138000"), *db));
    zmplatform::NotificationCenter::defaultCenter().post(kPhoneCallContactDidChangeNotification);
    db->databaseQueue().waitUntilAllOperationsAreFinished();
    EXPECT_EQ(vm->dataSource().size(), 1u);
}

TEST_F(PhoneCallStore, FileThatIsNotSqliteFailsEveryStatement) {
    db.reset();
    dir.WriteFile("junk.db", std::string(4096, 'z'));
    db = std::make_unique<DatabaseService>(dir.str() + "/junk.db");
    auto vm = PCVM::create(*db);
    EXPECT_FALSE(PCVM::savePhoneCallModel(Contact("Al", "13800138000"), *db));
    EXPECT_FALSE(PCVM::checkPhoneNumberExist("13800138000", *db));
    auto result = Load(*vm);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ((*result)->code(), 1);
}

// The edit screen writes on its thread while a load reads on databaseQueue: one connection.
TEST_F(PhoneCallStore, WritesFromAnotherThreadDuringLoads) {
    auto vm = PCVM::create(*db);
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(PCVM::savePhoneCallModel(Contact("N" + std::to_string(i), std::to_string(13800000000LL + i)), *db));
    });
    for (int i = 0; i < 20; ++i) vm->getContacts();
    writer.join();
    db->databaseQueue().waitUntilAllOperationsAreFinished();
    Load(*vm);
    EXPECT_EQ(vm->dataSource().size(), 50u);
}

TEST(PhoneCallContacts, RecordFromDeviceContact) {
    struct Case {
        zmplatform::CNContact contact;
        bool ok;
        const char* number;  // null: the record stays untouched
        const char* name;
    };
    const Case cases[] = {
        {{"1", "San", "Zhang", {"+86 138 0013 8000"}}, true, "13800138000", "ZhangSan"},
        {{"2", "Ann", "", {"12345"}}, true, "12345", "Ann"},
        {{"3", "", "", {"12345"}}, false, "12345", ""},
        {{"4", "Ann", "", {"12", "86 1234", "0086 555 0100"}}, true, "5550100", "Ann"},
        {{"5", "Ann", "", {"12", "abc"}}, false, nullptr, nullptr},
        {{"6", "Ann \xF0\x9F\x98\x80", "", {"12345"}}, false, "12345", "Ann \xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        PhoneCallModel m;
        m.phoneNumber = "old";
        m.name = "old";
        EXPECT_EQ(PCVM::handleModel(m, c.contact), c.ok) << c.contact.identifier;
        EXPECT_EQ(m.phoneNumber, c.number ? c.number : "old") << c.contact.identifier;
        EXPECT_EQ(m.name, c.name ? c.name : "old") << c.contact.identifier;
    }
}

class PhoneCallImport : public PhoneCallStore {
protected:
    std::shared_ptr<zmplatform::CNContactStore> device;
    void SetUp() override {
        device = std::make_shared<zmplatform::CNContactStore>(
            dir.WriteFile("contacts.json", R"([
                {"identifier": "1", "givenName": "San", "familyName": "Zhang", "phoneNumbers": ["12", "+86 138-0013-8000"]},
                {"identifier": "2", "givenName": "Nobody", "phoneNumbers": ["1", "abc"]},
                {"identifier": "3", "givenName": "Bo", "phoneNumbers": ["0086 139 0013 9000"]}
            ])").string());
    }
    std::optional<PCVM::ReloadResult> Import(PhoneCallViewModel& vm) {
        // The first result answers; later reloads (the import's own change notices) find the
        // promise kept alive and already kept.
        auto done = std::make_shared<std::promise<PCVM::ReloadResult>>();
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto disposable = vm.signalNeedReloadContact().subscribe([done, answered](const PCVM::ReloadResult& r) {
            if (!answered->exchange(true)) done->set_value(r);
        });
        auto result = done->get_future();
        vm.syncLocalContacts();
        PCVM::ReloadResult r = result.get();
        disposable.dispose();
        return r;
    }
};

TEST_F(PhoneCallImport, AddsNewNumbersAndOnlyRenamesKnownOnes) {
    zmplatform::CNContactStore::setAuthorizationStatus(zmplatform::CNAuthorizationStatus::Authorized);
    auto vm = PCVM::create(*db, device);
    PhoneCallModel known = Contact("Old name", "13800138000");
    known.email = "zs@example.org";
    ASSERT_TRUE(PCVM::savePhoneCallModel(known, *db));
    auto result = Import(*vm);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    auto list = vm->dataSource();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Bo");
    EXPECT_EQ(list[0].phoneNumber, "13900139000");
    EXPECT_EQ(list[1].name, "ZhangSan");
    EXPECT_EQ(list[1].email, "zs@example.org");
}

TEST_F(PhoneCallImport, RefusalAndFirstTimeAnswer) {
    struct Case {
        zmplatform::CNAuthorizationStatus status;
        bool answer;
        std::optional<int64_t> errorCode;
        size_t rows;
    };
    const Case cases[] = {
        {zmplatform::CNAuthorizationStatus::Denied, true, 0, 0},
        {zmplatform::CNAuthorizationStatus::Restricted, true, 0, 0},
        {zmplatform::CNAuthorizationStatus::NotDetermined, false, 0, 0},
        {zmplatform::CNAuthorizationStatus::NotDetermined, true, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        zmplatform::CNContactStore::setAuthorizationStatus(c.status);
        zmplatform::CNContactStore::setRequestAnswer(c.answer);
        auto vm = PCVM::create(*db, device);
        db->execWithSQLString("DELETE FROM contactInfo;");
        auto result = Import(*vm);
        ASSERT_TRUE(result.has_value());
        if (c.errorCode) {
            ASSERT_TRUE(result->has_value());
            EXPECT_EQ((*result)->code(), *c.errorCode);
        } else {
            EXPECT_FALSE(result->has_value());
        }
        db->databaseQueue().waitUntilAllOperationsAreFinished();
        auto statement = db->queryWithSQLString("SELECT count(*) FROM contactInfo");
        ASSERT_TRUE(statement);
        ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
        EXPECT_EQ(static_cast<size_t>(sqlite3_column_int(statement.get(), 0)), c.rows);
    }
    zmplatform::CNContactStore::setRequestAnswer(true);
}

// The import is one transaction: a write that fails part way leaves the book as it was (the
// known number keeps its old name) and the failure is reported as the code-1 error.
TEST_F(PhoneCallImport, FailedImportChangesNothing) {
    zmplatform::CNContactStore::setAuthorizationStatus(zmplatform::CNAuthorizationStatus::Authorized);
    auto vm = PCVM::create(*db, device);
    ASSERT_TRUE(PCVM::savePhoneCallModel(Contact("Old name", "13800138000"), *db));
    // The third contact's insert is refused by the engine, after the first one's rename.
    ASSERT_TRUE(db->execWithSQLString("CREATE TRIGGER refuseBo BEFORE INSERT ON contactInfo WHEN NEW.name = 'Bo' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    auto result = Import(*vm);
    ASSERT_TRUE(result.has_value() && result->has_value());
    EXPECT_EQ((*result)->code(), 1);
    db->databaseQueue().waitUntilAllOperationsAreFinished();
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 1u);
    EXPECT_EQ(vm->dataSource()[0], Contact("Old name", "13800138000"));

    // Once the engine accepts it, the same import lands whole.
    ASSERT_TRUE(db->execWithSQLString("DROP TRIGGER refuseBo;"));
    result = Import(*vm);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    db->databaseQueue().waitUntilAllOperationsAreFinished();
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 2u);
    EXPECT_EQ(vm->dataSource()[1].name, "ZhangSan");
}

// A save from another thread while a transaction is open waits for its end instead of joining
// it, so a rolled-back import does not take the save with it.
TEST_F(PhoneCallStore, WriteFromAnotherThreadIsNotRolledBackWithATransaction) {
    auto vm = PCVM::create(*db);
    std::future<bool> saved;
    bool committed = db->inTransaction([&] {
        EXPECT_TRUE(PCVM::savePhoneCallModel(Contact("Import", "13800138000"), *db));
        saved = std::async(std::launch::async, [&] { return PCVM::savePhoneCallModel(Contact("Edit", "13900139000"), *db); });
        // Give the other thread the chance to write inside the transaction if it could; it must
        // not be able to, so this wait always runs out.
        saved.wait_for(std::chrono::milliseconds(200));
        return false;
    });
    EXPECT_FALSE(committed);
    EXPECT_TRUE(saved.get());
    Load(*vm);
    ASSERT_EQ(vm->dataSource().size(), 1u);
    EXPECT_EQ(vm->dataSource()[0].name, "Edit");
}

// Hostile address-book entries land as typed and load back whole: a NUL inside a name, a name of
// 100,000 characters, a number of 10,000 digits and a name that reads as SQL.
TEST_F(PhoneCallImport, HostileContactsLandAsTyped) {
    zmplatform::CNContactStore::setAuthorizationStatus(zmplatform::CNAuthorizationStatus::Authorized);
    const std::string longName(100000, 'n');
    const std::string longNumber(10000, '7');
    device = std::make_shared<zmplatform::CNContactStore>(
        dir.WriteFile("hostile.json", "[" R"({"identifier": "1", "givenName": "A\u0000B", "phoneNumbers": ["11111111"]},)"
                                          R"({"identifier": "2", "givenName": ")" + longName +
                                          R"(", "phoneNumbers": ["22222222"]},)"
                                          R"({"identifier": "3", "givenName": "Long", "phoneNumbers": [")" +
                                          longNumber + R"("]},)"
                                          R"({"identifier": "4", "givenName": "x'); DROP TABLE contactInfo; --", )"
                                          R"("phoneNumbers": ["33333333"]}])")
            .string());
    auto vm = PCVM::create(*db, device);
    auto result = Import(*vm);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    db->databaseQueue().waitUntilAllOperationsAreFinished();
    Load(*vm);
    std::map<std::string, std::string> byNumber;
    for (const PhoneCallModel& m : vm->dataSource()) byNumber[m.phoneNumber] = m.name;
    const std::map<std::string, std::string> expected{{"11111111", std::string("A\0B", 3)},
                                                      {"22222222", longName},
                                                      {longNumber, "Long"},
                                                      {"33333333", "x'); DROP TABLE contactInfo; --"}};
    EXPECT_EQ(byNumber, expected);
}
