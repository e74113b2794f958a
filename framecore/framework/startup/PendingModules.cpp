#include "framecore/framework/startup/PendingModules.h"

#include "framecore/framework/FrameLog.h"

namespace {

// Class ids of the modules below, in template order.
constexpr _GUID CLSID_VideoRenderManager = {0x03663AB5, 0xFBFA, 0x43D8, {0xB1, 0x6A, 0x0F, 0xDF, 0x52, 0xBB, 0x9B, 0xB7}};
constexpr _GUID CLSID_VideoDevice = {0x01E61E19, 0xF77F, 0x40C3, {0x9C, 0x03, 0x0A, 0x4F, 0xBA, 0xAB, 0x6A, 0x6A}};
constexpr _GUID CLSID_AudioDevice = {0xF0645FDB, 0xA8E3, 0x45BD, {0x8C, 0x1A, 0x54, 0x23, 0x7A, 0x1F, 0x6E, 0xBF}};
constexpr _GUID CLSID_AudioProcessor = {0xA18A0F2B, 0x0503, 0x4DA0, {0x95, 0x95, 0x02, 0x61, 0x14, 0x4A, 0x72, 0xEA}};
constexpr _GUID CLSID_AudioGroup = {0xA1557819, 0x07D6, 0x4392, {0xA9, 0xDB, 0xF3, 0xD5, 0x8A, 0x8C, 0x0F, 0x9A}};
constexpr _GUID CLSID_AVEnv = {0xCDA3D81E, 0x70EE, 0x4A63, {0xA6, 0xD7, 0x87, 0xA0, 0x91, 0x25, 0xB3, 0xFE}};

// Every component of a module that is not built yet: nothing is made and the caller gets E_FAIL.
template <const char* Name>
FRAMEWORKSDK::INonDelegatingUnknown* NotAvailable(IUnknown*, IComponentFactory*, int32_t* result) {
    FRAME_LOG(2, "CreateComponent,%s is not available.\n", Name);
    if (result) *result = E_FAIL;
    return nullptr;
}

constexpr char kVideoRenderManager[] = "VideoRenderManager";
constexpr char kVideoDevice[] = "VideoDevice";
constexpr char kAudioDevice[] = "AudioDevice";
constexpr char kAudioProcessor[] = "AudioProcessor";
constexpr char kAudioGroup[] = "AudioGroup";
constexpr char kAVEnv[] = "AVEnv";

#define ZM_PENDING(name) {k##name, &CLSID_##name, nullptr, NotAvailable<k##name>}

}  // namespace

const ComponentTemplate g_ComponentTemplates_WAVDevice[] = {
    ZM_PENDING(VideoRenderManager), ZM_PENDING(VideoDevice), ZM_PENDING(AudioDevice),
    ZM_PENDING(AudioProcessor),     ZM_PENDING(AudioGroup),  ZM_PENDING(AVEnv),
};
const int32_t g_cComponentTemplates_WAVDevice = 6;

ZM_IMPLEMENT_COMPONENT_MODULE(WAVDevice, nullptr, nullptr)
