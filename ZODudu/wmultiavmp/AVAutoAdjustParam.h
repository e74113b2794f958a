// The media processor's copy of the automatic adjustment thresholds (see
// ZODudu/avqostransfer/AVAutoAdjustParam.h): started once by the module, read by the media
// senders, logged to the module's logger.
#pragma once

#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"

namespace wmultiavmp {

using avqos_transfer::AVBadCond;
using avqos_transfer::AVGoodCond;

class CAVAutoAdjustParam : public avqos_transfer::TAVAutoAdjustParam<CAVAutoAdjustParam> {
public:
    static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

}  // namespace wmultiavmp
