#include "ZODudu/wmultiavmp/WMultiAVMPModule.h"

#include "ZODudu/wmultiavmp/zbp_port/ZbpConnectionImpl.h"
#include "framecore/framework/FrameLog.h"

namespace {

// {314525EE-6D98-4565-9252-6B69B12A992C}
constexpr _GUID CLSID_MultiAVMP = {0x314525EE, 0x6D98, 0x4565, {0x92, 0x52, 0x6B, 0x69, 0xB1, 0x2A, 0x99, 0x2C}};

FRAMEWORKSDK::INonDelegatingUnknown* MultiAVMPNotAvailable(IUnknown*, IComponentFactory*, int32_t* result) {
    FRAME_LOG(2, "CreateComponent,%s is not available.\n", "MultiAVMP");
    if (result) *result = E_FAIL;
    return nullptr;
}

}  // namespace

const ComponentTemplate g_ComponentTemplates_WMultiAVMP[] = {
    {"MultiAVMP", &CLSID_MultiAVMP, nullptr, MultiAVMPNotAvailable},
    {"ZbpConnection", &zbp_port::CLSID_ZbpConnection, nullptr, &zbp_port::ZbpConnectionImpl::CreateInstance},
};
const int32_t g_cComponentTemplates_WMultiAVMP = 2;

ZM_IMPLEMENT_COMPONENT_MODULE(WMultiAVMP, nullptr, nullptr)
