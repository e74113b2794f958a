#include "ZODudu/WAVDevice/HardWareManager.h"

#include <cstring>

namespace zbutil {

int CHardWareManager::GetHardWareParam(DeviceHwParam* param) {
    if (param == nullptr) return 0;
    std::memset(param, 0, sizeof(*param));
    m_ios.GetIosInfo(param);
    std::strncpy(param->szPlatform, "iOS", sizeof(param->szPlatform) - 1);
    std::strncpy(param->szVendor, "Apple Inc", sizeof(param->szVendor) - 1);
    return 1;
}

}  // namespace zbutil
