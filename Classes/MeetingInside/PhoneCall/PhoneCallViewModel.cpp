#include "Classes/MeetingInside/PhoneCall/PhoneCallViewModel.h"

#include <sqlite3.h>

#include "Classes/MeetingInside/MeetingInsideService/DatabaseService.h"
#include "Classes/Utils/Category/ZMUIKitExtensions.h"
#include "Classes/Utils/Log/ZMLog.h"

using zmplatform::rx::Unit;

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS contactInfo(name text NOT NULL, phoneNumber text NOT NULL UNIQUE, email text, "
    "position text, company text, address text);";
constexpr const char* kNull = "(null)";

// The stored text of an optional field: "(null)" when it is absent.
std::string Stored(const std::string& value) { return value.empty() ? kNull : value; }

std::string Column(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, index)) : "";
}

std::string Optional(sqlite3_stmt* statement, int index) {
    std::string value = Column(statement, index);
    return value == kNull ? std::string() : value;
}

}  // namespace

DatabaseService& PhoneCallViewModel::defaultDatabase() { return DatabaseService::shared(); }

std::shared_ptr<PhoneCallViewModel> PhoneCallViewModel::create(DatabaseService& database,
                                                               std::shared_ptr<zmplatform::CNContactStore> contacts) {
    if (!contacts) contacts = std::make_shared<zmplatform::CNContactStore>();
    std::shared_ptr<PhoneCallViewModel> model(new PhoneCallViewModel(database, std::move(contacts)));
    std::weak_ptr<PhoneCallViewModel> weak = model;
    model->m_changeToken = zmplatform::NotificationCenter::defaultCenter().addObserver(
        kPhoneCallContactDidChangeNotification, nullptr, {}, [weak](const zmplatform::Notification&) {
            if (auto strong = weak.lock()) strong->getContacts();
        });
    return model;
}

PhoneCallViewModel::PhoneCallViewModel(DatabaseService& database, std::shared_ptr<zmplatform::CNContactStore> contacts)
    : m_database(database), m_contacts(std::move(contacts)) {
    m_database.execWithSQLString(kCreateTable);
}

PhoneCallViewModel::~PhoneCallViewModel() {
    m_changeToken.reset();
    m_signalFetchContact.sendCompleted();
    m_signalNeedReloadContact.sendCompleted();
}

std::vector<PhoneCallModel> PhoneCallViewModel::dataSource() const {
    std::lock_guard<std::mutex> lock(m_dataSourceMutex);
    return m_dataSource;
}

void PhoneCallViewModel::getContacts() {
    m_signalFetchContact.sendNext(Unit{});
    std::weak_ptr<PhoneCallViewModel> weak = weak_from_this();
    m_database.databaseQueue().addOperation([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->reloadAndReport();
        self->m_cancel.store(false);
    });
}

void PhoneCallViewModel::reloadAndReport() {
    if (readContacts())
        m_signalNeedReloadContact.sendNext(std::nullopt);
    else
        m_signalNeedReloadContact.sendNext(zmplatform::Error(kPhoneCallErrorDomain, 1));
}

void PhoneCallViewModel::syncLocalContacts() {
    using zmplatform::CNAuthorizationStatus;
    m_signalFetchContact.sendNext(Unit{});
    std::weak_ptr<PhoneCallViewModel> weak = weak_from_this();
    m_database.databaseQueue().addOperation([weak] {
        auto self = weak.lock();
        if (!self) return;
        switch (zmplatform::CNContactStore::authorizationStatusForContacts()) {
        case CNAuthorizationStatus::Denied:
        case CNAuthorizationStatus::Restricted:
            self->m_signalNeedReloadContact.sendNext(zmplatform::Error(kPhoneCallErrorDomain, 0));
            break;
        case CNAuthorizationStatus::Authorized:
            self->importAndReport();
            break;
        case CNAuthorizationStatus::NotDetermined:
            self->m_contacts->requestAccessForContacts([weak](bool granted) {
                auto model = weak.lock();
                if (!model) return;
                if (!granted) {
                    model->m_signalNeedReloadContact.sendNext(zmplatform::Error(kPhoneCallErrorDomain, 0));
                    return;
                }
                model->m_signalFetchContact.sendNext(Unit{});
                model->m_database.databaseQueue().addOperation([weak] {
                    auto again = weak.lock();
                    if (!again) return;
                    again->importAndReport();
                    again->m_cancel.store(false);
                });
            });
            break;
        }
        self->m_cancel.store(false);
    });
}

