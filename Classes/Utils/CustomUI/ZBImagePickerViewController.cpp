#include "Classes/Utils/CustomUI/ZBImagePickerViewController.h"

#include <cstdlib>
#include <string>

#include "platform/uikit/UIApplication.h"

using namespace zmplatform;

bool ZBImagePickerViewController::portraitOnly() const {
    const std::string version = UIDevice::currentDevice().systemVersion();
    return std::strtod(version.c_str(), nullptr) < 10 && sourceType() == UIImagePickerControllerSourceType::Camera;
}

bool ZBImagePickerViewController::shouldAutorotate() const { return !portraitOnly(); }

unsigned ZBImagePickerViewController::supportedInterfaceOrientations() const {
    return portraitOnly() ? UIInterfaceOrientationMaskPortrait : UIInterfaceOrientationMaskAllButUpsideDown;
}
