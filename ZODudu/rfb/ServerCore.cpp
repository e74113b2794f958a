#include "ZODudu/rfb/ServerCore.h"

namespace rfb {
namespace Server {

IntParameter idleTimeout("IdleTimeout",
                         "The number of seconds after which an idle VNC connection will be dropped (zero means no "
                         "timeout)",
                         3600, 0);
IntParameter clientWaitTimeMillis("ClientWaitTimeMillis",
                                  "The number of milliseconds to wait for a client which is no longer responding",
                                  20000, 0);
BoolParameter compareFB("CompareFB", "Perform pixel comparison on framebuffer to reduce unnecessary updates", true);
BoolParameter alwaysShared("AlwaysShared",
                           "Always treat incoming connections as shared, regardless of the client-specified setting",
                           false);
BoolParameter neverShared("NeverShared",
                          "Never treat incoming connections as shared, regardless of the client-specified setting",
                          false);
BoolParameter disconnectClients("DisconnectClients",
                                "Disconnect existing clients if an incoming connection is non-shared. If combined "
                                "with NeverShared then new connections will be refused while there is a client active",
                                true);
BoolParameter acceptKeyEvents("AcceptKeyEvents", "Accept key press and release events from clients.", true);
BoolParameter acceptPointerEvents("AcceptPointerEvents", "Accept pointer press and release events from clients.", true);
BoolParameter acceptCutText("AcceptCutText", "Accept clipboard updates from clients.", true);
BoolParameter sendCutText("SendCutText", "Send clipboard changes to clients.", true);
BoolParameter queryConnect("QueryConnect", "Prompt the local user to accept or reject incoming connections.", false);

}  // namespace Server
}  // namespace rfb
