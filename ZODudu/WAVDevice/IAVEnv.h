// IAVEnv: what the device components and the media layer ask of the AV environment (AVEnv.h):
// attaching the monitor service, the device's hardware description and the forbid-render switch.
#pragma once

#include "ZODudu/WVideo/HardWareManageIos.h"
#include "framecore/framework/FrameUnknown.h"

// {CDA3D81E-70EE-4A63-A6D7-87A09125B3FE}: the "AVEnv" component.
inline constexpr _GUID CLSID_AVEnv = {0xCDA3D81E, 0x70EE, 0x4A63, {0xA6, 0xD7, 0x87, 0xA0, 0x91, 0x25, 0xB3, 0xFE}};
// {2F755A3F-FC3B-4004-97E3-A2ED563F46CB}
inline constexpr _GUID IID_IAVEnv = {0x2F755A3F, 0xFC3B, 0x4004, {0x97, 0xE3, 0xA2, 0xED, 0x56, 0x3F, 0x46, 0xCB}};

using zbutil::DeviceHwParam;

struct IAVEnv : public IUnknown {
    // Attaches the monitor service (an IZbpMds*), or detaches it with null.
    virtual void SetZbpMds(void* mds) = 0;
    // Copies the hardware description; 1, or 0 for null.
    virtual int GetHardWareParam(DeviceHwParam* param) = 0;
    virtual void SetForbidRender(bool forbid) = 0;

protected:
    virtual ~IAVEnv() = default;
};
