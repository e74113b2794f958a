// The data area's view model over the started container and its fake whiteboard component: the
// block list and the active block in the room's layout model, the whiteboard life cycle (boards
// opened through the sharing right, the component's init, activation and close events sent on
// the service's subjects from another thread as the component sends them, the one-time save
// question, pictures saved into the album folder), and the shares, presenter changes, entering
// and leaving sharers and votes sent on the hub's subjects.
#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"
#include "Classes/Utils/Category/ZMError.h"
#include "Classes/records/AppShell.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/notifications/UserNotifications.h"
#include "platform/photos/Photos.h"
#include "platform/smartpen/PenSimulator.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;
using Lines = std::vector<std::string>;
using BlockRef = std::shared_ptr<DataBlockObj>;

std::string Str(const BlockRef& b) {
    return b ? std::to_string(b->dataType) + ":" + std::to_string(b->dataID) + "@" + std::to_string(b->pos) : "nil";
}

class DataAreaViewModelTest : public BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        model = room->layoutModel();
        vm = ZMViewModel::create<DataAreaViewModel>();
        vm->setEventPoster([this](const std::string& e) { events.push_back(e); });
        subs.add(vm->signalRemoveDataBlock.signal().subscribe([this](const BlockRef& b) { log.push_back("remove " + Str(b)); }));
        subs.add(vm->signalActiveDataBlock.signal().subscribe([this](const BlockRef& b) { actives.push_back(Str(b)); }));
        subs.add(vm->signalModifyVNCAudio.signal().subscribe([this](const std::shared_ptr<insideOnVNCAudioState>& a) {
            log.push_back("audio " + std::to_string(a->dwStateUserID) + " " + std::to_string(a->bAudioShareID));
        }));
        subs.add(vm->signalAddVNCBlock.signal().subscribe([this](const std::shared_ptr<insideOnVNCState>& e) {
            log.push_back("vnc " + std::to_string(e->dwStateUserID) + " active " + Str(model->dataActiveBlockObj.get()));
        }));
        subs.add(vm->signalAddMediaShareBlock.signal().subscribe([this](const auto& e) {
            log.push_back("media " + std::to_string(e->dwStateUserID));
        }));
        subs.add(vm->signalStopLocalVNC.signal().subscribe([this](const auto&) { log.push_back("stop local"); }));
        subs.add(vm->signalLoseSpeaker.signal().subscribe([this](const auto&) { log.push_back("lose speaker"); }));
        subs.add(vm->signalAddWBBlock.signal().subscribe([this](const auto& t) {
            log.push_back("wb " + std::to_string(std::get<0>(t)));
        }));
        subs.add(vm->signalSetProgress.signal().subscribe([this](const auto& t) {
            log.push_back("progress " + std::to_string(std::get<0>(t)) + " " + std::to_string(std::get<1>(t)));
        }));
        subs.add(vm->signalSaveWhiteBoard.signal().subscribe([this](const DataAreaViewModel::SaveRequest& r) {
            log.push_back("ask " + std::to_string(r.dataID) + " " + std::to_string(r.isCloseAll));
        }));
        subs.add(vm->signalCloseAllDataBlock.signal().subscribe([this](const auto&) { log.push_back("close all"); }));
        subs.add(vm->errors().signal().subscribe([this](const Error& e) {
            errors.push_back(std::to_string(ZMError::messageType(e)) + " " + e.localizedDescription());
        }));
        UNUserNotificationCenter::currentNotificationCenter().reset();
        PHPhotoLibrary::sharedPhotoLibrary().reset();
    }
    void TearDown() override {
        subs.dispose();
        vm.reset();
        if (UIApplication::sharedApplication().applicationState() == UIApplicationState::Background)
            UIApplication::sharedApplication().enterForeground();
        UNUserNotificationCenter::currentNotificationCenter().reset();
        PHPhotoLibrary::sharedPhotoLibrary().reset();
        ZMAppGlobalVariables::shareInstance().setFirstMainViewLayout(UINT64_MAX);
        BoardFixture::TearDown();
    }
    // The block list as "type:id@pos".
    Lines List() const {
        Lines out;
        for (const auto& b : model->dataBlockList.get()) out.push_back(Str(b));
        return out;
    }
    void Blocks(std::initializer_list<std::pair<int32_t, uint64_t>> blocks) {
        for (const auto& [type, id] : blocks) vm->creatDataBlock(id, type);
    }
    // The local user presents (or not), in the participant list and in the core.
    void Presenter(bool on) {
        auto info = UsersService::shareInstance().localUser()->userInfo();
        info->bDataState = on ? 2 : 0;
        SetCoreDataState(kLocal, on ? 2 : 0);
    }
    void SetCoreDataState(uint32_t id, uint8_t state) {
        RoomUserInfo u;
        ASSERT_TRUE(c.GetUserManager().GetUser(id, u));
        u.bDataState = state;
        c.GetUserManager().ModifyUser(id, u);
    }
    // Sends on a subject from another thread, as the whiteboard component does, then lets the
    // main queue run.
    void FromComponent(const std::function<void()>& send) {
        std::thread t(send);
        t.join();
        runUntilIdle();
    }
    static std::shared_ptr<WBData> Doc(uint32_t owner, int32_t type = 1, const std::string& path = "") {
        auto d = Record(1, CGSize{100, 100}, owner);
        d->m_document->m_doc_type = type;
        d->m_document->m_file_path = path;
        return d;
    }
    void Init(uint32_t board, uint32_t owner, int32_t type = 1) {
        FromComponent([&] { service->signalInitWB.sendNext({board, Doc(owner, type)}); });
    }
    std::string T(const std::string& key) { return getCommonStringByKey(key); }
    std::shared_ptr<DataBlockView> View(uint64_t owner, uint32_t board) {
        auto v = DataBlockView::initWithContentView(MakeBoard(board, Record(1, CGSize{100, 100}, owner)), 1);
        v->userID = owner;
        return v;
    }

    std::shared_ptr<LocalLayoutModel> model;
    std::shared_ptr<DataAreaViewModel> vm;
    rx::CompositeDisposable subs;
    Lines log, actives, errors, events;
};

