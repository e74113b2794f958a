// The session layer as the framework embeds it: the session manager making client sessions,
// as a component whose references land on the framework object.
#pragma once

#include "framecore/framework/FrameUnknown.h"

// Makes the framework's session manager (the default session-manager maker).
FRAMEWORKSDK::CFrameUnknown* FWMakeSessionManager(IUnknown* outer, IComponentFactory* factory);
