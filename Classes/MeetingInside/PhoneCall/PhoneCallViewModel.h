// The phone book: its records, the number and name rules, and the view model that loads the list
// from the local database on databaseQueue.
//
// Threads: getContacts runs its read on DatabaseService's databaseQueue and sends both subjects
// from there; subscribers move to the main thread themselves. dataSource is guarded by
// m_dataSourceMutex (held only to copy or replace the list, never while sending). cancel is atomic.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/contactstore/ContactStore.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/reactive/Subject.h"

class DatabaseService;

struct PhoneCallModel {
    std::string phoneNumber;
    std::string name;
    std::string email;
    std::string position;
    std::string company;
    std::string address;
    bool operator==(const PhoneCallModel&) const = default;
};

inline constexpr const char* kPhoneCallContactDidChangeNotification = "PhoneCallContactDidChangeNotification";
inline constexpr const char* kPhoneCallErrorDomain = "NSOSStatusErrorDomain";

class PhoneCallViewModel : public std::enable_shared_from_this<PhoneCallViewModel> {
public:
    // Creates the table when missing and reloads on every "PhoneCallContactDidChangeNotification".
    // contacts is the device store the import reads (the data folder's when null).
    static std::shared_ptr<PhoneCallViewModel> create(DatabaseService& database = defaultDatabase(),
                                                      std::shared_ptr<zmplatform::CNContactStore> contacts = nullptr);
    ~PhoneCallViewModel();

    void getContacts();
    // Imports the device's contacts (adding new numbers, renaming known ones), then reloads; all
    // or nothing. An error of code 0 when access to the contacts is refused, of code 1 when the
    // import failed or was cancelled (the book then is as it was).
    void syncLocalContacts();
    void cancelAllFetch() { m_cancel.store(true); }
    bool cancel() const { return m_cancel.load(); }

    std::vector<PhoneCallModel> dataSource() const;
    zmplatform::rx::Signal<zmplatform::rx::Unit> signalFetchContact() const { return m_signalFetchContact.signal(); }
    // A value per load: none when dataSource was refreshed; an error of code 1 when the table could
    // not be read (or the read was cancelled). It is a value, so the subject goes on after it.
    using ReloadResult = std::optional<zmplatform::Error>;
    zmplatform::rx::Signal<ReloadResult> signalNeedReloadContact() const { return m_signalNeedReloadContact.signal(); }

    // Digits kept (a "+" only as the very first character), one country prefix removed from a
    // number longer than 5; nullopt when fewer than 5 remain.
    static std::optional<std::string> handlePhoneNumber(const std::string& text);
    // Not empty and no emoji.
    static bool checkContactName(const std::string& name);
    // Fills model's number (the contact's first usable one) and name (family name then given
    // name); false, model untouched, without a usable number; else whether the name is acceptable.
    static bool handleModel(PhoneCallModel& model, const zmplatform::CNContact& contact);

    static bool checkPhoneNumberExist(const std::string& number, DatabaseService& database = defaultDatabase());
    static bool savePhoneCallModel(const PhoneCallModel& model, DatabaseService& database = defaultDatabase());
    static bool updateWithPhoneNumber(const std::string& oldNumber, const PhoneCallModel& model,
                                      DatabaseService& database = defaultDatabase());
    static bool updatePhoneNumber(const std::string& number, const std::string& newName,
                                  DatabaseService& database = defaultDatabase());
    static bool deleteContactWithPhoneCallModel(const PhoneCallModel& model,
                                                DatabaseService& database = defaultDatabase());

    static DatabaseService& defaultDatabase();
    DatabaseService& database() const { return m_database; }
    const std::shared_ptr<zmplatform::CNContactStore>& contactStore() const { return m_contacts; }

private:
    PhoneCallViewModel(DatabaseService& database, std::shared_ptr<zmplatform::CNContactStore> contacts);
    // The import in one transaction; false (nothing written) when a write failed, the store
    // could not be read or the import was cancelled.
    bool importContacts();
    // Imports, then reloads and reports (an error of code 1, the list unchanged, after a failure).
    void importAndReport();
    // Reads the table and sends the outcome on signalNeedReloadContact.
    void reloadAndReport();
    // The read of the whole table; false when it failed or was cancelled.
    bool readContacts();

    DatabaseService& m_database;
    std::shared_ptr<zmplatform::CNContactStore> m_contacts;
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_dataSourceMutex;
    std::vector<PhoneCallModel> m_dataSource;
    zmplatform::rx::Subject<zmplatform::rx::Unit> m_signalFetchContact;
    zmplatform::rx::Subject<ReloadResult> m_signalNeedReloadContact;
    zmplatform::NotificationToken m_changeToken;
};
