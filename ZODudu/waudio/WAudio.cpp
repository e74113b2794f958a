#include "ZODudu/waudio/WAudio.h"

#include <mutex>
#include <new>

#include "ZODudu/waudio/IOSAudioManager.h"
#include "framecore/framework/FrameUnknown.h"
#include "framecore/framework/configcenter/ConfigCenter.h"

namespace waudio {

namespace {
constexpr const char* kLogSource = "ZODudu/waudio/WAudio";
constexpr int kFail = static_cast<int>(0x80004005);

std::mutex g_moduleLock;  // the module functions
void* g_module = nullptr;
IComponentFactory* g_factory = nullptr;
bool g_envInit = false;

CIOSAudioManager* Manager(WAudioHandle handle) { return static_cast<CIOSAudioManager*>(handle); }
audio_filter::CAudioProcesser* Processer(WAudioProcesserHandle handle) {
    return static_cast<audio_filter::CAudioProcesser*>(handle);
}

void DropConfig() {
    IConfigCenter* config = g_pWAudioConfigCenter.exchange(nullptr);
    if (config != nullptr) config->Release();
}
}  // namespace

void* ModuleHandle() {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    return g_module;
}

IComponentFactory* ModuleFactory() {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    return g_factory;
}

bool ModuleEnvInitialised() {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    return g_envInit;
}

}  // namespace waudio

using namespace waudio;

void WAudio_Initialize(void* module, PFN_WAudioLog log, IComponentFactory* factory) {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    if (log != nullptr) g_pWAudioLog.store(log, std::memory_order_release);
    if (g_envInit) return;
    g_module = module;
    g_factory = factory;
    DropConfig();
    if (factory == nullptr) return;
    void* config = nullptr;
    if (FAILED(factory->QueryInterface(IID_IConfigCenter, &config)) || config == nullptr) {
        WAUDIO_LOG(kLogSource, "WAudio_Initialize QueryInterface ConfigCenter Component failed.\n");
        return;
    }
    g_pWAudioConfigCenter.store(static_cast<IConfigCenter*>(config), std::memory_order_release);
}

void WAudio_EnvInit() {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    g_envInit = true;
}

void WAudio_Release() {
    std::lock_guard<std::mutex> lock(g_moduleLock);
    DropConfig();
    g_pWAudioLog.store(nullptr, std::memory_order_release);
    g_envInit = false;
    g_factory = nullptr;
    g_module = nullptr;
}

WAudioHandle WAudio_Create() {
    WAUDIO_LOG(kLogSource, "WAudio_Create.\n");
    return new (std::nothrow) CIOSAudioManager();
}

void WAudio_Destroy(WAudioHandle handle) {
    CIOSAudioManager* manager = Manager(handle);
    if (manager == nullptr) return;
    manager->StopPlay();
    manager->StopCapture();
    delete manager;
}

int WAudio_InitBeforeRun(WAudioHandle handle, const tWAVEFORMATEX* format) {
    if (handle == nullptr) return 0;
    if (format == nullptr) return Manager(handle)->InitBeforeRun(nullptr);
    const tWAVEFORMATEX copy = *format;
    return Manager(handle)->InitBeforeRun(&copy);
}

bool WAudio_StartCapture(WAudioHandle handle, int deviceId, void* user, PFN_AudioCapCallback callback) {
    return handle != nullptr && Manager(handle)->StartCapture(deviceId, user, callback);
}

void WAudio_StopCapture(WAudioHandle handle) {
    if (handle != nullptr) Manager(handle)->StopCapture();
}

bool WAudio_StartPlay(WAudioHandle handle, int deviceId, void* user, PFN_AudioPlayCallback callback) {
    return handle != nullptr && Manager(handle)->StartPlay(deviceId, user, callback);
}

void WAudio_StopPlay(WAudioHandle handle) {
    if (handle != nullptr) Manager(handle)->StopPlay();
}

bool WAudio_SetParam(WAudioHandle handle, int id, const void* value, int size) {
    return handle != nullptr && Manager(handle)->SetParam(id, value, size);
}

bool WAudio_GetParam(WAudioHandle handle, int id, void* value, int size) {
    return handle != nullptr && Manager(handle)->GetParam(id, value, size);
}

