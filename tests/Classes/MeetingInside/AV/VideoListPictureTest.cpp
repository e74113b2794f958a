// The camera list of a participant with seven cameras drawn over a screen: four rows and part
// of the fifth in the alert, against its golden picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/MeetingInside/AV/VideoListViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/quartz/Image.h"
#include "AVPictureHarness.h"

using namespace zmplatform;

namespace {

class VideoListPicture : public AVPictureHarness {
protected:
    void SetUp() override {
        AVPictureHarness::SetUp();
        for (const auto& [name, colour] : std::vector<std::pair<const char*, uint32_t>>{
                 {"confParterCamera_blue", 0xFF3290F6}, {"confParterCamera_black", 0xFF28282D},
                 {"confParterCamera_wait", 0xFFFFB300}}) {
            std::filesystem::create_directories(Bundle::main().path());
            std::ofstream(Bundle::main().path() + "/" + name + ".png", std::ios::binary) << EncodePng(Bitmap(24, 24, colour));
        }
    }
    void TearDown() override {
        root.reset();
        AVPictureHarness::TearDown();
    }
    std::shared_ptr<UIViewController> root;
};

TEST_F(VideoListPicture, SevenCameras) {
    root = make<UIViewController>();
    show(root);
    root->view()->setBackgroundColor(UIColor::whiteColor());
    VideoChannelObjMap map;
    for (uint8_t id = 1; id <= 7; ++id) {
        auto c = std::make_shared<VideoChannelObj>();
        c->bID = id;
        c->bState = id == 2 ? 2 : id == 3 ? 1 : 0;
        c->strName = "Camera " + std::to_string(id);
        map[id] = c;
    }
    auto list = VideoListViewController::alertControllerWithTitle("Bob");
    list->setUserId(20);
    list->setCurrentVideoMap(map);
    list->initTableView();
    list->addConfirmAction("confirm", nullptr);
    root->presentViewController(list, false);
    runUntilIdle();
    advance(1000);
    EXPECT_NEAR(193.6, list->currentVideoDeviceView()->frame().size.height, 1e-6);
    expectPicture("cameraListSeven", 0.01);
    list->confirmButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    advance(1000);
    EXPECT_EQ(nullptr, root->presentedViewController()) << "confirm closes the list";
}

}  // namespace
