// The picture picker presented over a screen: the photo library's album pictures as buttons, the
// camera's still, the result handed to the delegate, the cancel, and the popover of a tablet.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/media/CaptureSession.h"
#include "platform/photos/Photos.h"
#include "platform/uikit/UIImagePickerController.h"
#include "UIKitFixture.h"

namespace {

using namespace zmplatform;

class Picked : public UIImagePickerControllerDelegate {
public:
    std::vector<UIImagePickerMediaInfo> results;
    int cancels = 0;
    bool takeCancel = false;
    void imagePickerControllerDidFinishPickingMediaWithInfo(UIImagePickerController&,
                                                            const UIImagePickerMediaInfo& info) override {
        results.push_back(info);
    }
    bool imagePickerControllerDidCancel(UIImagePickerController&) override {
        ++cancels;
        return takeCancel;
    }
};

class ImagePickerTest : public uikittest::UIKitFixture {
protected:
    void SetUp() override {
        UIKitFixture::SetUp();
        char pattern[] = "/tmp/zm-picker-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        folder = pattern;
        const char* old = std::getenv("ZM_DATA_DIR");
        if (old) saved = old;
        setenv("ZM_DATA_DIR", folder.c_str(), 1);
        window = makeWindow();
        root = make<UIViewController>();
        window->setRootViewController(root);
        turn();
        zmmedia::CaptureDevice::setDevices(zmmedia::CaptureDevice::standardDevices());
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        window.reset();
        root.reset();
        if (saved.empty())
            unsetenv("ZM_DATA_DIR");
        else
            setenv("ZM_DATA_DIR", saved.c_str(), 1);
        std::filesystem::remove_all(folder);
        UIKitFixture::TearDown();
    }
    void Store(const std::string& album, const std::string& name, int w, int h) {
        const std::string dir = PHPhotoLibrary::sharedPhotoLibrary().folder() + "/" + album;
        std::filesystem::create_directories(dir);
        const std::string png = EncodePng(Bitmap(w, h, 0xff3366ccu));
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    std::shared_ptr<UIImagePickerController> Present(UIImagePickerControllerSourceType source) {
        auto picker = make<UIImagePickerController>();
        picker->setSourceType(source);
        picker->setDelegate(delegate);
        root->presentViewController(picker, false);
        turn();
        return picker;
    }
    UIButton* Button(const std::string& id) { return dynamic_cast<UIButton*>(window->viewWithAccessibilityIdentifier(id)); }

    std::string folder, saved;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<Picked> delegate = std::make_shared<Picked>();
};

TEST_F(ImagePickerTest, LibraryListsTheAlbumPicturesAndHandsBackTheFullSizePicture) {
    Store("Holiday", "1.png", 640, 480);
    Store("Holiday", "2.png", 20, 10);
    Store("Work", "1.png", 30, 30);
    auto picker = Present(UIImagePickerControllerSourceType::PhotoLibrary);
    ASSERT_EQ(3u, picker->assetFiles().size());
    ASSERT_NE(nullptr, Button("imagePickerAsset2"));
    EXPECT_EQ(nullptr, Button("imagePickerAsset3"));
    Button("imagePickerAsset0")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(1u, delegate->results.size());
    EXPECT_EQ("public.image", delegate->results[0].mediaType);
    ASSERT_NE(nullptr, delegate->results[0].originalImage);
    EXPECT_EQ(640, delegate->results[0].originalImage->bitmap().width) << "the full-size picture";
    EXPECT_EQ(nullptr, delegate->results[0].editedImage) << "no editing";
    EXPECT_EQ(picker.get(), root->presentedViewController()) << "the delegate dismisses";
    EXPECT_FALSE(picker->pickAssetAtIndex(3));
}

TEST_F(ImagePickerTest, WhileItGoesAwayThePickerTakesNoMoreTaps) {
    Store("Holiday", "1.png", 20, 10);
    auto picker = Present(UIImagePickerControllerSourceType::PhotoLibrary);
    Button("imagePickerAsset0")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    picker->dismissViewController(true);  // as the delegate does with the result
    ASSERT_TRUE(picker->isBeingDismissed());
    Button("imagePickerAsset0")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    Button("imagePickerCancel")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(picker->takePicture());
    EXPECT_EQ(1u, delegate->results.size()) << "a double tap gives one result";
    EXPECT_EQ(0, delegate->cancels);
    advance(1000);
    EXPECT_EQ(nullptr, root->presentedViewController());
}

TEST_F(ImagePickerTest, CameraTakesAStillOfTheCameraUpright) {
    auto picker = Present(UIImagePickerControllerSourceType::Camera);
    ASSERT_NE(nullptr, Button("imagePickerShutter"));
    Button("imagePickerShutter")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_EQ(1u, delegate->results.size());
    EXPECT_EQ(720, delegate->results[0].originalImage->bitmap().width);
    EXPECT_EQ(1280, delegate->results[0].originalImage->bitmap().height);
    zmmedia::CaptureDevice::setDevices({});
    EXPECT_FALSE(picker->takePicture()) << "no camera, no still";
    EXPECT_EQ(1u, delegate->results.size());
}

TEST_F(ImagePickerTest, CancelIsTheDelegatesOrDismissesThePicker) {
    delegate->takeCancel = true;
    auto picker = Present(UIImagePickerControllerSourceType::PhotoLibrary);
    Button("imagePickerCancel")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(1, delegate->cancels);
    EXPECT_EQ(picker.get(), root->presentedViewController());
    delegate->takeCancel = false;
    Button("imagePickerCancel")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(1000);
    EXPECT_EQ(nullptr, root->presentedViewController());
}

TEST_F(ImagePickerTest, LibraryIsAPopoverOnATablet) {
    auto picker = make<UIImagePickerController>();
    EXPECT_EQ(nullptr, picker->popoverPresentationController()) << "a phone shows it full screen";
    PlatformInfo::shared().setIdiom(DeviceIdiom::Pad);
    auto camera = make<UIImagePickerController>();
    camera->setSourceType(UIImagePickerControllerSourceType::Camera);
    EXPECT_EQ(nullptr, camera->popoverPresentationController());
    ASSERT_NE(nullptr, picker->popoverPresentationController());
    EXPECT_EQ(UIModalPresentationStyle::Popover, picker->modalPresentationStyle());
}

}  // namespace
