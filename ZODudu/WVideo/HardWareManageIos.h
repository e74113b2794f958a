// The device's hardware description as the monitor service reports it (DeviceHwParam: seven
// NUL-terminated texts of fixed width, in this order), and the reader of its system fields.
#pragma once

namespace zbutil {

struct DeviceHwParam {
    char szCpuInfo[64];
    char szMemInfo[16];
    char szGpuInfo[128];
    char szVendor[64];
    char szPlatform[16];       // the operating-system type
    char szSystemVersion[64];
    char szDeviceModel[64];    // the machine identifier
};

class CHardWareManageIos {
public:
    // Writes the operating system's version and the machine identifier (from the platform's
    // device description) into their fields, each cut to fit with its terminator; the other
    // fields stay. Nothing for a null record.
    void GetIosInfo(DeviceHwParam* param);
};

}  // namespace zbutil
