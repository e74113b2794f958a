// The device's contact store: the person's contacts kept as a JSON file in the data folder
// ("contacts.json": an array of {"identifier", "givenName", "familyName", "phoneNumbers": [text],
// and optionally "organizationName", "jobTitle", "emailAddresses": [text]}).
// A file that is missing or does not parse is an empty store (the latter logged).
//
// Access is authorised per process: the state is settable (as the person's answer in the system
// settings would set it), and asking while it is not decided answers on another thread with the
// answer set by setRequestAnswer (granted by default), which then becomes the state.
//
// Locks: one process-wide mutex for the authorisation state and one per store for its file;
// neither is held while a handler or a request's completion runs.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zmplatform {

enum class CNAuthorizationStatus { NotDetermined, Restricted, Denied, Authorized };

inline constexpr const char* CNContactGivenNameKey = "givenName";
inline constexpr const char* CNContactFamilyNameKey = "familyName";
inline constexpr const char* CNContactPhoneNumbersKey = "phoneNumbers";

struct CNContact {
    std::string identifier;
    std::string givenName;
    std::string familyName;
    std::vector<std::string> phoneNumbers;  // in the order the person entered them
    // Initialised, so that the older four-field initialisations stay complete.
    std::string organizationName{};
    std::string jobTitle{};
    std::vector<std::string> emailAddresses{};
};

class CNContactStore {
public:
    // Over "<data folder>/contacts.json".
    CNContactStore();
    explicit CNContactStore(std::string path);

    static CNAuthorizationStatus authorizationStatusForContacts();
    static void setAuthorizationStatus(CNAuthorizationStatus status);
    // What asking answers while the state is not decided.
    static void setRequestAnswer(bool granted);
    // Asks for access; completion runs on another thread with the answer (at once with the
    // decided state when there is one).
    void requestAccessForContacts(std::function<void(bool granted)> completion);

    // Calls block for every contact in the file's order with only the keys asked for filled in;
    // block may set stop. False when access is not authorised.
    bool enumerateContacts(const std::vector<std::string>& keys,
                           const std::function<void(const CNContact&, bool& stop)>& block);
    // Adds contact (or replaces the one with its identifier) and writes the file; false when
    // access is not authorised or the file cannot be written.
    bool saveContact(const CNContact& contact);

    const std::string& path() const { return m_path; }

private:
    std::vector<CNContact> Read() const;

    std::string m_path;
    mutable std::mutex m_fileMutex;
};

}  // namespace zmplatform
