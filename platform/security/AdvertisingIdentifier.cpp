#include "platform/security/AdvertisingIdentifier.h"

namespace zmplatform {

AdvertisingIdentifier& AdvertisingIdentifier::shared() {
    static AdvertisingIdentifier* identifier = new AdvertisingIdentifier();
    return *identifier;
}

std::string AdvertisingIdentifier::uuidString() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uuid;
}

void AdvertisingIdentifier::set(std::string uuid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_uuid = std::move(uuid);
}

void AdvertisingIdentifier::reset() { set(kZero); }

}  // namespace zmplatform
