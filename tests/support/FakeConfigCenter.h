// A configuration centre for tests: answers booleans from a map and counts the reads;
// everything else is unused. Fill the map before other threads read it. Its lifetime is its owner's.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "framecore/framework/configcenter/ConfigCenter.h"

namespace zmtest {

class FakeConfigCenter : public IConfigCenter {
public:
    std::map<std::string, bool> bools;
    std::atomic<int> reads{0};

    HRESULT QueryInterface(REFIID, void**) override { return E_FAIL; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    int GetBool(const char* key, bool* out) override {
        ++reads;
        auto it = bools.find(key);
        if (it == bools.end()) return 0;
        *out = it->second;
        return 1;
    }
    int Set(const char*, const char*) override { return 0; }
    int Get(const char*, char*, uint32_t*) override { return 0; }
    int Remove(const char*) override { return 0; }
    int Clear() override { return 0; }
    uint32_t Size() override { return 0; }
    int LocalRemove(const char*) override { return 0; }
    int LocalClear() override { return 0; }
    uint32_t LocalSize() override { return 0; }
    int LocalSet(const char*, Condition*, uint32_t, const char*) override { return 0; }
    int LocalGet(const char*, char*, uint32_t*) override { return 0; }
    int SetPropInquiryInterface(IGetClientProperty*) override { return 0; }
    int GetPropInquiryInterface(IGetClientProperty**) override { return 0; }
    int GetInt64(const char*, int64_t*) override { return 0; }
    int GetDouble(const char*, double*) override { return 0; }
    int LocalGetBool(const char*, bool*) override { return 0; }
    int LocalGetInt64(const char*, int64_t*) override { return 0; }
    int LocalGetDouble(const char*, double*) override { return 0; }
    int64_t LocalUserInt64IncByCount(const char*, int64_t) override { return 0; }
    int64_t LocalUserInt64DecByCount(const char*, int64_t) override { return 0; }
    std::atomic<int> refs{1};
};

}  // namespace zmtest
