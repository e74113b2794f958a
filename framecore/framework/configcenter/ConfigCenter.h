// The configuration centre: process-wide configuration values read by key. Global values
// (one text per key), local values (variants guarded by conditions on client properties)
// and local counters; typed reads parse the stored text strictly.
//
// Locks: one for the global values, one for the local values, one for the counters; none is
// taken while another is held, and each comes before the log manager's lock (the centre logs
// keys and value sizes, never values). LocalGet asks the property inquiry for property values
// with the local lock held: an inquiry may read the centre on its own thread, but must not wait
// for another thread that sets or reads local values.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "framecore/base/WLock.h"
#include "framecore/framework/FrameUnknown.h"

// {99DF8337-2157-4758-8C09-6C085FEF54EE}
inline constexpr _GUID IID_IConfigCenter = {0x99DF8337, 0x2157, 0x4758, {0x8C, 0x09, 0x6C, 0x08, 0x5F, 0xEF, 0x54, 0xEE}};

// The file that, when present in the working folder, fills the centre and freezes it.
inline constexpr const char* CONFIG_CENTER_TEST_FILE = "./__configcentertest.json";

// One condition of a local value: the client property `property` must equal `value`.
struct Condition {
    const char* property;
    const char* value;
};

// Answers the client's property values; non-zero when the property has one. The value is
// written NUL-terminated into buffer, whose size is *length.
struct IGetClientProperty {
    virtual int GetPropertyValue(const char* name, char* buffer, uint32_t* length) = 0;
};

// Results are 1 for success and 0 for failure unless stated.
struct IConfigCenter : public IUnknown {
    virtual int Set(const char* key, const char* value) = 0;
    // Copies the value with its NUL when it fits (*length = its length); otherwise 0 and
    // *length = the length needed without the NUL.
    virtual int Get(const char* key, char* buffer, uint32_t* length) = 0;
    virtual int Remove(const char* key) = 0;
    virtual int Clear() = 0;
    virtual uint32_t Size() = 0;
    virtual int LocalRemove(const char* key) = 0;
    virtual int LocalClear() = 0;
    virtual uint32_t LocalSize() = 0;
    virtual int LocalSet(const char* key, Condition* conditions, uint32_t count, const char* value) = 0;
    virtual int LocalGet(const char* key, char* buffer, uint32_t* length) = 0;
    virtual int SetPropInquiryInterface(IGetClientProperty* inquiry) = 0;
    virtual int GetPropInquiryInterface(IGetClientProperty** inquiry) = 0;
    virtual int GetBool(const char* key, bool* out) = 0;
    virtual int GetInt64(const char* key, int64_t* out) = 0;
    virtual int GetDouble(const char* key, double* out) = 0;
    virtual int LocalGetBool(const char* key, bool* out) = 0;
    virtual int LocalGetInt64(const char* key, int64_t* out) = 0;
    virtual int LocalGetDouble(const char* key, double* out) = 0;
    // The counter's new value (0 for a null key). Counters stop at the 64-bit limits.
    virtual int64_t LocalUserInt64IncByCount(const char* key, int64_t n) = 0;
    virtual int64_t LocalUserInt64DecByCount(const char* key, int64_t n) = 0;
};

// Strict parsers of configuration texts. Bool: "true"/"false" in any case. Integer: optional
// minus, no leading zeros, no plus, no exponent, no spaces, within 64 bits. Double: the
// integer form with an optional fraction of at least one digit.
bool ParseConfigBool(const char* text, bool* out);
bool ParseConfigInt64(const char* text, int64_t* out);
bool ParseConfigDouble(const char* text, double* out);

class CConfigCenter : public FRAMEWORKSDK::CFrameUnknown, public IConfigCenter, public IGetClientProperty {
public:
    CConfigCenter(IUnknown* outer, IComponentFactory* factory, const char* testFile = CONFIG_CENTER_TEST_FILE);
    ~CConfigCenter() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    int Set(const char* key, const char* value) override;
    int Get(const char* key, char* buffer, uint32_t* length) override;
    int Remove(const char* key) override;
    int Clear() override;
    uint32_t Size() override;
    int LocalRemove(const char* key) override;
    int LocalClear() override;
    uint32_t LocalSize() override;
    int LocalSet(const char* key, Condition* conditions, uint32_t count, const char* value) override;
    int LocalGet(const char* key, char* buffer, uint32_t* length) override;
    int SetPropInquiryInterface(IGetClientProperty* inquiry) override;
    int GetPropInquiryInterface(IGetClientProperty** inquiry) override;
    int GetBool(const char* key, bool* out) override;
    int GetInt64(const char* key, int64_t* out) override;
    int GetDouble(const char* key, double* out) override;
    int LocalGetBool(const char* key, bool* out) override;
    int LocalGetInt64(const char* key, int64_t* out) override;
    int LocalGetDouble(const char* key, double* out) override;
    int64_t LocalUserInt64IncByCount(const char* key, int64_t n) override;
    int64_t LocalUserInt64DecByCount(const char* key, int64_t n) override;

    // The centre's own property inquiry: no property has a value.
    int GetPropertyValue(const char* name, char* buffer, uint32_t* length) override;

    bool IsFrozen() const { return m_frozen.load(); }

private:
    void LoadTestFile(const char* path);
    int64_t AddToCounter(const char* key, int64_t n, bool subtract);

    WBASELIB::WLock m_globalLock;
    std::unordered_map<std::string, std::string> m_global;
    WBASELIB::WLock m_localLock;
    std::unordered_map<std::string, std::set<std::vector<std::string>>> m_conditionLists;
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_local;
    IGetClientProperty* m_inquiry;
    WBASELIB::WLock m_counterLock;
    std::unordered_map<std::string, int64_t> m_counters;
    std::atomic<bool> m_frozen{false};
};
