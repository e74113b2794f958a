// A fake "AVEnv" component: it hands out the hardware description the test chose and journals
// (kind "AVEnv") every reporter it is given with SetZbpMds ("SetZbpMds reporter" or
// "SetZbpMds none"). RegisterAVEnv() puts it in place of the real environment in the started
// framework; CreateAVEnv makes one without a framework (for a test's own component factory).
// Creation follows the creation settings of FakeAVComponents.h under the name "AVEnv".
#pragma once

#include "ZODudu/WAVDevice/IAVEnv.h"
#include "framecore/base/WTypes.h"

namespace fakeav {

// The description GetHardWareParam copies (empty at first), kept until the next call.
void SetHardware(const DeviceHwParam& hw);
HRESULT RegisterAVEnv();
HRESULT CreateAVEnv(REFIID iid, void** out);

}  // namespace fakeav
