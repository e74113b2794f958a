// Captures what the video module logs while the capture lives.
#pragma once

#include "ZODudu/WVideo/WVideo.h"
#include "tests/support/LogCapture.h"

namespace wvideotest {

inline void AttachVideoLog(bool attach) {
    WVideo::g_pVideoLog.store(attach ? &zmtest::LogCapture::Printf : nullptr, std::memory_order_release);
}

class VideoLogCapture : public zmtest::LogCapture {
public:
    VideoLogCapture() : zmtest::LogCapture(&AttachVideoLog) {}
};

}  // namespace wvideotest