// ---- blocks and the active block ----

TEST_F(DataAreaViewModelTest, BlocksAreOnePerIdAndTypeAndRemovalMatchesTypeOnlyForShares) {
    auto a = vm->creatDataBlock(1001, 2);
    EXPECT_EQ(a, vm->creatDataBlock(1001, 2)) << "the same id and type: the listed block";
    vm->creatDataBlock(1001, 4);
    EXPECT_EQ((Lines{"2:1001@0", "4:1001@1"}), List());
    EXPECT_EQ(nullptr, vm->creatDataBlock(77, 3)) << "no block of an unknown type";
    EXPECT_EQ(nullptr, vm->creatDataBlock(77, 6));
    EXPECT_EQ(2u, List().size());

    struct Case {
        const char* name;
        uint64_t id;
        int64_t type;
        Lines left;
    } cases[] = {
        {"a media share takes only the media share", 1001, 4, {"1:7@0", "2:1001@1"}},
        {"type 1 matches the id alone: the screen share", 1001, 1, {"1:7@0", "4:1001@1"}},
        {"an unlisted block is still announced", 55, 2, {"1:7@0", "2:1001@1", "4:1001@2"}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        model->dataBlockList.set({});
        Blocks({{1, 7}, {2, 1001}, {4, 1001}});
        log.clear();
        vm->removeDataBlock(cs.id, cs.type);
        EXPECT_EQ(cs.left, List());
        EXPECT_EQ(Lines{"remove " + std::to_string(cs.type) + ":" + std::to_string(cs.id) + "@0"}, log);
    }
    // A vote whose id is a board's: the board's block.
    model->dataBlockList.set({});
    Blocks({{1, 300}});
    EXPECT_EQ(1, vm->createVoteDataBlockWithVoteID(300)->dataType);
    EXPECT_EQ(5, vm->createVoteDataBlockWithVoteID(301)->dataType);
}

TEST_F(DataAreaViewModelTest, RemovingTheActiveBlockActivatesTheLastAndThePresenterTellsTheComponent) {
    struct Case {
        const char* name;
        bool presenter;
        Lines setActive;
    } cases[] = {
        {"presenter: the shared screen's user id all the same", true, {"SetActive 1001 1"}},
        {"not presenter", false, {}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Presenter(cs.presenter);
        model->dataBlockList.set({});
        Blocks({{1, 7}, {1, 8}, {2, 1001}});
        model->dataActiveBlockObj.set(model->dataBlockList.get()[1]);
        model->activeDataType.set(1);
        MarkBoard();
        vm->removeDataBlock(8, 1);
        EXPECT_EQ("2:1001@1", Str(model->dataActiveBlockObj.get()));
        EXPECT_EQ(2, model->activeDataType.get());
        EXPECT_EQ(cs.setActive, Board("SetActive"));
    }
    // Removing a block that is not the active one leaves the active block.
    vm->removeDataBlock(7, 1);
    EXPECT_EQ("2:1001@0", Str(model->dataActiveBlockObj.get()));
    // The last block: nothing is active any more.
    model->wbActiveBlockObj.set(model->dataBlockList.get()[0]);
    vm->removeDataBlock(1001, 2);
    EXPECT_EQ(nullptr, model->dataActiveBlockObj.get());
    EXPECT_EQ(nullptr, model->wbActiveBlockObj.get());
    EXPECT_EQ(0, model->activeDataType.get());
}

// With the layout right, adding and removing blocks sends the room no layout of its own: only a
// new active block does, and then the layout names a listed block.
TEST_F(DataAreaViewModelTest, BlockListChangesAloneSendTheRoomNoLayout) {
    RolePermissionManager::shared().setIsCanAutoLayout(true);
    const auto w = room->roomWndModel();
    // Whether a layout went out since the last call.
    auto sent = [&] {
        const bool out = w->tabArea != nullptr;
        w->tabArea.reset();
        return out;
    };
    Blocks({{1, 7}});
    model->dataActiveBlockObj.set(model->dataBlockList.get()[0]);
    ASSERT_TRUE(sent());
    struct Case {
        const char* name;
        std::function<void()> change;
        bool broadcast;
    } cases[] = {
        {"a new block", [&] { vm->creatDataBlock(1001, 2); }, false},
        {"a listed block again", [&] { vm->creatDataBlock(1001, 2); }, false},
        {"an unlisted block removed", [&] { vm->removeDataBlock(55, 2); }, false},
        {"a block that is not the active one removed", [&] { vm->removeDataBlock(1001, 2); }, false},
        {"a vote", [&] { vm->createVoteDataBlockWithVoteID(300); }, false},
        {"the active block removed: the new active one", [&] { vm->removeDataBlock(7, 1); }, true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        w->tabArea.reset();
        cs.change();
        const auto tab = w->tabArea;
        EXPECT_EQ(cs.broadcast, sent());
        // What went out names a listed block.
        if (tab) {
            EXPECT_LT(static_cast<size_t>(tab->userData), tab->dataBlockList.size());
        }
    }
    EXPECT_EQ((Lines{"5:300@0"}), List());
    // Closing every whiteboard while the vote stays active.
    Blocks({{1, 8}});
    vm->OnCloseAllWB();
    EXPECT_FALSE(sent());
    EXPECT_EQ((Lines{"5:300@0"}), List());
}

TEST_F(DataAreaViewModelTest, NineWhiteboardsAtMostOtherBlocksDoNotCount) {
    for (uint64_t i = 1; i <= 8; ++i) vm->creatDataBlock(i, 1);
    Blocks({{2, 1001}, {4, 1001}, {5, 300}});
    EXPECT_TRUE(vm->checkWhiteBoardCount());
    EXPECT_TRUE(errors.empty());
    vm->creatDataBlock(9, 1);
    EXPECT_FALSE(vm->checkWhiteBoardCount());
    EXPECT_EQ(Lines{"2 " + T("wbnotmorethanfive")}, errors);
}

TEST_F(DataAreaViewModelTest, TheActiveBlockIsFollowedAndANewBoardLetsTheCannotMarkTipShowAgain) {
    Blocks({{1, 3}, {1, 5}});
    const auto three = model->dataBlockList.get()[0], five = model->dataBlockList.get()[1];
    model->dataActiveBlockObj.set(three);
    service->isFirstCanNotMark = false;
    model->dataActiveBlockObj.set(five);
    EXPECT_TRUE(service->isFirstCanNotMark) << "board 3 to board 5";
    EXPECT_EQ(five, service->oldActiveBlockObj);
    model->dataActiveBlockObj.set(three);
    service->isFirstCanNotMark = false;
    model->dataActiveBlockObj.set(nullptr);
    EXPECT_FALSE(service->isFirstCanNotMark) << "board 3 to nil";
    EXPECT_EQ((Lines{"1:3@0", "1:5@1", "1:3@0", "nil"}), actives);
    // Appearing shows the active block again and lets the canvases mark.
    model->dataActiveBlockObj.set(five);
    vm->willAppearSignal().sendNext({});
    EXPECT_TRUE(service->isCanMark);
    EXPECT_EQ("1:5@1", actives.back());
    vm->willDisappearSignal().sendNext({});
    EXPECT_FALSE(service->isCanMark);
}

// ---- whiteboards ----

TEST_F(DataAreaViewModelTest, NewBoardsAreNumberedAndOpenThroughTheSharingRight) {
    Grant({29, 30});
    MarkBoard();
    vm->createWhiteBoardCommand->execute({});
    runUntilIdle();
    const std::string first = T("WhiteBoardName") + " 1";
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("1 6 1001 0", requests[0]) << "the sharing right first";
    const Lines opened = Board("Open ");
    ASSERT_EQ(1u, opened.size());
    EXPECT_NE(std::string::npos, opened[0].find(first)) << opened[0];
    EXPECT_EQ(2, model->mainViewLayout.get());

    // Refused by the limit: the number is used up and the data layout still comes.
    for (uint64_t i = 1; i <= 9; ++i) vm->creatDataBlock(i, 1);
    model->mainViewLayout.set(0);
    MarkBoard();
    vm->createWhiteBoardCommand->execute({});
    runUntilIdle();
    EXPECT_TRUE(Board("Open ").empty());
    EXPECT_EQ(2, model->mainViewLayout.get());
    EXPECT_EQ(T("WhiteBoardName") + " 3", vm->wbNewName());

    // Without the right to share, nothing opens; the refused right opens nothing either.
    model->dataBlockList.set({});
    for (bool permitted : {false, true}) {
        SCOPED_TRACE(permitted);
        Grant(permitted ? std::initializer_list<int64_t>{29, 30} : std::initializer_list<int64_t>{29});
        grantRights = false;
        MarkBoard();
        vm->openFileCommand->execute({"Plan", CGSize{0, 0}, 0});
        runUntilIdle();
        EXPECT_TRUE(Board("Open ").empty());
    }
}

TEST_F(DataAreaViewModelTest, AnInitialisedBoardIsShownByTheRulesOfPresenterAndLayout) {
    struct Case {
        const char* name;
        bool presenter, canAutoLayout;
        int64_t layout;
        bool activeBefore, ownView;
        uint32_t owner;
        std::string active;
        int64_t layoutAfter;
        Lines setActive;
    } cases[] = {
        {"presenter's own board", true, false, 0, true, false, kLocal, "1:12@1", 0, {"SetActive 12 1"}},
        {"presenter, another's board, data layout, nothing shown", true, false, 2, false, false, kOther, "1:12@0", 2, {}},
        {"presenter, another's board, nothing shown, an own view", true, false, 2, false, true, kOther, "nil", 2, {}},
        {"presenter, another's board, video layout", true, false, 0, false, false, kOther, "nil", 0, {}},
        {"listener, nothing shown", false, true, 0, false, false, kOther, "1:12@0", 2, {"SetActive 12 1"}},
        {"listener, nothing shown, no layout right", false, false, 0, false, false, kOther, "1:12@0", 2, {}},
        {"listener, a later board of another", false, true, 0, true, false, kOther, "1:4@0", 0, {"SetActive 4 1"}},
        {"listener, own board", false, false, 0, true, false, kLocal, "1:12@1", 2, {}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        model->dataBlockList.set({});
        model->dataActiveBlockObj.set(nullptr);
        if (cs.activeBefore) model->dataActiveBlockObj.set(vm->creatDataBlock(4, 1));
        service->dataBlockViewArray.set(cs.ownView ? DataAreaService::ViewList{View(kLocal, 99)} : DataAreaService::ViewList{});
        model->mainViewLayout.set(cs.layout);
        Presenter(cs.presenter);
        RolePermissionManager::shared().setIsCanAutoLayout(cs.canAutoLayout);
        runUntilIdle();
        MarkBoard();
        log.clear();
        Init(12, cs.owner);
        EXPECT_EQ(cs.active, Str(model->dataActiveBlockObj.get()));
        EXPECT_EQ(cs.layoutAfter, model->mainViewLayout.get());
        EXPECT_EQ(cs.setActive, Board("SetActive"));
        EXPECT_EQ(Lines{"wb 12"}, log);
        // The access mode is pushed (after the component's own, when the core made it anew).
        ASSERT_FALSE(Board("SetAccessMode").empty());
        EXPECT_EQ(cs.canAutoLayout ? "SetAccessMode 24" : "SetAccessMode 0", Board("SetAccessMode").back());
    }
    // A document of another type: the message, no block.
    model->dataBlockList.set({});
    log.clear();
    Init(13, kOther, 2);
    EXPECT_TRUE(List().empty());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Lines{"0 " + T("meetingDataArea_UnSupportWhiteBoard_PPT")}, errors);
    // A document still to load shows its progress from 0; a null record is ignored.
    log.clear();
    FromComponent([&] { service->signalInitWB.sendNext({14, Doc(kOther, 1, "/docs/a.pdf")}); });
    FromComponent([&] { service->signalInitWB.sendNext({15, nullptr}); });
    EXPECT_EQ((Lines{"wb 14", "progress 14 0"}), log);
}

TEST_F(DataAreaViewModelTest, ActivationAndCloseAllFollowTheTypeShown) {
    Blocks({{1, 7}, {2, 1001}, {1, 8}});
    model->activeDataType.set(2);
    model->dataActiveBlockObj.set(model->dataBlockList.get()[1]);
    FromComponent([&] { service->signalActiveWB.sendNext(8); });
    EXPECT_EQ("1:8@2", Str(model->wbActiveBlockObj.get()));
    EXPECT_EQ("2:1001@1", Str(model->dataActiveBlockObj.get())) << "a shared screen stays shown";
    model->activeDataType.set(1);
    FromComponent([&] { service->signalActiveWB.sendNext(7); });
    EXPECT_EQ("1:7@0", Str(model->dataActiveBlockObj.get()));

    // The component closed every board: the screen share stays, at pos 0, shown.
    log.clear();
    FromComponent([&] { service->signalCloseAllWB.sendNext({}); });
    EXPECT_EQ((Lines{"remove 1:7@0", "remove 1:8@2"}), log);
    EXPECT_EQ(Lines{"2:1001@0"}, List());
    EXPECT_EQ("2:1001@0", Str(model->dataActiveBlockObj.get()));
}

TEST_F(DataAreaViewModelTest, ClosingAllOnThisDeviceEmptiesTheAreaAndSetsTheLayoutByProduct) {
    struct Case {
        const char* name;
        int64_t product;
        uint64_t firstLayout;
        int64_t layoutAfter;
    } cases[] = {
        {"product 0: video layout", 0, UINT64_MAX, 0},
        {"product 1, first layout 0: data layout", 1, 0, 2},
        {"product 1, first layout -1: unchanged", 1, UINT64_MAX, 1},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Blocks({{1, 7}, {2, 1001}});
        model->dataActiveBlockObj.set(model->dataBlockList.get()[0]);
        model->mainViewLayout.set(1);
        room->setProductType(cs.product);
        ZMAppGlobalVariables::shareInstance().setFirstMainViewLayout(cs.firstLayout);
        MarkBoard();
        log.clear();
        vm->closeWhiteBoardWithDataID(7, true);
        EXPECT_EQ(cs.layoutAfter, model->mainViewLayout.get());
        EXPECT_TRUE(List().empty());
        EXPECT_EQ(nullptr, model->dataActiveBlockObj.get());
        EXPECT_EQ(Lines{"close all"}, log);
        EXPECT_EQ(Lines{"Clear"}, Board("Clear"));
    }
}

class DataAreaPenTest : public DataAreaViewModelTest {
public:
    void TearDown() override {
        PeripheralService::sharedInstance()->destory();
        pen::PenSimulator::shared().reset();
        DataAreaViewModelTest::TearDown();
    }
    void ConnectPen() {
        auto pens = PeripheralService::sharedInstance();
        pen::PenSimulator::shared().addPen("Save pen");
        pens->searchDeviceCommand()->execute({});
        runUntilIdle();
        pens->connectDevice(0);
        ASSERT_TRUE(zmtest::WaitUntil([&] {
            advance(10);
            return pens->state() == PeripheralService::kConnected;
        }, std::chrono::milliseconds(20000)));
    }
};

TEST_F(DataAreaPenTest, TheSaveQuestionComesOnceAndOnlyToAPresenterWithAPen) {
    Presenter(true);
    Blocks({{1, 7}, {1, 8}, {1, 9}});
    // No pen: the board closed in the component goes at once.
    FromComponent([&] { service->signalSaveWhiteBoard.sendNext(7); });
    EXPECT_EQ((Lines{"remove 1:7@0"}), log);
    EXPECT_EQ((Lines{"1:8@0", "1:9@1"}), List());

    ConnectPen();
    log.clear();
    FromComponent([&] { service->signalSaveWhiteBoard.sendNext(8); });
    EXPECT_EQ(Lines{"ask 8 0"}, log) << "asked, the board stays until answered";
    EXPECT_EQ(2u, List().size());
    log.clear();
    FromComponent([&] { service->signalSaveWhiteBoard.sendNext(9); });
    EXPECT_EQ((Lines{"remove 1:9@0"}), log) << "the next close goes straight through";
}

TEST_F(DataAreaViewModelTest, TransfersShowProgressAndTipsOnce) {
    FromComponent([&] {
        service->signalWillRecvFile.sendNext({3, "f"});
        service->signalRecvFileProgress.sendNext({3, "f", 40});
        service->signalRecvFileProgress.sendNext({3, "f", 101});
        service->signalRecvFileProgress.sendNext({3, "f", -2});
        service->signalRecvFileProgress.sendNext({3, "f", -1});
        auto pic = std::make_shared<WBPictureGraphics>();
        pic->m_file_name = "page.PNG";
        service->signalRecvSubFileComplete.sendNext({3, "f", 0, pic});
        service->signalRecvFileComplete.sendNext({3, "f", "PNG"});
        service->signalRecvFileComplete.sendNext({4, "g", "png"});
        service->signalRecvFileComplete.sendNext({5, "h", "tiff"});
        service->signalSendFileProgress.sendNext({3, "f", 50});
        service->signalSendFileProgress.sendNext({3, "f", -1});
        service->signalMessage.sendNext({3, 1, ""});
        service->signalMessage.sendNext({3, 1, "Board is full"});
    });
    EXPECT_EQ((Lines{"progress 3 0", "progress 3 40", "progress 3 -1", "progress 3 100", "progress 3 100",
                     "progress 4 100", "progress 5 100"}),
              log);
    EXPECT_EQ((Lines{"2 " + T("AnErrorInDownloadingDocument"), "2 " + T("picturewrongfromat"),
                     "2 " + T("picturewrongfromat"), "2 " + T("AnErrorInUploadingDocument"), "0 Board is full"}),
              errors)
        << "capitals are a wrong format, once per board";
    for (const char* ok : {"jpg", "jpeg", "bmp", "png", "ico", "gif"}) EXPECT_FALSE(DataAreaViewModel::isWrongFormat(ok));
    for (const char* bad : {"JPG", "", "tif", ".png"}) EXPECT_TRUE(DataAreaViewModel::isWrongFormat(bad));
}

TEST_F(DataAreaViewModelTest, ASavedBoardIsInTheEditionsAlbumAndARefusedLibraryFails) {
    std::vector<std::string> results;
    std::mutex m;
    subs.add(vm->signalSaveWhiteBoardResult.signal().subscribe([&](const std::string& r) {
        std::lock_guard<std::mutex> lock(m);
        results.push_back(r);
    }));
    auto count = [&] {
        std::lock_guard<std::mutex> lock(m);
        return results.size();
    };
    vm->saveWBToPicture(nullptr);
    vm->saveWBToPicture(UIImage::imageWithColor(UIColor{1, 0, 0, 1}, {30, 20}));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return count() == 1; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(T("SaveWhiteBoardSuccess"), results[0]);
    auto album = DataAreaViewModel::fetchAssetCollection(DataAreaViewModel::albumTitle());
    ASSERT_NE(nullptr, album);
    const auto files = album->assetFiles();
    ASSERT_EQ(1u, files.size());
    auto back = UIImage::imageWithContentsOfFile(album->folder() + "/" + files[0]);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(30, back->pixelWidth());

    PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationStatus(PHAuthorizationStatus::NotDetermined);
    PHPhotoLibrary::sharedPhotoLibrary().setAuthorizationAnswer(PHAuthorizationStatus::Denied);
    vm->saveWBToPicture(UIImage::imageWithColor(UIColor{0, 0, 1, 1}, {4, 4}));
    ASSERT_TRUE(zmtest::WaitUntil([&] { return count() == 2; }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(T("SaveWhiteBoardFailed"), results[1]);
    EXPECT_EQ(1u, album->assetFiles().size());
}

// ---- shares, presenter changes, participants, votes ----

TEST_F(DataAreaViewModelTest, ScreenSharesAddAndRemoveTheirBlocks) {
    auto& hub = meetingInsideManager::instance();
    auto vnc = [&](int64_t user, uint8_t state) {
        auto e = std::make_shared<insideOnVNCState>();
        e->dwStateUserID = user;
        e->bVNCState = state;
        hub.signalUserVNCState.sendNext(e);
    };
    struct Case {
        const char* name;
        bool roomPresenter;
        int64_t layoutAfter;
    } cases[] = {{"no presenter: the data layout", false, 2}, {"a presenter: the layout stays", true, 0}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        SetCoreDataState(kOther, cs.roomPresenter ? 2 : 0);
        model->dataBlockList.set({});
        Blocks({{1, 7}});
        model->dataActiveBlockObj.set(model->dataBlockList.get()[0]);
        model->mainViewLayout.set(0);
        log.clear();
        events.clear();
        vnc(kOther, 2);
        EXPECT_EQ((Lines{"1:7@0", "2:2002@1"}), List());
        EXPECT_EQ("2:2002@1", Str(model->dataActiveBlockObj.get()));
        EXPECT_EQ(cs.layoutAfter, model->mainViewLayout.get());
        EXPECT_EQ(Lines{"Receive_sharing_screen"}, events);
    }
    // The remote share ends: its audio stops, then the block goes.
    log.clear();
    vnc(kOther, 0);
    EXPECT_EQ((Lines{"audio 2002 0", "remove 2:2002@0"}), log);
    // The local share ends: no audio change.
    vm->creatDataBlock(kLocal, 2);
    log.clear();
    vnc(kLocal, 0);
    EXPECT_EQ((Lines{"stop local", "remove 2:1001@0"}), log);
    EXPECT_EQ(Lines{"1:7@0"}, List());
    // Audio states: only 0 and 253 pass.
    log.clear();
    for (uint8_t id : {1, 0, 253, 7}) {
        auto a = std::make_shared<insideOnVNCAudioState>();
        a->dwStateUserID = kOther;
        a->bAudioShareID = id;
        hub.signalUserVNCAudioState.sendNext(a);
    }
    hub.signalUserVNCAudioState.sendNext(nullptr);
    hub.signalUserVNCState.sendNext(nullptr);
    EXPECT_EQ((Lines{"audio 2002 0", "audio 2002 253"}), log);
}

TEST_F(DataAreaViewModelTest, MediaSharesStandBesideScreenSharesAndAnEndedOneClosesWithZeros) {
    auto& hub = meetingInsideManager::instance();
    auto media = [&](int64_t user, uint8_t audio, uint8_t video, uint8_t state) {
        auto e = std::make_shared<insideOnMediaShareState>();
        e->dwStateUserID = user;
        e->bAudioShareID = audio;
        e->bVideoShareID = video;
        e->bMediaShareState = state;
        hub.signalMediaShare.sendNext(e);
    };
    vm->creatDataBlock(kLocal, 2);
    media(kLocal, 1, 2, 2);
    EXPECT_EQ((Lines{"2:1001@0", "4:1001@1"}), List());
    EXPECT_EQ("4:1001@1", Str(model->dataActiveBlockObj.get()));
    EXPECT_EQ(kLocal, vm->lastMediaShareInfo->dwStateUserID);
    log.clear();
    media(kLocal, 0, 0, 0);
    EXPECT_EQ((Lines{"remove 4:1001@0"}), log);
    EXPECT_EQ(0, vm->lastMediaShareInfo->dwStateUserID);
    EXPECT_EQ(2, vm->lastMediaShareInfo->bMediaShareState) << "the state itself is kept";
    // The user closes the ended share's block: the close goes with user 0; nothing is removed.
    log.clear();
    hub.signalMediaShare.sendNext(nullptr);
    EXPECT_EQ((Lines{"remove 4:0@0"}), log);
    EXPECT_EQ(Lines{"2:1001@0"}, List());
}

TEST_F(DataAreaViewModelTest, ThePresenterRoleLostOrGained) {
    auto& hub = meetingInsideManager::instance();
    auto state = [&](int64_t user, uint8_t s) {
        auto e = std::make_shared<insideOnUserDataState>();
        e->dwStateUserID = user;
        e->bDataState = s;
        hub.signalUserDataState.sendNext(e);
    };
    state(kLocal, 0);
    state(kOther, 0);
    hub.signalUserDataState.sendNext(nullptr);
    EXPECT_EQ(Lines{"lose speaker"}, log);
    Blocks({{5, 300}, {1, 7}});
    model->dataActiveBlockObj.set(model->dataBlockList.get()[0]);
    MarkBoard();
    state(kLocal, 2);
    EXPECT_TRUE(Board("SetActive").empty()) << "a vote shown: nothing for the component";
    model->dataActiveBlockObj.set(model->dataBlockList.get()[1]);
    state(kLocal, 2);
    EXPECT_EQ(Lines{"SetActive 7 1"}, Board("SetActive"));
}

TEST_F(DataAreaViewModelTest, AnEnteringSharerIsReplayedHalfASecondLaterInOrder) {
    auto& hub = meetingInsideManager::instance();
    Blocks({{1, 7}});
    model->dataActiveBlockObj.set(model->dataBlockList.get()[0]);
    model->activeDataType.set(2);
    auto u = std::make_shared<RoomUserInfoObj>();
    u->dwUserID = kOther;
    u->bVNCState = 2;
    u->bVNCAudioID = 253;
    u->bDataSharer = 2;
    hub.signalUserEnter.sendNext(u);
    advance(DataAreaViewModel::kUserEnterDelayMs - 1);
    EXPECT_TRUE(log.empty());
    advance(1);
    EXPECT_EQ((Lines{"audio 2002 253", "vnc 2002 active 1:7@0"}), log);
    EXPECT_EQ("2:2002@1", Str(model->dataActiveBlockObj.get()));
    EXPECT_EQ(std::vector<uint32_t>{kOther}, room->meetingRoomSharedUsers());
    hub.signalUserEnter.sendNext(nullptr);
    advance(DataAreaViewModel::kUserEnterDelayMs);
}

TEST_F(DataAreaViewModelTest, ALeavingDoubleSharerLosesBothBlocksAudioFirst) {
    auto& hub = meetingInsideManager::instance();
    auto local = UsersService::shareInstance().localUser();
    auto other = std::make_shared<RoomUserInfoObj>();
    other->dwUserID = kOther;
    other->bVNCState = 2;
    other->bMediaShareState = 2;
    UsersService::shareInstance().setUserList({local, BaseUser::baseUserWithUserInfo(other)});
    Blocks({{2, kOther}, {4, kOther}, {1, 7}});
    hub.signalUserLeave.sendNext(uint64_t{4242});
    hub.signalUserLeave.sendNext(std::nullopt);
    EXPECT_TRUE(log.empty()) << "an unknown user does nothing";
    hub.signalUserLeave.sendNext(uint64_t{kOther});
    EXPECT_EQ((Lines{"audio 2002 0", "remove 2:2002@0", "remove 4:2002@0"}), log);
    EXPECT_EQ(Lines{"1:7@0"}, List());
}

TEST_F(DataAreaViewModelTest, AVoteInTheBackgroundNotifiesOnce) {
    auto& hub = meetingInsideManager::instance();
    auto local = UsersService::shareInstance().localUser();
    auto other = std::make_shared<RoomUserInfoObj>();
    other->dwUserID = kOther;
    other->strNickName = "Bob";
    UsersService::shareInstance().setUserList({local, BaseUser::baseUserWithUserInfo(other)});
    std::vector<uint64_t> stopped;
    subs.add(vm->signalStopVote.signal().subscribe([&](uint64_t id) { stopped.push_back(id); }));
    auto vote = [&](uint64_t id) {
        auto v = std::make_shared<CVoteInfoObj>();
        v->setVoteInfo(std::make_unique<CVoteInfo>());
        v->setVoteID(id);
        v->setDwSrcUserID(kOther);
        hub.signalStartVote.sendNext(v);
    };
    auto& center = UNUserNotificationCenter::currentNotificationCenter();
    vote(300);
    EXPECT_EQ("5:300@0", Str(model->dataActiveBlockObj.get()));
    EXPECT_TRUE(center.pendingNotificationRequests().empty()) << "in the foreground: none";
    UIApplication::sharedApplication().enterBackground();
    vote(301);
    hub.signalStartVote.sendNext(nullptr);
    ASSERT_EQ(1u, center.pendingNotificationRequests().size());
    EXPECT_EQ("Bob" + T("voteinit"), center.pendingNotificationRequests()[0].body);
    EXPECT_EQ("5:301@1", Str(model->dataActiveBlockObj.get()));
    hub.signalStopVote.sendNext(300);
    EXPECT_EQ(std::vector<uint64_t>{300}, stopped);
    hub.signalCloseVote.sendNext(300);
    EXPECT_EQ(Lines{"5:301@0"}, List());
}

TEST_F(DataAreaViewModelTest, ClosingTheLocalUsersSharesClosesExactlyThoseAndClearsTheGivenHost) {
    RolePermissionManager::shared().setIsGiveHost(true);
    service->dataBlockViewArray.set({View(kLocal, 21), View(kOther, 22), View(kLocal, 23)});
    MarkBoard();
    service->closeAllSelfShareSignal.sendNext({});
    runUntilIdle();
    EXPECT_EQ((Lines{"Close 21", "Close 23"}), Board("Close"));
    EXPECT_FALSE(RolePermissionManager::shared().isGiveHost());
    MarkBoard();
    service->closeAllShareSignal.sendNext({});
    runUntilIdle();
    EXPECT_EQ((Lines{"Close 21", "Close 22", "Close 23"}), Board("Close"));
}

}  // namespace
