#include "Classes/MeetingInside/AV/AVViewController.h"

using namespace zmplatform;

void AVViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setAccessibilityIdentifier("avControllerView");
    view()->setBackgroundColor(UIColor::clearColor());
}
