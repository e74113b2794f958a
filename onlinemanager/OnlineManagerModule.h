// Entry functions of the component module "OnlineManager" (the presence component).
#pragma once

#include "framecore/framework/ComponentDll.h"

ZM_DECLARE_COMPONENT_MODULE(OnlineManager)
