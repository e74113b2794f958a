// Fills the device's hardware description (DeviceHwParam) as the monitor service reports it:
// vendor "Apple Inc" and platform "iOS" as the reports have always named the client's device,
// the system version and model from the platform's device description; CPU, memory and GPU
// texts stay empty.
#pragma once

#include "ZODudu/WVideo/HardWareManageIos.h"

namespace zbutil {

class CHardWareManager {
public:
    virtual ~CHardWareManager() = default;

    // Clears and fills the record; 1, or 0 for null.
    int GetHardWareParam(DeviceHwParam* param);

private:
    CHardWareManageIos m_ios;
};

}  // namespace zbutil
