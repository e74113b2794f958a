// The AV device component module "WAVDevice": the video render manager, the video device, the
// audio device, the audio processor, the audio group mixer and the AV environment, reached by the
// framework through ZMDll_WAVDevice.
//
// The first component creation brings up, once and in this order: the module's "ZMAVDev" logger,
// the video module, the audio engine module and the audio filter module (all three logging through
// AVDevice_LogPrint), the module's own reference to the AV environment, the video and audio
// environment marks, and logs the module version. Creations may come from any thread; the bring-up
// runs under the module lock, so a second creating thread waits for it to finish.
//
// The unload check (WDllCanUnloadNow_WAVDevice) takes the set-up back only when none of the
// module's device components is alive or being made (ModuleComponent.h): then it gives the
// environment reference back, releases the video and audio modules and the logger and clears the
// bring-up mark, so that the next creation, also under a framework started again, brings the
// module up anew; it answers what CPDllCanUnloadNow answers. While a device component lives it
// changes nothing and answers S_FALSE.
//
// Lock order: the module lock, then whatever the bring-up calls (the log binding lock, the
// environment's creation lock).
#pragma once

#include <cstdint>

#include "framecore/framework/ComponentDll.h"

struct IAVEnv;

extern const ComponentTemplate g_ComponentTemplates_WAVDevice[];
extern const int32_t g_cComponentTemplates_WAVDevice;

// Set by the first creation's bring-up, cleared by an unload.
extern bool g_bZMAVDevInitFlag;
// Handed to the video and audio modules; null on this platform.
extern void* g_hModule;

// The version of the AV core the module reports.
inline constexpr char kZMAVDevVersion[] = "3.17.2.5_B1809_all";

// Whether the module holds its reference to the AV environment (for tests).
bool WAVDevice_HoldsEnvironment();

ZM_DECLARE_COMPONENT_MODULE(WAVDevice)
