// The alert helper, the on-screen controller and the dealloc-bound observations live in the app
// base (they present on the application delegate's login navigation controller): include
// "Classes/Base/Alert/ZMAlertHelper.h" and link zm_appbase.
#pragma once

#include "Classes/Base/Alert/ZMAlertHelper.h"
