// The server's parameters, read at the moment they are used (a change applies at the next use).
#pragma once

#include "ZODudu/rfb/Configuration.h"
#include "ZODudu/rfb/SConnection.h"

namespace rfb {
namespace Server {

extern IntParameter idleTimeout;           // "IdleTimeout", seconds, 0: none
extern IntParameter clientWaitTimeMillis;  // "ClientWaitTimeMillis"
extern BoolParameter compareFB;            // "CompareFB"
using rfb::protocol3_3;                    // "Protocol3.3" (SConnection.h)
extern BoolParameter alwaysShared;         // "AlwaysShared"
extern BoolParameter neverShared;          // "NeverShared"
extern BoolParameter disconnectClients;    // "DisconnectClients"
extern BoolParameter acceptKeyEvents;      // "AcceptKeyEvents"
extern BoolParameter acceptPointerEvents;  // "AcceptPointerEvents"
extern BoolParameter acceptCutText;        // "AcceptCutText"
extern BoolParameter sendCutText;          // "SendCutText"
extern BoolParameter queryConnect;         // "QueryConnect"
// "BlacklistThreshold" and "BlacklistTimeout" are Blacklist::threshold and ::initialTimeout;
// "RemapKeys" is the KeyMapParameter of KeyRemapper.cpp.

}  // namespace Server
}  // namespace rfb