int WAudio_GetCapDevicesCount(WAudioHandle handle) { return handle ? Manager(handle)->GetCapDevicesCount() : 0; }
int WAudio_GetDefCapDevicesID(WAudioHandle handle) { return handle ? Manager(handle)->GetDefCapDevicesID() : -1; }
int WAudio_GetCapDeviceInfo(WAudioHandle handle, int id, wchar_t* name, int length) {
    return handle ? Manager(handle)->GetCapDeviceInfo(id, name, length) : -1;
}
int WAudio_GetPlayDevicesCount(WAudioHandle handle) { return handle ? Manager(handle)->GetPlayDevicesCount() : 0; }
int WAudio_GetDefPlayDevicesID(WAudioHandle handle) { return handle ? Manager(handle)->GetDefPlayDevicesID() : -1; }
int WAudio_GetPlayDeviceInfo(WAudioHandle handle, int id, wchar_t* name, int length) {
    return handle ? Manager(handle)->GetPlayDeviceInfo(id, name, length) : -1;
}

bool WAudio_StartDelayDetect(WAudioHandle handle, const char* fileName, int size, void* user,
                             PFN_DelayDetectCallback callback) {
    WAUDIO_LOG(kLogSource, "WAudio_StartDelayDetect \n");
    return handle != nullptr && Manager(handle)->StartDelayDetect(fileName, size, user, callback);
}

void WAudio_StopDelayDetect(WAudioHandle handle) {
    WAUDIO_LOG(kLogSource, "WAudio_StopDelayDetect \n");
    if (handle != nullptr) Manager(handle)->StopDelayDetect();
}

void WAudio_SetEchoDelayTime(WAudioHandle handle, int ms) {
    if (handle != nullptr) Manager(handle)->SetEchoDelayTime(ms);
}

bool WAudio_GetCapRawDataFormat(WAudioHandle handle, tWAVEFORMATEX* format) {
    if (handle == nullptr || format == nullptr) return false;
    *format = Manager(handle)->RawCaptureFormat();
    return true;
}

int WAudio_GetCapEnergy(WAudioHandle handle) { return handle ? Manager(handle)->GetCaptureEnergy() : 0; }
int WAudio_GetPlayEnergy(WAudioHandle handle) { return handle ? Manager(handle)->GetPlayEnergy() : 0; }

int WAudio_StartSendStats(WAudioHandle handle, uint32_t time) {
    return handle ? Manager(handle)->StartSendStats(time) : kFail;
}
int WAudio_StopSendStats(WAudioHandle handle) { return handle ? Manager(handle)->StopSendStats() : kFail; }
int WAudio_GetSendStats(WAudioHandle handle, uint32_t time, uint32_t* average, uint32_t* maximum) {
    return handle ? Manager(handle)->GetSendStats(time, average, maximum) : kFail;
}

WAudioProcesserHandle WAudio_Processer_Create(bool adaptive, const audio_filter::AudioProcessParam* param,
                                              IConfigCenter* config, int number) {
    auto* processer = new (std::nothrow) audio_filter::CAudioProcesser(config, number);
    if (processer == nullptr) return nullptr;
    if (!processer->Start(adaptive, param)) {
        delete processer;
        return nullptr;
    }
    return processer;
}

void WAudio_Processer_Destroy(WAudioProcesserHandle handle) {
    if (handle == nullptr) return;
    Processer(handle)->Close();
    delete Processer(handle);
}

bool WAudio_Processer_SetParam(WAudioProcesserHandle handle, uint32_t id, const uint32_t* value, uint32_t size) {
    return handle != nullptr && Processer(handle)->SetParam(id, value, size);
}

bool WAudio_Processer_GetParam(WAudioProcesserHandle handle, uint32_t id, uint32_t* value, uint32_t size) {
    return handle != nullptr && Processer(handle)->GetParam(id, value, size);
}

int WAudio_Processer_GetEnergy(WAudioProcesserHandle handle) { return handle ? Processer(handle)->GetEnergy() : 0; }

bool WAudio_Processer_Process(WAudioProcesserHandle handle, audio_filter::AudioStreamPacket* packet) {
    return handle != nullptr && Processer(handle)->Process(packet);
}

uint32_t WAudio_Processer_GetInputBlockSize(WAudioProcesserHandle handle) {
    return handle ? Processer(handle)->GetInputBlockSize() : 0;
}

int WAudio_Processer_StartSendStats(WAudioProcesserHandle handle, uint32_t time) {
    return handle ? Processer(handle)->StartSendStats(time) : kFail;
}

int WAudio_Processer_StopSendStats(WAudioProcesserHandle handle) {
    return handle ? Processer(handle)->StopSendStats() : kFail;
}

int WAudio_Processer_GetSendStats(WAudioProcesserHandle handle, uint32_t time, uint32_t* avgMs, uint32_t* maxMs,
                                  uint32_t* kbps) {
    return handle ? Processer(handle)->GetSendStats(time, avgMs, maxMs, kbps) : kFail;
}

int WAudio_GetEncoderCount() { return 0; }

int WAudio_GetEncoderInfo(uint8_t, uint8_t*, uint32_t*, wchar_t*, int) { return 0; }
