// The media processor's copy of the automatic adjustment thresholds (see
// ZODudu/avqostransfer/AVAutoAdjustParam.h): started once by the module, read by the media
// senders, logged to the module's logger at level 2.
#pragma once

#include "ZODudu/avqostransfer/AVAutoAdjustParam.h"
#include "ZODudu/wmultiavmp/MediaLog.h"

namespace wmultiavmp {

using avqos_transfer::AVBadCond;
using avqos_transfer::AVGoodCond;
using CAVAutoAdjustParam = avqos_transfer::TAVAutoAdjustParam<g_mediaLog, ZbMeeting::ZBLOG_TRACE>;

}  // namespace wmultiavmp
