#include "Classes/MeetingFront/Main/MeetingFrontTabBarViewController.h"

#include "platform/foundation/Object.h"

std::shared_ptr<MeetingFrontTabBarViewController> MeetingFrontTabBarViewController::init() {
    return zmplatform::make<MeetingFrontTabBarViewController>();
}