bool PhoneCallViewModel::importContacts() {
    // One transaction for the whole import: thousands of contacts commit at once instead of one
    // journal sync per contact, and a write that fails, or a cancel, leaves the book as it was.
    return m_database.inTransaction([this] {
        bool ok = true;
        bool enumerated = m_contacts->enumerateContacts(
            {zmplatform::CNContactPhoneNumbersKey, zmplatform::CNContactGivenNameKey, zmplatform::CNContactFamilyNameKey},
            [this, &ok](const zmplatform::CNContact& contact, bool& stop) {
                if (m_cancel.load()) {
                    ok = false;
                    stop = true;
                    return;
                }
                PhoneCallModel model;
                if (!handleModel(model, contact)) return;
                bool written = checkPhoneNumberExist(model.phoneNumber, m_database)
                                   ? updatePhoneNumber(model.phoneNumber, model.name, m_database)
                                   : savePhoneCallModel(model, m_database);
                if (!written) {
                    ZMLogError("phone book import failed at a contact; nothing imported");
                    ok = false;
                    stop = true;
                }
            });
        return ok && enumerated;
    });
}

void PhoneCallViewModel::importAndReport() {
    if (importContacts()) {
        reloadAndReport();
        return;
    }
    // The book is as it was; the list is read again (it may be the first load) and the failure
    // reported as the code-1 error, the rows kept.
    readContacts();
    m_signalNeedReloadContact.sendNext(zmplatform::Error(kPhoneCallErrorDomain, 1));
}

bool PhoneCallViewModel::handleModel(PhoneCallModel& model, const zmplatform::CNContact& contact) {
    std::optional<std::string> number;
    for (const std::string& text : contact.phoneNumbers) {
        number = handlePhoneNumber(text);
        if (number) break;
    }
    if (!number) return false;
    model.phoneNumber = *number;
    model.name = contact.familyName.empty() ? contact.givenName : contact.familyName + contact.givenName;
    return checkContactName(model.name);
}

bool PhoneCallViewModel::readContacts() {
    if (m_cancel.load()) return false;
    SqliteStatement statement = m_database.queryWithSQLString("SELECT * FROM contactInfo ORDER BY name");
    if (!statement) {
        ZMLogError("phone call model 获取失败");
        return false;
    }
    std::vector<PhoneCallModel> list;
    for (;;) {
        if (m_cancel.load()) return false;
        int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            ZMLogError("phone call model 获取失败");
            return false;
        }
        PhoneCallModel model;
        model.name = Column(statement.get(), 0);
        model.phoneNumber = Column(statement.get(), 1);
        model.email = Optional(statement.get(), 2);
        model.position = Optional(statement.get(), 3);
        model.company = Optional(statement.get(), 4);
        model.address = Optional(statement.get(), 5);
        list.push_back(std::move(model));
    }
    statement.reset();
    std::lock_guard<std::mutex> lock(m_dataSourceMutex);
    m_dataSource = std::move(list);
    return true;
}

std::optional<std::string> PhoneCallViewModel::handlePhoneNumber(const std::string& text) {
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            kept.push_back(c);
        else if (c == '+' && i == 0)
            kept.push_back(c);
    }
    if (kept.size() > 5) {
        for (const char* prefix : {"+86", "00186", "0086", "86"}) {
            std::string p(prefix);
            if (kept.compare(0, p.size(), p) == 0) {
                kept.erase(0, p.size());
                break;
            }
        }
    }
    if (kept.size() < 5) return std::nullopt;
    return kept;
}

bool PhoneCallViewModel::checkContactName(const std::string& name) {
    return !name.empty() && !zmext::stringContainsEmoji(name);
}

bool PhoneCallViewModel::checkPhoneNumberExist(const std::string& number, DatabaseService& database) {
    SqliteStatement statement = database.queryWithSQLString("SELECT * FROM contactInfo WHERE phoneNumber=?", {number});
    if (!statement) return false;
    return sqlite3_step(statement.get()) != SQLITE_DONE;
}

bool PhoneCallViewModel::savePhoneCallModel(const PhoneCallModel& m, DatabaseService& database) {
    return database.execWithSQLString(
        "REPLACE INTO contactInfo (name,phoneNumber,email,position,company,address) VALUES(?,?,?,?,?,?);",
        {m.name, m.phoneNumber, Stored(m.email), Stored(m.position), Stored(m.company), Stored(m.address)});
}

bool PhoneCallViewModel::updateWithPhoneNumber(const std::string& oldNumber, const PhoneCallModel& m,
                                               DatabaseService& database) {
    return database.execWithSQLString(
        "UPDATE contactInfo SET name=?,phoneNumber=?,email=?,position=?,company=?,address=? WHERE phoneNumber=?;",
        {m.name, m.phoneNumber, Stored(m.email), Stored(m.position), Stored(m.company), Stored(m.address), oldNumber});
}

bool PhoneCallViewModel::updatePhoneNumber(const std::string& number, const std::string& newName,
                                           DatabaseService& database) {
    return database.execWithSQLString("UPDATE contactInfo SET name=? WHERE phoneNumber=?;", {newName, number});
}

bool PhoneCallViewModel::deleteContactWithPhoneCallModel(const PhoneCallModel& m, DatabaseService& database) {
    return database.execWithSQLString("DELETE FROM contactInfo WHERE phoneNumber = ?;", {m.phoneNumber});
}
