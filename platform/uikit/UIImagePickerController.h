// The system's picture picker: a controller presented full screen over the screen that asks
// for it, showing one source (the photo library, the camera or the saved-photos album).
// Subclasses adjust its rotation rules; which sources a device has and the pictures it hands
// back come with the screens that pick pictures.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include "platform/media/CaptureSession.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class UIImagePickerController : public UIViewController {
public:
    UIImagePickerController() { setModalPresentationStyle(UIModalPresentationStyle::FullScreen); }

    // The camera is there while the process has a capture device (platform/media); the photo
    // library and the album always are.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    // The photo library unless set.
    UIImagePickerControllerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(UIImagePickerControllerSourceType t) { m_sourceType = t; }

private:
    UIImagePickerControllerSourceType m_sourceType = UIImagePickerControllerSourceType::PhotoLibrary;
};

}  // namespace zmplatform
