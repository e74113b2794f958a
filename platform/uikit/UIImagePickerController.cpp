#include "platform/uikit/UIImagePickerController.h"

namespace zmplatform {

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    if (type != UIImagePickerControllerSourceType::Camera) return true;
    return !zmmedia::CaptureDevice::devices().empty();
}

}  // namespace zmplatform
