#include "ZODudu/WVideo/HardWareManageIos.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/video/PlatformInfo.h"

namespace zbutil {

namespace {
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}
}  // namespace

void CHardWareManageIos::GetIosInfo(DeviceHwParam* param) {
    if (param == nullptr) return;
    const zmplatform::PlatformInfo& info = zmplatform::PlatformInfo::shared();
    CopyText(param->szSystemVersion, info.systemVersion());
    CopyText(param->szDeviceModel, info.machineModel());
}

}  // namespace zbutil
