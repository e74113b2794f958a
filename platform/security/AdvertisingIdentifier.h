// The advertising identifier of the device: an upper-case UUID text. It reads as the zero UUID
// until set (the way a device with ad tracking limited answers); tests set any text, the empty
// one included, to stand for a device that gives none.
//
// Thread-safe (one lock, held only to copy the text).
#pragma once

#include <mutex>
#include <string>

namespace zmplatform {

class AdvertisingIdentifier {
public:
    static constexpr const char* kZero = "00000000-0000-0000-0000-000000000000";

    static AdvertisingIdentifier& shared();

    std::string uuidString() const;
    void set(std::string uuid);
    void reset();

private:
    mutable std::mutex m_mutex;
    std::string m_uuid = kZero;
};

}  // namespace zmplatform
