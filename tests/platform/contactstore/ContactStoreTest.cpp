// The device contact store over a JSON file in a temporary folder.

#include "platform/contactstore/ContactStore.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/support/TestSupport.h"

using namespace zmplatform;

namespace {

std::vector<CNContact> All(CNContactStore& store, const std::vector<std::string>& keys) {
    std::vector<CNContact> seen;
    store.enumerateContacts(keys, [&](const CNContact& c, bool&) { seen.push_back(c); });
    return seen;
}

}  // namespace

TEST(ContactStore, EnumeratesOnlyTheKeysAskedForInFileOrder) {
    zmtest::TempDir dir;
    auto path = dir.WriteFile("contacts.json", R"([
        {"identifier": "1", "givenName": "Ann", "familyName": "Lee", "phoneNumbers": ["+86 138", "5"]},
        {"identifier": "2", "givenName": "Bo", "phoneNumbers": [7, "12345"]},
        "not a contact"
    ])");
    CNContactStore store(path.string());
    CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Authorized);
    auto seen = All(store, {CNContactGivenNameKey, CNContactPhoneNumbersKey});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].givenName, "Ann");
    EXPECT_EQ(seen[0].familyName, "");  // not asked for
    EXPECT_EQ(seen[0].phoneNumbers, (std::vector<std::string>{"+86 138", "5"}));
    EXPECT_EQ(seen[1].phoneNumbers, (std::vector<std::string>{"12345"}));

    int calls = 0;
    store.enumerateContacts({}, [&](const CNContact&, bool& stop) { ++calls; stop = true; });
    EXPECT_EQ(calls, 1);
}

TEST(ContactStore, UnreadableFileIsEmptyAndSavesRoundTrip) {
    zmtest::TempDir dir;
    auto path = dir.WriteFile("contacts.json", "{ not json");
    CNContactStore store(path.string());
    CNContactStore::setAuthorizationStatus(CNAuthorizationStatus::Authorized);
    EXPECT_TRUE(All(store, {CNContactGivenNameKey}).empty());

    CNContact c{"9", "Zoë", "O'Brien", {"+44 20 7946 0000"}};
    ASSERT_TRUE(store.saveContact(c));
    c.givenName = "Zoe";
    ASSERT_TRUE(store.saveContact(c));  // same identifier: replaced
    auto seen = All(store, {CNContactGivenNameKey, CNContactFamilyNameKey, CNContactPhoneNumbersKey});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].givenName, "Zoe");
    EXPECT_EQ(seen[0].familyName, "O'Brien");
    EXPECT_EQ(seen[0].phoneNumbers, c.phoneNumbers);
}

TEST(ContactStore, AccessFollowsTheStateAndAnswersOnAnotherThread) {
    zmtest::TempDir dir;
    CNContactStore store(dir.str() + "/contacts.json");
    struct Case {
        CNAuthorizationStatus before;
        bool answer;
        bool granted;
        CNAuthorizationStatus after;
    };
    const Case cases[] = {
        {CNAuthorizationStatus::NotDetermined, true, true, CNAuthorizationStatus::Authorized},
        {CNAuthorizationStatus::NotDetermined, false, false, CNAuthorizationStatus::Denied},
        {CNAuthorizationStatus::Denied, true, false, CNAuthorizationStatus::Denied},
        {CNAuthorizationStatus::Restricted, true, false, CNAuthorizationStatus::Restricted},
    };
    for (const Case& c : cases) {
        CNContactStore::setAuthorizationStatus(c.before);
        CNContactStore::setRequestAnswer(c.answer);
        std::promise<std::pair<bool, std::thread::id>> answered;
        store.requestAccessForContacts([&](bool granted) { answered.set_value({granted, std::this_thread::get_id()}); });
        auto [granted, thread] = answered.get_future().get();
        EXPECT_EQ(granted, c.granted);
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_EQ(CNContactStore::authorizationStatusForContacts(), c.after);
        EXPECT_EQ(store.enumerateContacts({}, [](const CNContact&, bool&) {}), c.granted);
    }
    CNContactStore::setRequestAnswer(true);
}
