#include "meetingcore/core/ConfigChannel.h"

#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

bool HasKey(const char* key) { return key != nullptr && *key != 0; }

}  // namespace

int ConfigChannel::Init(CConfDataContainer* container) {
    if (container == nullptr)
        return 0;
    if (m_pConfigCenter != nullptr)
        return 1;
    IComponentFactory* factory = container->GetComponentFactory();
    if (factory == nullptr)
        return 0;
    IConfigCenter* center = nullptr;
    const HRESULT hr = factory->QueryInterface(IID_IConfigCenter, reinterpret_cast<void**>(&center));
    if (FAILED(hr) || center == nullptr) {
        DesktopLogPrint(4, "ConfigChannel::Init failed,hr = %08x.\n", static_cast<unsigned>(hr));
        return 0;
    }
    // The framework keeps the centre alive until it is released; the channel holds no count.
    center->Release();
    m_pConfigCenter = center;
    return 1;
}

int ConfigChannel::Clear() {
    DesktopLogPrint(2, "ConfigChannel::Clear.\n");
    return m_pConfigCenter != nullptr ? m_pConfigCenter->Clear() : 0;
}

int ConfigChannel::Set(const char* key, const char* value) {
    if (m_pConfigCenter == nullptr || !HasKey(key) || value == nullptr)
        return 0;
    DesktopLogPrint(2, "ConfigChannel::Set %s,%s.\n", key, value);
    return m_pConfigCenter->Set(key, value);
}

int ConfigChannel::Get(const char* key, char* buffer, uint32_t* length) {
    if (m_pConfigCenter == nullptr || !HasKey(key) || buffer == nullptr)
        return 0;
    return m_pConfigCenter->Get(key, buffer, length);
}

int ConfigChannel::GetBool(const char* key, bool* value) {
    if (m_pConfigCenter == nullptr || !HasKey(key) || value == nullptr)
        return 0;
    return m_pConfigCenter->GetBool(key, value);
}

int ConfigChannel::LocalSet(const char* key, Condition* conditions, uint32_t count, const char* value) {
    if (m_pConfigCenter == nullptr || !HasKey(key) || value == nullptr)
        return 0;
    return m_pConfigCenter->LocalSet(key, conditions, count, value);
}

int ConfigChannel::LocalGet(const char* key, char* buffer, uint32_t* length) {
    if (m_pConfigCenter == nullptr || !HasKey(key) || buffer == nullptr)
        return 0;
    return m_pConfigCenter->LocalGet(key, buffer, length);
}

int ConfigChannel::SetPropInquiryInterface(IGetClientProperty* inquiry) {
    if (m_pConfigCenter == nullptr || inquiry == nullptr)
        return 0;
    return m_pConfigCenter->SetPropInquiryInterface(inquiry);
}
