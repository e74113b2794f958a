// The test modules of the audio device suites: one with the AV environment and the audio device,
// one with the audio device alone (its environment cannot be made: the module's own "AVEnv" row is
// replaced by one that fails).
#include "ZODudu/WAVDevice/AVEnv.h"
#include "ZODudu/WAVDevice/AudioDevice.h"
#include "framecore/framework/ComponentDll.h"

using av_device::CAudioDevice;
using av_device::CAVEnv;

const ComponentTemplate g_ComponentTemplates_TestAudioDevice[] = {
    {"AVEnv", &CLSID_AVEnv, nullptr, &CAVEnv::CreateInstance},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &CAudioDevice::CreateInstance},
};
const int32_t g_cComponentTemplates_TestAudioDevice = 2;
ZM_IMPLEMENT_COMPONENT_MODULE(TestAudioDevice, nullptr, nullptr)

namespace {
FRAMEWORKSDK::INonDelegatingUnknown* NoEnvironment(IUnknown*, IComponentFactory*, int32_t* result) {
    if (result) *result = E_FAIL;
    return nullptr;
}
}  // namespace

const ComponentTemplate g_ComponentTemplates_TestAudioDeviceAlone[] = {
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &CAudioDevice::CreateInstance},
    {"AVEnv", &CLSID_AVEnv, nullptr, &NoEnvironment},
};
const int32_t g_cComponentTemplates_TestAudioDeviceAlone = 2;
ZM_IMPLEMENT_COMPONENT_MODULE(TestAudioDeviceAlone, nullptr, nullptr)
