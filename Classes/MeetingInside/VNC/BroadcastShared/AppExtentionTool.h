#pragma once
// The share frame both ends of the broadcast link agree on, by the device's idiom
// (PlatformInfo) and the angle the extension turned the screen by, and the Darwin post.
#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/quartz/Geometry.h"

namespace zmvnc {

class AppExtentionTool {
public:
    // Origin (0, 0) and the share frame size: phones 720 x 1280 at 0 and 180 degrees and
    // 1280 x 720 at any other angle; every other idiom 960 x 1280 and 1280 x 960.
    static zmplatform::CGRect vncViewFrame(int angle);
    static int viewWidth(int angle);
    static int viewHeight(int angle);

    // The loopback port of the link: 4088 unless ZM_BROADCAST_PORT (read by both ends, so
    // that parallel runs take ports of their own) names another from 1 to 65535.
    static constexpr uint16_t kDefaultLinkPort = 4088;
    static uint16_t linkPort();

    // Posts name across the user's processes at once. The Darwin center carries no user
    // information: userInfo is accepted for the callers' sake and not sent. False when the
    // name could not be posted (bad name, refused folder).
    static bool sendNotificationForMessageWithIdentifier(const std::string& name,
                                                         const zmplatform::Value& userInfo = {});
};

}  // namespace zmvnc
