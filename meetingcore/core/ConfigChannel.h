// The conference core's handle on the framework's configuration centre: dotted keys with
// values, local conditional values and the property inquiry. The data container owns one; the
// core reads feature switches ("zbp.login.enable", "zbp.ss.enable") through it.
//
// Every operation returns the centre's result, or 0 when it refuses: before Init, for a missing
// key, value or buffer, or an empty key. The centre is not released by the channel; the
// framework owns it. Main thread only.
#pragma once

#include <cstdint>

#include "framecore/framework/configcenter/ConfigCenter.h"

class CConfDataContainer;

class ConfigChannel {
public:
    // 0 for no container or no component factory, or when the factory has no configuration
    // centre; 1 when the centre was taken or the channel was already initialised.
    int Init(CConfDataContainer* container);
    // Forgets the centre (the container's Release; the next Init takes it again).
    void Reset() { m_pConfigCenter = nullptr; }
    bool IsInited() const { return m_pConfigCenter != nullptr; }

    int Clear();
    int Set(const char* key, const char* value);
    int Get(const char* key, char* buffer, uint32_t* length);
    int GetBool(const char* key, bool* value);
    int LocalSet(const char* key, Condition* conditions, uint32_t count, const char* value);
    int LocalGet(const char* key, char* buffer, uint32_t* length);
    int SetPropInquiryInterface(IGetClientProperty* inquiry);

private:
    IConfigCenter* m_pConfigCenter = nullptr;
};
