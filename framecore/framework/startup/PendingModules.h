// Entry functions of the component modules whose subsystems are not built yet. Each module is
// registered with its real component names and class ids, so the registry and category
// enumeration are complete, but creating one of its components fails with E_FAIL and logs
// that the component is not available. A module's entries move to its own library, replacing
// these, when that library joins the build.
#pragma once

#include "framecore/framework/ComponentDll.h"

ZM_DECLARE_COMPONENT_MODULE(WAVDevice)
