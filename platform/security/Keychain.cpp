#include "platform/security/Keychain.h"

#include "platform/foundation/FileLocations.h"
#include "platform/storage/SecretStore.h"

namespace zmplatform {

Keychain& Keychain::shared() {
    static Keychain* keychain = new Keychain(DataDirectory() + "/" + kFileName);
    return *keychain;
}

Keychain::Keychain(std::string path) : m_store(std::make_unique<SecretStore>(std::move(path))) {}

Keychain::~Keychain() = default;

void Keychain::usePath(std::string path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_store = std::make_unique<SecretStore>(std::move(path));
}

std::string Keychain::path() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store->Path();
}

// A line feed cannot appear unescaped in a store key, and service names do not hold one.
std::string Keychain::ItemKey(const std::string& service, const std::string& account) {
    return "genp\n" + service + "\n" + account;
}

Keychain::Status Keychain::addGenericPassword(const std::string& service, const std::string& account,
                                              const std::string& password) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string key = ItemKey(service, account);
    std::string existing;
    if (m_store->Get(key, existing))
        return Status::DuplicateItem;
    if (password.empty())
        return Status::WriteFailed;  // the store keeps no empty secrets
    // On a first launch the data folder may not be there yet.
    const std::string path = m_store->Path();
    if (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0)
        CreateDirectories(path.substr(0, slash));
    return m_store->Set(key, password) ? Status::Success : Status::WriteFailed;
}

std::optional<std::string> Keychain::copyGenericPassword(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string password;
    if (!m_store->Get(ItemKey(service, account), password))
        return std::nullopt;
    return password;
}

Keychain::Status Keychain::deleteGenericPassword(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string key = ItemKey(service, account);
    std::string existing;
    if (!m_store->Get(key, existing))
        return Status::ItemNotFound;
    return m_store->Set(key, "") ? Status::Success : Status::WriteFailed;
}

}  // namespace zmplatform
