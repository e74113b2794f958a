// Entry functions of the media module: "ZbpConnection", the signalling connection, and
// "MultiAVMP", the media processor (not built yet: creating it fails with E_FAIL).
#pragma once

#include "framecore/framework/ComponentDll.h"

ZM_DECLARE_COMPONENT_MODULE(WMultiAVMP)
