#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"

#include <cstdlib>

#include "platform/foundation/DarwinNotifyCenter.h"
#include "platform/video/PlatformInfo.h"

namespace zmvnc {

namespace {

bool Upright(int angle) { return angle == 0 || angle == 180; }

int ShortSide() {
    return zmplatform::PlatformInfo::shared().idiom() == zmplatform::DeviceIdiom::Phone ? 720 : 960;
}

}  // namespace

int AppExtentionTool::viewWidth(int angle) { return Upright(angle) ? ShortSide() : 1280; }

int AppExtentionTool::viewHeight(int angle) { return Upright(angle) ? 1280 : ShortSide(); }

zmplatform::CGRect AppExtentionTool::vncViewFrame(int angle) {
    zmplatform::CGRect rect;
    rect.origin = {0, 0};
    rect.size = {static_cast<double>(viewWidth(angle)), static_cast<double>(viewHeight(angle))};
    return rect;
}

uint16_t AppExtentionTool::linkPort() {
    const char* text = std::getenv("ZM_BROADCAST_PORT");
    if (!text || !*text) return kDefaultLinkPort;
    char* end = nullptr;
    long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port < 1 || port > 65535) return kDefaultLinkPort;
    return static_cast<uint16_t>(port);
}

bool AppExtentionTool::sendNotificationForMessageWithIdentifier(const std::string& name,
                                                                const zmplatform::Value&) {
    return zmplatform::DarwinNotifyCenter::shared().post(name);
}

}  // namespace zmvnc
