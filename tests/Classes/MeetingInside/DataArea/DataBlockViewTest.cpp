// The data block views around board views and other content: closing a block asks for the
// operate right when the block has an owner and the local user may share, and closes only after
// the grant; whiteboards close in the component and go to the data area's close or save
// subjects with their cached files deleted or kept; names and name-and-page titles.
#include "Classes/MeetingInside/DataArea/DataAreaView/DataBlockView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;
using Lines = std::vector<std::string>;

constexpr CGSize kBlockPage{375, 667};

class DataBlockViewTest : public BoardFixture {
public:
    void SetUp() override {
        BoardFixture::SetUp();
        subs.add(service->signalCloseWB.signal().subscribe([this](uint32_t id) { closed.push_back(id); }));
        subs.add(service->signalSaveWhiteBoard.signal().subscribe([this](uint32_t id) { saved.push_back(id); }));
    }
    void TearDown() override {
        subs.dispose();
        BoardFixture::TearDown();
    }
    std::shared_ptr<DataBlockView> WhiteboardBlock(uint32_t owner) {
        auto block = DataBlockView::initWithContentView(MakeBoard(kBoard, Record(5, kBlockPage, owner, 2)), 1);
        block->userID = owner;
        block->rightsIndex = 3;
        return block;
    }
    // The board's entry in the whiteboard file cache.
    void CacheAFile() {
        Value::Array entries{Value(Value::Dict{{"dwWBID", Value(uint64_t{kBoard})},
                                               {"fileIndex", Value(int64_t{0})},
                                               {"fileGuid", Value("{0a0b0c0d-0001-0002-0304-05060708090a}")},
                                               {"fileName", Value("page1.png")}})};
        UserDefaults::standard().set(WBFileCache::kDefaultsKey,
                                     Value(Value::Dict{{std::to_string(kBoard), Value(entries)}}));
    }
    bool FilesCached() { return !service->fileCache().entries(kBoard).empty(); }

    rx::CompositeDisposable subs;
    std::vector<uint32_t> closed, saved;
};

TEST_F(DataBlockViewTest, ClosingAsksTheRightOnlyWhenTheBlockHasAnOwnerAndTheUserMayShare) {
    struct Case {
        const char* name;
        uint32_t owner;
        std::initializer_list<int64_t> permissions;
        bool giveHost, grant;
        Lines asked;
        bool boardClosed;
    } cases[] = {
        {"another owner's board, granted", kOther, {30}, false, true, {"0 6 2002 3"}, true},
        {"another owner's board, refused", kOther, {30}, false, false, {"0 6 2002 3"}, false},
        {"as the given host", kOther, {30}, true, true, {}, false},
        {"without the right to share", kOther, {}, false, true, {}, true},
        {"the given host without the right to share", kOther, {}, true, true, {}, true},
        {"a board without owner", 0, {30}, false, true, {}, true},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        MarkBoard();
        requests.clear();
        closed.clear();
        Grant(cs.permissions);
        RolePermissionManager::shared().setIsGiveHost(cs.giveHost);
        grantRights = cs.grant;
        answerRights = false;
        auto block = WhiteboardBlock(cs.owner);
        block->destory(true);
        runUntilIdle();
        EXPECT_EQ(cs.asked, requests);
        EXPECT_TRUE(Board("Close").empty() || cs.asked.empty()) << "nothing closes before the answer";
        if (!cs.asked.empty()) {
            auto answer = std::make_shared<OperateRightsDataObj>();
            answer->operate = 0;
            answer->rights = 6;
            answer->user = cs.owner;
            RolePermissionManager::shared().OnOperateRightsWithResult(cs.grant ? 0 : 1, answer);
            runUntilIdle();
        }
        EXPECT_EQ(cs.boardClosed ? Lines{"Close 5"} : Lines{}, Board("Close"));
        EXPECT_EQ(cs.boardClosed ? std::vector<uint32_t>{kBoard} : std::vector<uint32_t>{}, closed);
    }
}

