// The system's picture picker: a controller presented full screen over the screen that asks
// for it, showing one source (the photo library, the camera or the saved-photos album).
// Subclasses adjust its rotation rules.
//
// Sources:
// - the photo library (and the saved-photos album): every picture of the library's regular
//   albums (platform/photos: album folders, by album title, then by file name), one button
//   each ("imagePickerAsset<i>", from 0); a tap picks that picture;
// - the camera: a preview of the first camera of the process (platform/media's devices) and a
//   shutter button ("imagePickerShutter"); takePicture() takes a still of that camera's test
//   card at its largest preset, upright (720 x 1280 for 1280 x 720).
// The cancel button ("imagePickerCancel") cancels. A picked picture or a still goes to the
// delegate as the result: media type "public.image" and the full-size picture (the edited
// picture is the same while editing is on, else none). Without a delegate, or when the
// delegate leaves the cancel alone, a cancel dismisses the picker. While the picker is being
// dismissed it takes no more taps (a double tap gives one result), as the system's does.
//
// On a tablet the photo library shows as a popover: asking its popoverPresentationController
// turns the presentation style to the popover, as the system does there.
//
// Main-thread-only (UIKitBase.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/CaptureSession.h"
#include "platform/quartz/Color.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/Controls.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/UIViewController.h"

namespace zmplatform {

enum class UIImagePickerControllerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The media type of a picture.
inline constexpr const char* kUTTypeImage = "public.image";

// What the picker hands back (the info dictionary's media type, original and edited image).
struct UIImagePickerMediaInfo {
    std::string mediaType;
    UIImageRef originalImage;
    UIImageRef editedImage;
};

class UIImagePickerController;

class UIImagePickerControllerDelegate {
public:
    virtual ~UIImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController& picker,
                                                                    const UIImagePickerMediaInfo& info) {}
    // Answers whether the delegate took the cancel; the base leaves it to the picker.
    virtual bool imagePickerControllerDidCancel(UIImagePickerController& picker) { return false; }
};

class UIImagePickerController : public UIViewController {
public:
    static constexpr double kAssetSide = 80;
    static constexpr double kAssetGap = 4;

    UIImagePickerController() { setModalPresentationStyle(UIModalPresentationStyle::FullScreen); }

    // The camera is there while the process has a capture device (platform/media); the photo
    // library and the album always are.
    static bool isSourceTypeAvailable(UIImagePickerControllerSourceType type);

    // The photo library unless set.
    UIImagePickerControllerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(UIImagePickerControllerSourceType t) { m_sourceType = t; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    std::shared_ptr<UIImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<UIImagePickerControllerDelegate>& d) { m_delegate = d; }
    // The colours of the picker's navigation bar.
    const UIColor& barTintColor() const { return m_barTint; }
    void setBarTintColor(const UIColor& c) { m_barTint = c; }
    const UIColor& tintColor() const { return m_tint; }
    void setTintColor(const UIColor& c) { m_tint = c; }

    // See the head of the file: the popover on a tablet's photo library.
    UIPopoverPresentationController* popoverPresentationController();

    // The pictures the library source lists (their files), read when the view loads.
    const std::vector<std::string>& assetFiles() const { return m_assets; }
    // Picks the picture at index (false when there is none, it cannot be read or the picker
    // is going away).
    bool pickAssetAtIndex(size_t index);
    // The camera source's still (false without a camera or while the picker goes away).
    bool takePicture();
    void cancel();

    // A still of the device's test card at its largest preset, upright; null without a device.
    static UIImageRef stillOfDevice(const std::shared_ptr<zmmedia::CaptureDevice>& device);

    void viewDidLoad() override;

private:
    void finish(const UIImageRef& image);
    std::shared_ptr<UIImagePickerController> self();

    UIImagePickerControllerSourceType m_sourceType = UIImagePickerControllerSourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    std::weak_ptr<UIImagePickerControllerDelegate> m_delegate;
    UIColor m_barTint = UIColor::whiteColor();
    UIColor m_tint = UIColor::blackColor();
    std::vector<std::string> m_assets;
};

}  // namespace zmplatform
