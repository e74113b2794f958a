// Entry functions of the media module WMultiAVMP: the components "MultiAVMP", the media
// processor, and "ZbpConnection", the signalling connection. The first component made in the
// process binds the module's logger ("ZMAVNet") and loads the automatic adjustment thresholds;
// once the module can unload, the session executor threads end and the logger is let go.
#pragma once

#include "framecore/framework/ComponentDll.h"

ZM_DECLARE_COMPONENT_MODULE(WMultiAVMP)
