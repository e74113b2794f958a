// The screen-share component module "DavEduzo": the host "VncHostMP", the viewer "VncViewMP" and
// the viewer as a render manager, "VNCRenderManager".
//
// The first component creation sets the module up once: the "vncmp" logger of the factory's log
// centre, the video module (WVideo_Initialize) and the RFB core's log routing "*:WVNCLOG:100" into
// that logger. Creations may come from any thread; the set-up is serialised.
//
// The unload check gives the video module's set-up back when this module made it (its
// WVideo_Initialize set the module up: the AV device module had not) and none of the module's
// components is alive or being made: WVideo_Release returns the configuration centre and timer
// manager references taken from the factory. A set-up the AV device module owns (marked by its
// WVideo_EnvInit) is left to that module's own unload check. The next first creation sets the video
// module up again.
#pragma once

#include "ZODudu/WAVDevice/ModuleComponent.h"
#include "framecore/framework/ComponentDll.h"

namespace vnclog {
class WVncLog;
}

namespace vncmp {
// Each of the module's components holds one as its first member (see the unload check).
struct ScreenShareModule;
using ModuleComponent = av_device::LiveComponent<ScreenShareModule>;
}  // namespace vncmp

extern const ComponentTemplate g_ComponentTemplates_DavEduzo[];
extern const int32_t g_cComponentTemplates_DavEduzo;
// The one-time set-up has run.
extern bool g_bVncMPInitFlag;
extern void* g_hVncModule;
extern vnclog::WVncLog g_VncLog;

inline constexpr char kVncMPVersion[] = "03.09.15.01";

ZM_DECLARE_COMPONENT_MODULE(DavEduzo)
