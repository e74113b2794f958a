// The picture picker of the data area's photo sharing: before system version 10 the camera
// stays in portrait; otherwise it turns to every orientation but upside-down.
//
// Main-thread-only.
#pragma once

#include "platform/uikit/UIImagePickerController.h"

class ZBImagePickerViewController : public zmplatform::UIImagePickerController {
public:
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;

private:
    bool portraitOnly() const;
};
