// The share flows of the data area's screen, started as the meeting screen starts them, over the
// started container and its fake components: the share test with the single-sharer alert, the
// picture and photo pickers with their authorisations and the camera capture around them, the
// annotation tips, saving the shown whiteboard, the save prompt before a board closes, and the
// local screen-share block.
#include <gtest/gtest.h>

#include <filesystem>

#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"
#include "Classes/MeetingInside/DataArea/WBThumbView/WBThumbCollectionViewController.h"
#include "Classes/MeetingInside/DataArea/WhiteBoardMarkView/WhiteBoardMarkViewController.h"
#include "Classes/MeetingInside/MeetingInsideService/AVService.h"
#include "Classes/Utils/CustomUI/ZBImagePickerViewController.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/MeetingInside/DataArea/DataAreaFixture.h"

namespace {

using namespace zmplatform;
using areatest::DataAreaFixture;

class DataAreaFlowsTest : public DataAreaFixture {
public:
    void SetUp() override {
        DataAreaFixture::SetUp();
        if (HasFatalFailure()) return;
        auto av = AVService::sharedInstance();
        subs.add(av->stopVideoCaptureSessionRunning.signal().subscribe([this](const rx::Unit&) { capture.push_back("stop"); }));
        subs.add(av->startVideoCaptureSessionRunning.signal().subscribe([this](const rx::Unit&) { capture.push_back("start"); }));
    }
    void TearDown() override {
        subs.dispose();
        DataAreaFixture::TearDown();
        AVService::destory();
    }
    void Settle() {
        for (int i = 0; i < 4; ++i) advance(300);
        settle();
    }
    // A picture saved into the photo library's album (a folder) for the picker to list.
    void StorePicture(const std::string& album, const UIColor& color) {
        auto& lib = PHPhotoLibrary::sharedPhotoLibrary();
        const std::string folder = lib.folder() + "/" + album;
        std::filesystem::create_directories(folder);
        Bitmap b(40, 30, 0xff000000u | (static_cast<uint32_t>(color.red() * 255) << 16));
        const std::string png = EncodePng(b);
        std::FILE* f = std::fopen((folder + "/1.png").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    size_t AlbumPictures() const {
        auto album = DataAreaViewModel::fetchAssetCollection(DataAreaViewModel::albumTitle());
        return album ? album->assetFiles().size() : 0;
    }
    bool WaitForAlbum(size_t n) {
        return zmtest::WaitUntil(
            [&] {
                runUntilIdle();
                return AlbumPictures() == n;
            },
            std::chrono::milliseconds(10000));
    }
    UIViewController* Presented() const {
        UIViewController* vc = meeting.get();
        while (vc->presentedViewController()) vc = vc->presentedViewController();
        return vc == meeting.get() ? nullptr : vc;
    }

    rx::CompositeDisposable subs;
    std::vector<std::string> capture;
};

TEST_F(DataAreaFlowsTest, SingleSharerAlertBlocksCreatingABoard) {
    Grant({29, 30});
    room->addOrRemoveSharedUser(kOther, 2);
    MarkBoard();
    area->createWB();
    Settle();
    auto* alert = Alert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ(T("OnlyOnePersonCanShareTips"), alert->message());
    EXPECT_TRUE(Board("Open ").empty()) << "nothing opened";
    EXPECT_TRUE(requests.empty()) << "no sharing right asked";
    Press(T("iknow"));

    // Nobody else shares: the board opens through the sharing right.
    room->addOrRemoveSharedUser(kOther, 0);
    area->createWB();
    Settle();
    EXPECT_EQ(nullptr, Alert());
    EXPECT_EQ(1u, Board("Open ").size());
}

TEST_F(DataAreaFlowsTest, WithoutTheSharePermissionNothingIsAskedAndTheTipGoesOut) {
    std::vector<std::string> tips;
    subs.add(service->signalCheckSharePermissionTip.signal().subscribe([&](const std::string& t) { tips.push_back(t); }));
    area->sharePicture();
    area->sharePhoto();
    area->shareDocument();
    Settle();
    EXPECT_EQ(nullptr, Presented());
    EXPECT_EQ(3u, tips.size());
    EXPECT_TRUE(capture.empty());
}

TEST_F(DataAreaFlowsTest, PickedPictureOpensAsABoardAndTheCameraRestarts) {
    Grant({29, 30});
    StorePicture("Holiday", UIColor{1, 0, 0, 1});
    MarkBoard();
    area->sharePicture();
    Settle();
    auto* picker = dynamic_cast<ZBImagePickerViewController*>(Presented());
    ASSERT_NE(nullptr, picker);
    EXPECT_EQ(UIImagePickerControllerSourceType::PhotoLibrary, picker->sourceType());
    EXPECT_EQ(UIModalPresentationStyle::FullScreen, picker->modalPresentationStyle());
    EXPECT_TRUE(capture.empty()) << "the library picker leaves the camera alone";
    ASSERT_EQ(1u, picker->assetFiles().size());
    tap("imagePickerAsset0");
    Settle();
    EXPECT_EQ(nullptr, Presented());
    EXPECT_EQ(std::vector<std::string>{"start"}, capture) << "restarted after the picker";
    EXPECT_EQ(1u, Board("Open ").size()) << "the picture opens as a board";
}

// A second tap while the picker goes away (a double tap) opens the picture once.
TEST_F(DataAreaFlowsTest, ADoubleTapOnAPictureOpensOneBoard) {
    Grant({29, 30});
    StorePicture("Holiday", UIColor{1, 0, 0, 1});
    MarkBoard();
    area->sharePicture();
    Settle();
    ASSERT_NE(nullptr, dynamic_cast<ZBImagePickerViewController*>(Presented()));
    tap("imagePickerAsset0");
    tap("imagePickerAsset0");
    Settle();
    EXPECT_EQ(nullptr, Presented());
    EXPECT_EQ(std::vector<std::string>{"start"}, capture);
    EXPECT_EQ(1u, Board("Open ").size()) << "one pick, one board";
}

TEST_F(DataAreaFlowsTest, PickerResultsWithoutAPictureOrOfAnotherTypeAreIgnored) {
    Grant({29, 30});
    MarkBoard();
    area->sharePicture();
    Settle();
    ASSERT_NE(nullptr, area->imagePC());
    UIImagePickerMediaInfo movie{"public.movie", UIImage::imageWithColor(UIColor{1, 1, 1, 1}, {8, 8}), nullptr};
    area->imagePickerControllerDidFinishPickingMediaWithInfo(*area->imagePC(), movie);
    Settle();
    area->sharePicture();
    Settle();
    UIImagePickerMediaInfo empty{kUTTypeImage, nullptr, nullptr};
    area->imagePickerControllerDidFinishPickingMediaWithInfo(*area->imagePC(), empty);
    Settle();
    EXPECT_EQ(nullptr, Presented());
    EXPECT_TRUE(Board("Open ").empty());
    EXPECT_EQ((std::vector<std::string>{"start", "start"}), capture);
}

TEST_F(DataAreaFlowsTest, CameraPickerStopsTheCaptureAndCancelRestartsIt) {
    Grant({29, 30});
    area->sharePhoto();
    Settle();
    auto* picker = dynamic_cast<ZBImagePickerViewController*>(Presented());
    ASSERT_NE(nullptr, picker);
    EXPECT_EQ(UIImagePickerControllerSourceType::Camera, picker->sourceType());
    EXPECT_EQ(std::vector<std::string>{"stop"}, capture);
    tap("imagePickerCancel");
    Settle();
    EXPECT_EQ(nullptr, Presented());
    EXPECT_EQ((std::vector<std::string>{"stop", "start"}), capture);

    // Losing the presenter role closes an open picker.
    area->sharePhoto();
    Settle();
    ASSERT_NE(nullptr, Presented());
    vm->signalLoseSpeaker.sendNext({});
    Settle();
    EXPECT_EQ(nullptr, Presented());
}

TEST_F(DataAreaFlowsTest, RefusedAccessShowsTheAlertsWithAWayToTheSettings) {
    Grant({29, 30});
    struct Case {
        const char* name;
        std::function<void()> refuse;
        std::function<void()> start;
        const char* message;
    } cases[] = {
        {"camera denied", [] { setCaptureAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Denied); },
         [this] { area->sharePhoto(); }, "AppCannotAccessYourCamera"},
        {"camera restricted",
         [] { setCaptureAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Restricted); },
         [this] { area->sharePhoto(); }, "AppCannotAccessYourCamera"},
        {"library denied",
         [] { PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::Denied); },
         [this] { area->sharePicture(); }, "AppCannotAccessYourPhotos"},
        {"library restricted",
         [] { PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::Restricted); },
         [this] { area->sharePicture(); }, "AppCannotAccessYourPhotos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.refuse();
        c.start();
        Settle();
        auto* alert = Alert();
        ASSERT_NE(nullptr, alert);
        EXPECT_EQ(T(c.message), alert->message());
        ASSERT_EQ(2u, alert->actions().size());
        EXPECT_EQ(T("Cancel"), alert->actions()[0]->title());
        EXPECT_EQ(T("go to settings"), alert->actions()[1]->title());
        EXPECT_TRUE(Press(T("Cancel")));
        EXPECT_EQ(nullptr, area->imagePC() ? area->imagePC()->presentingViewController() : nullptr);
        setCaptureAuthorizationStatus(CaptureMediaType::Video, CaptureAuthorizationStatus::Authorized);
        PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::Authorized);
    }
    EXPECT_TRUE(capture.empty());
}

