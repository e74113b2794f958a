#include "platform/contactstore/ContactStore.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/Value.h"
#include "platform/Console.h"

namespace zmplatform {

namespace {

std::mutex g_authMutex;
CNAuthorizationStatus g_status = CNAuthorizationStatus::NotDetermined;
bool g_answer = true;

bool Has(const std::vector<std::string>& keys, const char* key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

CNContactStore::CNContactStore() : CNContactStore(DataDirectory() + "/contacts.json") {}
CNContactStore::CNContactStore(std::string path) : m_path(std::move(path)) {}

CNAuthorizationStatus CNContactStore::authorizationStatusForContacts() {
    std::lock_guard<std::mutex> lock(g_authMutex);
    return g_status;
}

void CNContactStore::setAuthorizationStatus(CNAuthorizationStatus status) {
    std::lock_guard<std::mutex> lock(g_authMutex);
    g_status = status;
}

void CNContactStore::setRequestAnswer(bool granted) {
    std::lock_guard<std::mutex> lock(g_authMutex);
    g_answer = granted;
}

void CNContactStore::requestAccessForContacts(std::function<void(bool granted)> completion) {
    bool granted;
    {
        std::lock_guard<std::mutex> lock(g_authMutex);
        if (g_status == CNAuthorizationStatus::NotDetermined)
            g_status = g_answer ? CNAuthorizationStatus::Authorized : CNAuthorizationStatus::Denied;
        granted = g_status == CNAuthorizationStatus::Authorized;
    }
    if (completion) DispatchQueue::global().async([completion = std::move(completion), granted] { completion(granted); });
}

std::vector<CNContact> CNContactStore::Read() const {
    std::vector<CNContact> contacts;
    std::ifstream in(m_path, std::ios::binary);
    if (!in) return contacts;
    std::stringstream text;
    text << in.rdbuf();
    std::optional<Value> root = Value::fromJson(text.str());
    if (!root || root->type() != Value::Type::Array) {
        ConsoleWrite("contact store: \"" + m_path + "\" is not a list of contacts; taken as empty");
        return contacts;
    }
    for (const Value& item : root->asArray()) {
        if (item.type() != Value::Type::Dict) continue;
        CNContact contact;
        contact.identifier = item["identifier"].asText();
        contact.givenName = item["givenName"].asText();
        contact.familyName = item["familyName"].asText();
        for (const Value& number : item["phoneNumbers"].asArray())
            if (number.type() == Value::Type::Text) contact.phoneNumbers.push_back(number.asText());
        contact.organizationName = item["organizationName"].asText();
        contact.jobTitle = item["jobTitle"].asText();
        for (const Value& mail : item["emailAddresses"].asArray())
            if (mail.type() == Value::Type::Text) contact.emailAddresses.push_back(mail.asText());
        contacts.push_back(std::move(contact));
    }
    return contacts;
}

bool CNContactStore::enumerateContacts(const std::vector<std::string>& keys,
                                       const std::function<void(const CNContact&, bool& stop)>& block) {
    if (authorizationStatusForContacts() != CNAuthorizationStatus::Authorized) return false;
    std::vector<CNContact> contacts;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        contacts = Read();
    }
    for (CNContact& contact : contacts) {
        if (!Has(keys, CNContactGivenNameKey)) contact.givenName.clear();
        if (!Has(keys, CNContactFamilyNameKey)) contact.familyName.clear();
        if (!Has(keys, CNContactPhoneNumbersKey)) contact.phoneNumbers.clear();
        bool stop = false;
        block(contact, stop);
        if (stop) break;
    }
    return true;
}

bool CNContactStore::saveContact(const CNContact& contact) {
    if (authorizationStatusForContacts() != CNAuthorizationStatus::Authorized) return false;
    std::lock_guard<std::mutex> lock(m_fileMutex);
    std::vector<CNContact> contacts = Read();
    auto same = std::find_if(contacts.begin(), contacts.end(),
                             [&](const CNContact& c) { return !contact.identifier.empty() && c.identifier == contact.identifier; });
    if (same != contacts.end())
        *same = contact;
    else
        contacts.push_back(contact);
    Value::Array list;
    for (const CNContact& c : contacts) {
        Value::Array numbers(c.phoneNumbers.begin(), c.phoneNumbers.end());
        Value::Dict item;
        item.emplace("identifier", Value(c.identifier));
        item.emplace("givenName", Value(c.givenName));
        item.emplace("familyName", Value(c.familyName));
        item.emplace("phoneNumbers", Value(std::move(numbers)));
        if (!c.organizationName.empty()) item.emplace("organizationName", Value(c.organizationName));
        if (!c.jobTitle.empty()) item.emplace("jobTitle", Value(c.jobTitle));
        if (!c.emailAddresses.empty())
            item.emplace("emailAddresses", Value(Value::Array(c.emailAddresses.begin(), c.emailAddresses.end())));
        list.emplace_back(std::move(item));
    }
    std::optional<std::string> json = Value(std::move(list)).toJson(true);
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    if (!json || !out) return false;
    out << *json;
    return static_cast<bool>(out.flush());
}

}  // namespace zmplatform
