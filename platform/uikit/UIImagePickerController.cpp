#include "platform/uikit/UIImagePickerController.h"

#include <algorithm>
#include <cstring>

#include "platform/photos/Photos.h"
#include "platform/uikit/UIApplication.h"
#include "platform/video/TestPattern.h"

namespace zmplatform {

bool UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType type) {
    if (type != UIImagePickerControllerSourceType::Camera) return true;
    return !zmmedia::CaptureDevice::devices().empty();
}

UIPopoverPresentationController* UIImagePickerController::popoverPresentationController() {
    if (UIDevice::currentDevice().userInterfaceIdiom() == UIUserInterfaceIdiom::Pad &&
        m_sourceType != UIImagePickerControllerSourceType::Camera && !isBeingPresented() && !presentingViewController())
        setModalPresentationStyle(UIModalPresentationStyle::Popover);
    return UIViewController::popoverPresentationController();
}

std::shared_ptr<UIImagePickerController> UIImagePickerController::self() {
    return std::static_pointer_cast<UIImagePickerController>(ref());
}

UIImageRef UIImagePickerController::stillOfDevice(const std::shared_ptr<zmmedia::CaptureDevice>& device) {
    if (!device) return nullptr;
    using zmmedia::CaptureSessionPreset;
    CaptureSessionPreset preset = CaptureSessionPreset::Preset352x288;
    for (CaptureSessionPreset p : {CaptureSessionPreset::Preset1280x720, CaptureSessionPreset::Preset640x480}) {
        if (device->supportsPreset(p)) {
            preset = p;
            break;
        }
    }
    int w = 0, h = 0;
    zmmedia::PresetSize(preset, w, h);
    std::swap(w, h);  // upright, as a phone holds its camera
    std::vector<uint8_t> bytes(PictureBytes(PixelFormat::BGRA, static_cast<uint32_t>(w), static_cast<uint32_t>(h)));
    DrawTestPattern(PixelFormat::BGRA, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1, bytes.data());
    Bitmap bitmap(w, h);
    // BGRA bytes are the native-endian ARGB words the images keep (the card is opaque).
    std::memcpy(bitmap.pixels.data(), bytes.data(), std::min(bytes.size(), bitmap.pixels.size() * 4));
    return UIImage::imageWithBitmap(std::move(bitmap));
}

void UIImagePickerController::viewDidLoad() {
    UIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());
    const CGRect b = root->bounds();
    auto cancelButton = make<UIButton>(CGRectMake(8, 20, 80, 36));
    cancelButton->setAccessibilityIdentifier("imagePickerCancel");
    cancelButton->setTitle("Cancel");
    cancelButton->setTitleColor(m_tint);
    std::weak_ptr<UIImagePickerController> weak = self();
    cancelButton->addTarget(
        [weak](UIControl&) {
            if (auto s = weak.lock()) s->cancel();
        },
        UIControlEventTouchUpInside);

    if (m_sourceType == UIImagePickerControllerSourceType::Camera) {
        auto preview = make<UIImageView>(CGRectMake(0, 64, b.size.width, std::max<CGFloat>(0, b.size.height - 160)));
        preview->setAccessibilityIdentifier("imagePickerPreview");
        preview->setContentMode(UIViewContentMode::ScaleAspectFit);
        preview->setImage(stillOfDevice(zmmedia::CaptureDevice::defaultDevice()));
        root->addSubview(preview);
        auto shutter = make<UIButton>(CGRectMake(b.size.width / 2 - 32, b.size.height - 84, 64, 64));
        shutter->setAccessibilityIdentifier("imagePickerShutter");
        shutter->setBackgroundColor(UIColor::whiteColor());
        shutter->layer()->setCornerRadius(32);
        shutter->addTarget(
            [weak](UIControl&) {
                if (auto s = weak.lock()) s->takePicture();
            },
            UIControlEventTouchUpInside);
        root->addSubview(shutter);
    } else {
        root->setBackgroundColor(m_barTint);
        for (const auto& album : PHPhotoLibrary::sharedPhotoLibrary().fetchAlbums())
            for (const std::string& file : album->assetFiles()) m_assets.push_back(album->folder() + "/" + file);
        auto scroll = make<UIScrollView>(CGRectMake(0, 64, b.size.width, std::max<CGFloat>(0, b.size.height - 64)));
        scroll->setAccessibilityIdentifier("imagePickerAssets");
        const int columns = std::max(1, static_cast<int>((b.size.width - kAssetGap) / (kAssetSide + kAssetGap)));
        for (size_t i = 0; i < m_assets.size(); ++i) {
            const double x = kAssetGap + static_cast<double>(i % columns) * (kAssetSide + kAssetGap);
            const double y = kAssetGap + static_cast<double>(i / columns) * (kAssetSide + kAssetGap);
            auto cell = make<UIButton>(CGRectMake(x, y, kAssetSide, kAssetSide));
            cell->setAccessibilityIdentifier("imagePickerAsset" + std::to_string(i));
            if (auto image = UIImage::imageWithContentsOfFile(m_assets[i]))
                cell->setImage(image->resizedToSize(CGSize{kAssetSide, kAssetSide}));
            cell->addTarget(
                [weak, i](UIControl&) {
                    if (auto s = weak.lock()) s->pickAssetAtIndex(i);
                },
                UIControlEventTouchUpInside);
            scroll->addSubview(cell);
        }
        const size_t rows = (m_assets.size() + columns - 1) / columns;
        scroll->setContentSize(CGSize{b.size.width, kAssetGap + static_cast<double>(rows) * (kAssetSide + kAssetGap)});
        root->addSubview(scroll);
    }
    root->addSubview(cancelButton);
}

bool UIImagePickerController::pickAssetAtIndex(size_t index) {
    if (index >= m_assets.size() || isBeingDismissed()) return false;
    UIImageRef image = UIImage::imageWithContentsOfFile(m_assets[index]);
    if (!image) return false;
    finish(image);
    return true;
}

bool UIImagePickerController::takePicture() {
    if (isBeingDismissed()) return false;
    UIImageRef image = stillOfDevice(zmmedia::CaptureDevice::defaultDevice());
    if (!image) return false;
    finish(image);
    return true;
}

void UIImagePickerController::finish(const UIImageRef& image) {
    UIImagePickerMediaInfo info;
    info.mediaType = kUTTypeImage;
    info.originalImage = image;
    if (m_allowsEditing) info.editedImage = image;
    auto keep = self();
    if (auto d = delegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void UIImagePickerController::cancel() {
    if (isBeingDismissed()) return;
    auto keep = self();
    auto d = delegate();
    if (!d || !d->imagePickerControllerDidCancel(*this)) dismissViewController(true);
}

}  // namespace zmplatform
