// The audio engine's flat entry points: the module's set-up and release, the engine handle over
// this platform's audio manager, the processer handle over the send-side audio processer, the
// (empty) encoder listing and the sample mixers (WAudioMix.h).
//
// Every function taking a handle answers a null handle with a fixed result (given with each
// declaration) and touches nothing. The module functions are called by the AV device module,
// which serialises them; a handle's functions follow the threading rules of the object behind
// it (AudioManagerBase.h, AudioProcesser.h).
#pragma once

#include <cstdint>

#include "ZODudu/waudio/AudioManagerBase.h"
#include "ZODudu/waudio/WAudioMix.h"
#include "ZODudu/waudio/WAudioModule.h"
#include "ZODudu/waudiofilter/AudioProcesser.h"
#include "ZODudu/waudiofilter/WaveFormat.h"

struct IComponentFactory;
struct IConfigCenter;

// An engine: one platform audio manager.
typedef void* WAudioHandle;
// One audio processer.
typedef void* WAudioProcesserHandle;

extern "C" {

// Module. WAudio_Initialize stores a non-null log hook (also on later calls); until
// WAudio_EnvInit it also stores the module handle and the factory and asks the factory for the
// configuration centre, holding its reference (a failed query is logged and leaves none).
void WAudio_Initialize(void* module, waudio::PFN_WAudioLog log, IComponentFactory* factory);
void WAudio_EnvInit();
// Gives the configuration centre back and clears the whole module state.
void WAudio_Release();

// Engine handle.
WAudioHandle WAudio_Create();
// Stops playback, then capture, then deletes the manager.
void WAudio_Destroy(WAudioHandle handle);
// 1 when prepared for the engine format; 0 for null.
int WAudio_InitBeforeRun(WAudioHandle handle, const tWAVEFORMATEX* format);
bool WAudio_StartCapture(WAudioHandle handle, int deviceId, void* user, waudio::PFN_AudioCapCallback callback);
void WAudio_StopCapture(WAudioHandle handle);
bool WAudio_StartPlay(WAudioHandle handle, int deviceId, void* user, waudio::PFN_AudioPlayCallback callback);
void WAudio_StopPlay(WAudioHandle handle);
bool WAudio_SetParam(WAudioHandle handle, int id, const void* value, int size);
bool WAudio_GetParam(WAudioHandle handle, int id, void* value, int size);
int WAudio_GetCapDevicesCount(WAudioHandle handle);           // 0 for null
int WAudio_GetDefCapDevicesID(WAudioHandle handle);           // -1 for null
int WAudio_GetCapDeviceInfo(WAudioHandle handle, int id, wchar_t* name, int length);   // -1 for null
int WAudio_GetPlayDevicesCount(WAudioHandle handle);          // 0 for null
int WAudio_GetDefPlayDevicesID(WAudioHandle handle);          // -1 for null
int WAudio_GetPlayDeviceInfo(WAudioHandle handle, int id, wchar_t* name, int length);  // -1 for null
// False for null or while a test sound plays.
bool WAudio_StartDelayDetect(WAudioHandle handle, const char* fileName, int size, void* user,
                             waudio::PFN_DelayDetectCallback callback);
void WAudio_StopDelayDetect(WAudioHandle handle);
void WAudio_SetEchoDelayTime(WAudioHandle handle, int ms);
// Copies the raw capture format; false for null handle or format.
bool WAudio_GetCapRawDataFormat(WAudioHandle handle, tWAVEFORMATEX* format);
int WAudio_GetCapEnergy(WAudioHandle handle);                 // 0 for null
int WAudio_GetPlayEnergy(WAudioHandle handle);                // 0 for null
int WAudio_StartSendStats(WAudioHandle handle, uint32_t time);   // 0x80004005 for null
int WAudio_StopSendStats(WAudioHandle handle);                   // 0x80004005 for null
int WAudio_GetSendStats(WAudioHandle handle, uint32_t time, uint32_t* average, uint32_t* maximum);

// Processer handle. Create starts the processer with (adaptive, param) and answers null when
// that fails.
WAudioProcesserHandle WAudio_Processer_Create(bool adaptive, const audio_filter::AudioProcessParam* param,
                                              IConfigCenter* config, int number);
// Closes, then deletes.
void WAudio_Processer_Destroy(WAudioProcesserHandle handle);
bool WAudio_Processer_SetParam(WAudioProcesserHandle handle, uint32_t id, const uint32_t* value, uint32_t size);
bool WAudio_Processer_GetParam(WAudioProcesserHandle handle, uint32_t id, uint32_t* value, uint32_t size);
int WAudio_Processer_GetEnergy(WAudioProcesserHandle handle);
bool WAudio_Processer_Process(WAudioProcesserHandle handle, audio_filter::AudioStreamPacket* packet);
uint32_t WAudio_Processer_GetInputBlockSize(WAudioProcesserHandle handle);
int WAudio_Processer_StartSendStats(WAudioProcesserHandle handle, uint32_t time);   // 0x80004005 for null
int WAudio_Processer_StopSendStats(WAudioProcesserHandle handle);                   // 0x80004005 for null
int WAudio_Processer_GetSendStats(WAudioProcesserHandle handle, uint32_t time, uint32_t* avgMs, uint32_t* maxMs,
                                  uint32_t* kbps);

// The engine lists no encoders of its own: 0, and nothing is written.
int WAudio_GetEncoderCount();
int WAudio_GetEncoderInfo(uint8_t index, uint8_t* codecId, uint32_t* value, wchar_t* name, int length);

}  // extern "C"