TEST_F(DataBlockViewTest, AGrantedCloseReleasesTheLayoutRightWhenTheUserHasNoBlockLeft) {
    struct Case {
        const char* name;
        bool canAutoLayout;
        bool ownBlockLeft;
        Lines asked;
    } cases[] = {
        {"nothing left", true, false, {"0 6 2002 3", "0 1 1001 0"}},
        {"an own block left", true, true, {"0 6 2002 3"}},
        {"no layout right held", false, false, {"0 6 2002 3"}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        requests.clear();
        Grant({30});
        RolePermissionManager::shared().setIsCanAutoLayout(cs.canAutoLayout);
        auto own = make<DataBlockView>();
        own->userID = kLocal;
        service->dataBlockViewArray.set(cs.ownBlockLeft ? DataAreaService::ViewList{own} : DataAreaService::ViewList{});
        answerRights = true;
        grantRights = true;
        WhiteboardBlock(kOther)->destory(false);
        runUntilIdle();
        // The layout request is answered too: only the requests matter here.
        ASSERT_GE(requests.size(), 1u);
        EXPECT_EQ(cs.asked, Lines(requests.begin(), requests.begin() + std::min(requests.size(), cs.asked.size())));
        EXPECT_EQ(cs.asked.size(), requests.size());
    }
}

TEST_F(DataBlockViewTest, AClosedBoardGoesToCloseWithItsFilesOrToSaveWithThem) {
    for (bool destroy : {true, false}) {
        SCOPED_TRACE(destroy);
        MarkBoard();
        closed.clear();
        saved.clear();
        CacheAFile();
        ASSERT_TRUE(FilesCached());
        WhiteboardBlock(kLocal)->destory(destroy);
        settle();
        EXPECT_EQ(Lines{"Close 5"}, Board("Close")) << "closed in the component first";
        EXPECT_EQ(destroy ? std::vector<uint32_t>{kBoard} : std::vector<uint32_t>{}, closed);
        EXPECT_EQ(destroy ? std::vector<uint32_t>{} : std::vector<uint32_t>{kBoard}, saved);
        EXPECT_EQ(!destroy, FilesCached());
    }
    EXPECT_TRUE(requests.empty()) << "the local user's own board needs no right";
}

TEST_F(DataBlockViewTest, OtherBlocksCloseByTheirType) {
    Grant({30, 38});
    int localShareClosed = 0, mediaClosed = 0;
    subs.add(room->removeLocalShareScreenSignal.signal().subscribe([&](const auto&) { ++localShareClosed; }));
    subs.add(meetingInsideManager::instance().signalMediaShare.signal().subscribe([&](const auto& m) {
        mediaClosed += m == nullptr;
    }));
    struct Case {
        const char* name;
        int32_t type;
        uint64_t sharer;
        Lines asked;
        int local, media;
    } cases[] = {
        {"a vote: never a right", 5, kOther, {}, 0, 0},
        {"a screen share without a sharer", 2, 0, {}, 0, 0},
        {"the local user's screen share", 2, kLocal, {}, 1, 0},
        {"a media share", 4, kOther, {"0 5 2002 0"}, 1, 1},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        requests.clear();
        std::shared_ptr<DataBlockView> block = cs.type == 5
                                                   ? DataBlockView::initWithContentView(make<UIView>(), 77, "Lunch")
                                                   : DataBlockView::initWithContentView(make<UIView>(), cs.type);
        block->dwUserID = cs.sharer;
        // Votes and own shares have no owner to ask.
        block->userID = cs.type == 4 ? kOther : 0;
        block->destory(true);
        runUntilIdle();
        EXPECT_EQ(cs.asked, requests);
        EXPECT_EQ(cs.local, localShareClosed);
        EXPECT_EQ(cs.media, mediaClosed);
        EXPECT_TRUE(Board("Close").empty());
        EXPECT_EQ(cs.type == 5 ? 77u : cs.sharer, block->dataID());
    }
}

TEST_F(DataBlockViewTest, NamesTellTheBoardAndItsPage) {
    auto board = DataBlockView::initWithContentView(MakeBoard(kBoard, Record(5, kBlockPage, kLocal, 2)), 1);
    EXPECT_EQ("Plan(2/5)", board->nameAndPage());
    EXPECT_EQ("Plan", board->name());
    EXPECT_EQ(kBoard, board->dataID());
    auto vote = DataBlockView::initWithContentView(make<UIView>(), 77, "Lunch");
    EXPECT_EQ("", vote->nameAndPage());
    EXPECT_EQ("Lunch", vote->name());
    EXPECT_EQ("Screen sharing", DataBlockView::initWithContentView(make<UIView>(), 2)->name());
    EXPECT_EQ("Media sharing", DataBlockView::initWithContentView(make<UIView>(), 4)->name());
    EXPECT_EQ("", DataBlockView::initWithContentView(make<UIView>(), 9)->name());

    // The content is found by its tag and fills the block, wherever it was before.
    auto holder = make<UIView>(CGRect{0, 0, 50, 50});
    auto content = make<UIView>(CGRect{5, 5, 10, 10});
    holder->addSubview(content);
    auto block = DataBlockView::initWithContentView(content, 2);
    EXPECT_TRUE(holder->subviews().empty());
    EXPECT_EQ(content.get(), block->contentView());
    block->setFrame({0, 0, 300, 200});
    window->addSubview(block);
    block->layoutIfNeeded();
    EXPECT_EQ((CGRect{0, 0, 300, 200}), content->frame());
    block->removeFromSuperview();
}

}  // namespace
