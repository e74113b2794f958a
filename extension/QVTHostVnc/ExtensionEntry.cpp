// QVTHostVnc: the screen-broadcast extension's process. The platform's extension host makes
// the principal class, SampleHandler, by name and drives it.
#include "extension/SampleHandler.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/replaykit/ExtensionMain.h"

namespace {
const bool kPrincipalRegistered = zmplatform::ClassRegistry::shared().add<zmext::SampleHandler>("SampleHandler");
}  // namespace

int main(int argc, char** argv) { return zmplatform::NSExtensionMain(argc, argv); }
