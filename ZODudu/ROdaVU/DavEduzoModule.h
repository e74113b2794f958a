// The screen-share component module "DavEduzo": the host "VncHostMP"; the viewer "VncViewMP" and
// "VNCRenderManager" are registered but cannot be made yet (creating one fails with 0x80004005).
//
// The first component creation sets the module up once: the "vncmp" logger of the factory's log
// centre, the video module (WVideo_Initialize) and the RFB core's log routing "*:WVNCLOG:100" into
// that logger. Creations may come from any thread; the set-up is serialised.
#pragma once

#include "framecore/framework/ComponentDll.h"

namespace vnclog {
class WVncLog;
}

extern const ComponentTemplate g_ComponentTemplates_DavEduzo[];
extern const int32_t g_cComponentTemplates_DavEduzo;
// The one-time set-up has run.
extern bool g_bVncMPInitFlag;
extern void* g_hVncModule;
extern vnclog::WVncLog g_VncLog;

inline constexpr char kVncMPVersion[] = "03.09.15.01";

ZM_DECLARE_COMPONENT_MODULE(DavEduzo)
