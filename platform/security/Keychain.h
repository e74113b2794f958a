// The keychain: generic-password items, each found by its service and account, kept in one
// private file (see platform/storage/SecretStore.h: mode 0600, refused when the group or others
// may access it, rewritten atomically).
//
// add never replaces an item: adding under a service and account that already hold one answers
// DuplicateItem and leaves the item as it was. A file that is refused or cannot be read yields
// no items (copy answers ItemNotFound); an add then writes a private file holding the items
// added since, as SecretStore does.
//
// Thread-safe: one lock (m_mutex) guards the store; nothing is called out under it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zmplatform {

class SecretStore;

class Keychain {
public:
    enum class Status { Success, ItemNotFound, DuplicateItem, WriteFailed };
    static constexpr const char* kFileName = "keychain";

    // The process's keychain, the file "keychain" in the data folder (FileLocations.h).
    static Keychain& shared();

    explicit Keychain(std::string path);
    ~Keychain();
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // Points this keychain at another file (tests give each case a folder of its own).
    void usePath(std::string path);
    std::string path() const;

    Status addGenericPassword(const std::string& service, const std::string& account, const std::string& password);
    std::optional<std::string> copyGenericPassword(const std::string& service, const std::string& account);
    // Removes an item; ItemNotFound when there was none.
    Status deleteGenericPassword(const std::string& service, const std::string& account);

private:
    static std::string ItemKey(const std::string& service, const std::string& account);

    mutable std::mutex m_mutex;
    std::unique_ptr<SecretStore> m_store;
};

}  // namespace zmplatform