TEST_F(DataAreaFlowsTest, MarkTipsFollowTheFirstRuleThatApplies) {
    AddBoard(kBoard, kLocal);
    AddBoard(kBoard + 1, kOther);
    AddMedia(kOther);
    AddVote(300);
    area->userVNCState(2);
    runUntilIdle();
    struct Case {
        const char* name;
        std::vector<int64_t> grant;
        std::shared_ptr<DataBlockObj> active;
        const char* tip;  // nullptr: the annotation bar opens
    } cases[] = {
        {"no block, no permission", {}, nullptr, "MeetingInsideNotPermissionTip"},
        {"no block, mark permission", {29, 31}, nullptr, "MarkUnEnableHint"},
        {"own screen share, no permission", {}, Obj(kLocal, 2), "VNCMarkUnEnableHint"},
        {"other's board, no permission", {}, Obj(kBoard + 1, 1), "MeetingInsideNotPermissionTip"},
        {"media share", {29, 31}, Obj(kOther, 4), "MediaMarkUnEnableHint"},
        {"vote", {29, 31}, Obj(300, 5), "VoteMarkUnableHint"},
        {"own board without permission", {}, Obj(kBoard, 1), nullptr},
        {"other's board with permission", {29, 31}, Obj(kBoard + 1, 1), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grant(std::initializer_list<int64_t>());
        if (!c.grant.empty()) Grant({c.grant[0], c.grant[1]});
        room->layoutModel()->dataActiveBlockObj.set(c.active);
        Settle();
        ZMAppHUD::reset();
        area->markWB();
        Settle();
        if (c.tip) {
            EXPECT_EQ(T(c.tip), Tip());
            EXPECT_EQ(nullptr, Presented());
        } else {
            auto* bar = dynamic_cast<WhiteBoardMarkViewController*>(Presented());
            ASSERT_NE(nullptr, bar);
            EXPECT_EQ(area->findDataBlock(c.active->dataID), bar->contentView().get());
            bar->onDoneButtonTap();
            Settle();
        }
    }
}

TEST_F(DataAreaFlowsTest, SavingTheShownBoardWritesTheAlbumAndNothingForOtherBlocks) {
    Grant({29, 30, 33});
    AddBoard(kBoard);
    AddMedia(kOther);
    Show(kOther, 4);
    ZMAppHUD::reset();
    area->saveWBToPicture();
    Settle();
    EXPECT_EQ(0u, AlbumPictures()) << "a media share is not saved";
    EXPECT_EQ(std::string(), Tip());

    Show(kBoard, 1);
    area->saveWBToPicture();
    ASSERT_TRUE(WaitForAlbum(1));
    EXPECT_TRUE(zmtest::WaitUntil(
        [&] {
            runUntilIdle();
            return Tip() == T("SaveWhiteBoardSuccess");
        },
        std::chrono::milliseconds(10000)))
        << "the result shown as a tip: " << Tip();
    EXPECT_EQ((std::vector<std::string>{"share_menu_whiteboard_save", "share_menu_whiteboard_save"}), events);

    // Not asked yet: the library asks first; a refusal shows the photos alert and saves nothing.
    PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationAnswer(PHAuthorizationStatus::Denied);
    area->saveWBToPicture();
    ASSERT_TRUE(zmtest::WaitUntil(
        [&] {
            runUntilIdle();
            return Alert() != nullptr;
        },
        std::chrono::milliseconds(10000)));
    EXPECT_EQ(T("AppCannotAccessYourPhotos"), Alert()->message());
    EXPECT_EQ(1, PHPhotoLibrary::sharedPhotoLibrary().authorizationRequests());
    EXPECT_EQ(1u, AlbumPictures());
}

TEST_F(DataAreaFlowsTest, AnAuthorisationAnswerAfterTheControllerWentDoesNothing) {
    AddBoard(kBoard);
    Show(kBoard, 1);
    PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    area->saveWBToPicture();
    area->view()->removeFromSuperview();
    area->removeFromParentViewController();
    area.reset();
    vm.reset();
    ASSERT_TRUE(zmtest::WaitUntil([] { return PHPhotoLibrary::sharedPhotoLibrary().authorizationRequests() == 1; },
                                  std::chrono::milliseconds(10000)));
    for (int i = 0; i < 20; ++i) advance(50);
    EXPECT_EQ(0u, AlbumPictures());
    EXPECT_EQ(nullptr, Alert());
}

TEST_F(DataAreaFlowsTest, OkInTheClosePromptSavesTheActiveBoardAndClosesTheNamedOne) {
    Grant({29, 30, 33});
    AddBoard(kBoard);
    AddBoard(kBoard + 1);
    Show(kBoard, 1);
    std::vector<uint32_t> closed;
    subs.add(service->signalCloseWB.signal().subscribe([&](const uint32_t& id) { closed.push_back(id); }));
    vm->signalSaveWhiteBoard.sendNext({kBoard + 1, false});
    Settle();
    auto* alert = Alert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ(T("WhetherSaveWB"), alert->message());
    ASSERT_EQ(2u, alert->actions().size());
    EXPECT_EQ(UIAlertActionStyle::Cancel, alert->actions()[0]->style());
    ASSERT_TRUE(Press(T("Ok")));
    ASSERT_TRUE(WaitForAlbum(1)) << "the active board saved";
    Settle();
    EXPECT_EQ(std::vector<uint32_t>{kBoard + 1}, closed) << "the named board closed";

    // Cancel closes without saving.
    vm->signalSaveWhiteBoard.sendNext({kBoard, false});
    Settle();
    ASSERT_TRUE(Press(T("Cancel")));
    Settle();
    EXPECT_EQ((std::vector<uint32_t>{kBoard + 1, kBoard}), closed);
    EXPECT_EQ(1u, AlbumPictures());
}

// The first save asks for the library first; the board named in the prompt closes meanwhile (a
// quick server removes it before the answer comes): the answer still saves the board's page.
TEST_F(DataAreaFlowsTest, OkInTheClosePromptSavesTheBoardEvenWhenItIsGoneBeforeTheLibraryAnswers) {
    Grant({29, 30, 33});
    AddBoard(kBoard);
    Show(kBoard, 1);
    PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    subs.add(service->signalCloseWB.signal().subscribe([this](const uint32_t& id) {
        vm->signalRemoveDataBlock.sendNext(Obj(id, 1));
    }));
    vm->signalSaveWhiteBoard.sendNext({kBoard, false});
    Settle();
    ASSERT_NE(nullptr, Alert());
    ASSERT_TRUE(Press(T("Ok")));
    ASSERT_TRUE(WaitForAlbum(1)) << "the board's page saved though the board closed";
    EXPECT_EQ(1, PHPhotoLibrary::sharedPhotoLibrary().authorizationRequests());
    EXPECT_EQ(0u, area->dataBlockViewArray().size());
}

TEST_F(DataAreaFlowsTest, LocalScreenShareBlockComesOnceAndStopsOnlyWhileSharing) {
    int removals = 0;
    subs.add(vm->signalRemoveDataBlock.signal().subscribe([&](const std::shared_ptr<DataBlockObj>&) { ++removals; }));
    area->stopLocalShareScreen();
    runUntilIdle();
    EXPECT_EQ(0, removals) << "nothing shared, nothing removed";

    area->userVNCState(2);
    area->userVNCState(2);
    runUntilIdle();
    ASSERT_EQ(1u, area->dataBlockViewArray().size());
    EXPECT_EQ(kLocal, area->dataBlockViewArray()[0]->dwUserID);
    EXPECT_TRUE(area->vncVC()->isLocalShareScreen());

    room->layoutModel()->fullAreaObj.get()->idSet = {1, 2};
    area->stopLocalShareScreen();
    runUntilIdle();
    EXPECT_EQ(1, removals);
    EXPECT_TRUE(area->dataBlockViewArray().empty());
    EXPECT_FALSE(area->vncVC()->isLocalShareScreen());
    EXPECT_TRUE(room->layoutModel()->fullAreaObj.get()->idSet.empty());

    // Receiving switched off while sharing ends the share.
    area->userVNCState(2);
    runUntilIdle();
    ZMNetworking::shareInstance()->networkSettingReceive.set(false);
    runUntilIdle();
    EXPECT_FALSE(area->vncVC()->isLocalShareScreen());
    EXPECT_TRUE(area->dataBlockViewArray().empty());

    // The room service's removal of the local share.
    ZMNetworking::shareInstance()->networkSettingReceive.set(true);
    area->userVNCState(2);
    runUntilIdle();
    room->removeLocalShareScreenSignal.sendNext({});
    runUntilIdle();
    EXPECT_TRUE(area->dataBlockViewArray().empty());
}

TEST_F(DataAreaFlowsTest, OnATabletThePickerIsAPopoverOverTheDataArea) {
    PlatformInfo::shared().setIdiom(DeviceIdiom::Pad);
    Grant({29, 30});
    area->sharePicture();
    Settle();
    auto* picker = area->imagePC().get();
    ASSERT_NE(nullptr, picker);
    EXPECT_EQ(UIModalPresentationStyle::Popover, picker->modalPresentationStyle());
    auto* popover = picker->popoverPresentationController();
    ASSERT_NE(nullptr, popover);
    EXPECT_EQ(area->view(), popover->sourceView());
    EXPECT_EQ(area->view()->bounds(), popover->sourceRect());
    PlatformInfo::shared().setIdiom(DeviceIdiom::Phone);
}

}  // namespace
