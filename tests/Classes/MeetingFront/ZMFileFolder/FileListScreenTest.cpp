// The recorded-file lists and the share page against the sim (25 recordings of each kind in
// pages of 10, the "fileShare" page): paging through the footer with its "nomore" end, the
// empty state, the header row to the shared files, the row sheet, watching in the browser,
// and the share flow from the page's init data to the share request and back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/MeetingFront/ZMFileFolder/ZMFileFolderCell.h"
#include "Classes/MeetingFront/ZMFileFolder/ZMFileFolderListController.h"
#include "Classes/MeetingFront/ZMFileFolder/ZMFileShareWebController.h"
#include "Classes/Utils/GlobalMethods/ZMCommonString.h"
#include "Classes/records/WebRecords.h"
#include "Classes/records/ZMAppGlobalVariables.h"
#include "platform/refresh/Refresh.h"
#include "platform/uikit/Storyboard.h"
#include "platform/uikit/UIApplication.h"
#include "tests/Classes/MeetingFront/ZMFileFolder/RecordFilesOnTheSim.h"

using namespace zmplatform;

namespace {

std::string Text(const std::string& key) { return ZMCommonString::getCommonStringByKey(key); }

class FileLists : public zmtest::RecordFilesOnTheSim {
protected:
    void SetUp() override {
        zmtest::RecordFilesOnTheSim::SetUp();
        if (HasFatalFailure()) return;
        ZMFileFolderListController::registerClasses();
        UIApplication::sharedApplication().setSystemURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        ZMAppGlobalVariables::shareInstance().setLoginUserId(42);
        goldenFolder = ZM_FILEFOLDER_GOLDEN_DIR;
    }
    void TearDown() override {
        UIApplication::sharedApplication().setSystemURLOpener(nullptr);
        screen.reset();
        zmtest::RecordFilesOnTheSim::TearDown();
    }
    // The own-files list as its scene makes it, shown and loaded.
    void Open() {
        auto board = UIStoryboard::storyboardWithName(ZMFileFolderListController::kStoryboardName);
        ASSERT_TRUE(board);
        screen = std::dynamic_pointer_cast<ZMFileFolderListController>(
            board->instantiateViewControllerWithIdentifier(ZMFileFolderListController::kIdentifier));
        ASSERT_TRUE(screen);
        nav->pushViewController(screen, false);
        runUntilIdle();
        ASSERT_TRUE(settle([&] { return !screen->viewModel()->loadFileListCommand()->isExecuting(); }));
        runUntilIdle();
    }
    static long Rows(ZMRecordFileListScreen& s) { return s.listTable()->numberOfRowsInSection(0); }
    static std::shared_ptr<RefreshAutoFooter> Footer(ZMRecordFileListScreen& s) { return RefreshAutoFooter::of(*s.listTable()); }
    bool PullUp(ZMRecordFileListScreen& s) {
        Footer(s)->beginRefreshing();
        return settle([&] { return !s.viewModel()->loadFileListCommand()->isExecuting() && !Footer(s)->isRefreshing(); });
    }
    std::vector<std::string> SheetTitles(ZMRecordFileListScreen& s) {
        std::vector<std::string> titles;
        if (s.lastSheet())
            for (const auto& a : s.lastSheet()->actions()) titles.push_back(a->title());
        return titles;
    }
    // Lets the animations of a push or a presentation run out on the test clock.
    void Animate() {
        for (int i = 0; i < 10; ++i) {
            advance(100);
            runUntilIdle();
        }
    }
    void Press(ZMRecordFileListScreen& s, const std::string& key) {
        ASSERT_TRUE(s.lastSheet());
        Animate();
        for (const auto& a : s.lastSheet()->actions())
            if (a->title() == Text(key)) {
                ASSERT_TRUE(s.lastSheet()->pressAction(a.get()));
                Animate();
                return;
            }
        FAIL() << "no action " << key;
    }
    // The share page of row 0, shown and ready.
    std::shared_ptr<ZMFileShareWebController> OpenSharePage() {
        screen->didSelectRowAtIndexPath(*screen->listTable(), NSIndexPath{0, 0});
        runUntilIdle();
        Press(*screen, "sheetFileShare");
        EXPECT_TRUE(settle([&] { return dynamic_cast<ZMFileShareWebController*>(nav->topViewController()) != nullptr; }));
        auto page = std::dynamic_pointer_cast<ZMFileShareWebController>(nav->topViewController()->ref());
        if (!page) return nullptr;
        EXPECT_TRUE(loaded(*page));
        EXPECT_TRUE(settle([&] { return page->webView()->title() == "Share a file (ready)"; }));
        return page;
    }

    // An alert of that title shown anywhere.
    bool TipShown(const std::string& title) {
        for (UIViewController* root : {ParentViewController::alertWindowVC(), window->rootViewController().get()})
            for (UIViewController* vc = root; vc; vc = vc->presentedViewController())
                if (auto* alert = dynamic_cast<UIAlertController*>(vc); alert && alert->alertTitle() == title) return true;
        return false;
    }

    std::vector<std::string> opened;
    std::shared_ptr<ZMFileFolderListController> screen;
};

TEST_F(FileLists, PagingReachesTheTotalThenSaysNoMoreAndIdlesAfterThreeSeconds) {
    Open();
    ASSERT_EQ(Rows(*screen), 10);
    EXPECT_FALSE(Footer(*screen)->isHidden());
    auto cell = std::dynamic_pointer_cast<ZMFileFolderCell>(
        screen->cellForRowAtIndexPath(*screen->listTable(), NSIndexPath{0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->fileName()->text(), "Recording 1");
    EXPECT_EQ(cell->fileTime()->text(), "2026-01-05 09:00:00");
    ASSERT_TRUE(PullUp(*screen));
    ASSERT_TRUE(PullUp(*screen));
    EXPECT_EQ(Rows(*screen), 25);
    EXPECT_EQ(Footer(*screen)->state(), RefreshState::Idle);
    screen->listTable()->setContentOffset({0, screen->listTable()->minimumContentOffset().y}, false);
    runUntilIdle();
    expectPicture("own-files", 0.02);
    // The third pull finds the list full.
    ASSERT_TRUE(PullUp(*screen));
    EXPECT_EQ(Rows(*screen), 25);
    EXPECT_EQ(Footer(*screen)->state(), RefreshState::NoMoreData);
    EXPECT_EQ(Footer(*screen)->stateLabel()->text(), Text("nomore"));
    advance(2900);
    runUntilIdle();
    EXPECT_EQ(Footer(*screen)->state(), RefreshState::NoMoreData);
    advance(200);
    runUntilIdle();
    EXPECT_EQ(Footer(*screen)->state(), RefreshState::Idle);
    EXPECT_EQ(Footer(*screen)->stateLabel()->text(), "");
    // The pull-down shows the first page only.
    RefreshHeader::of(*screen->listTable())->beginRefreshing();
    ASSERT_TRUE(settle([&] { return !RefreshHeader::of(*screen->listTable())->isRefreshing(); }));
    EXPECT_EQ(Rows(*screen), 10);
}

// A pull-down while the next page is on its way starts nothing and leaves the paging alone:
// the page that comes is merged as the next page, nothing is lost or listed twice.
TEST_F(FileLists, APullWhileALoadRunsKeepsTheListWhole) {
    Open();
    ASSERT_EQ(sim.command("web-delay INTERFACE_RECORD_TASK_LIST 500"), "ok");
    Footer(*screen)->beginRefreshing();
    ASSERT_TRUE(screen->viewModel()->loadFileListCommand()->isExecuting());
    RefreshHeader::of(*screen->listTable())->beginRefreshing();
    runUntilIdle();
    EXPECT_FALSE(RefreshHeader::of(*screen->listTable())->isRefreshing());
    ASSERT_TRUE(settle([&] { return !screen->viewModel()->loadFileListCommand()->isExecuting(); }));
    runUntilIdle();
    ASSERT_EQ(Rows(*screen), 20);
    for (int64_t i = 0; i < 20; ++i) EXPECT_EQ(screen->viewModel()->dataSource()[i]->rescId, 1001 + i);
    ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_TASK_LIST"), "ok");
}

// The list popped while its next page is still on the way, and again while its "nomore" title
// waits to be reset: the late answer and the timer find nothing to touch, and nothing is kept.
TEST_F(FileLists, PoppingTheListWithALoadOrATimerPendingLeavesNothingBehind) {
    Open();
    ASSERT_EQ(sim.command("web-hold INTERFACE_RECORD_TASK_LIST"), "ok");
    Footer(*screen)->beginRefreshing();
    ASSERT_TRUE(screen->viewModel()->loadFileListCommand()->isExecuting());
    std::weak_ptr<ZMFileFolderListController> weakScreen = screen;
    std::weak_ptr<ZMRecordFileViewModel> weakModel = screen->viewModel();
    nav->popViewController(false);
    screen.reset();
    Animate();
    // Gone before the answer comes: the pending load holds neither.
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(weakModel.expired());
    ASSERT_EQ(sim.command("web-release"), "ok");
    ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_TASK_LIST"), "ok");
    EXPECT_TRUE(settle([&] { return sim.command("received web").find("INTERFACE_RECORD_TASK_LIST") != std::string::npos; }));
    runUntilIdle();

    Open();
    ASSERT_TRUE(PullUp(*screen));
    ASSERT_TRUE(PullUp(*screen));
    ASSERT_TRUE(PullUp(*screen));
    ASSERT_EQ(Footer(*screen)->state(), RefreshState::NoMoreData);
    std::weak_ptr<RefreshAutoFooter> footer = Footer(*screen);
    weakScreen = screen;
    nav->popViewController(false);
    screen.reset();
    Animate();
    // Gone before the timer runs: the timer holds neither.
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(footer.expired());
    advance(ZMRecordFileListScreen::kNoMoreResetMs);
    runUntilIdle();
}

TEST_F(FileLists, AnEmptyListShowsTheEmptyViewAndHidesTheFooter) {
    ASSERT_EQ(sim.command("web-answer INTERFACE_RECORD_TASK_LIST "
                          "{\"resCode\":1,\"result\":{\"page\":1,\"pageSize\":10,\"rowCount\":0,\"rescList\":[]}}"),
              "ok");
    Open();
    EXPECT_EQ(Rows(*screen), 0);
    EXPECT_TRUE(Footer(*screen)->isHidden());
    UIView* empty = screen->listTable()->tableFooterView().get();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->accessibilityIdentifier(), "noDataView");
    auto* label = dynamic_cast<UILabel*>(empty->viewWithAccessibilityIdentifier("noDataLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), Text("recordFileEmpty"));
    // The own list's empty view leaves the header row's 50 points.
    EXPECT_DOUBLE_EQ(empty->frame().size.height, screen->view()->bounds().size.height - 50);
    expectPicture("empty-list", 0.02);
    ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_TASK_LIST"), "ok");
}

TEST_F(FileLists, TheHeaderRowOpensTheSharedFilesWhichOfferNoShare) {
    Open();
    tap("shareFileFolderRow");
    Animate();
    ASSERT_TRUE(settle([&] { return dynamic_cast<ZMShareFileListController*>(nav->topViewController()) != nullptr; }));
    auto* shared = dynamic_cast<ZMShareFileListController*>(nav->topViewController());
    EXPECT_EQ(shared->title(), Text("shareFileFolder"));
    ASSERT_TRUE(settle([&] { return shared->viewModel() && !shared->viewModel()->loadFileListCommand()->isExecuting() &&
                                    shared->listTable()->numberOfRowsInSection(0) == 10; }));
    EXPECT_EQ(shared->viewModel()->dataSource().front()->rescId, 2001);
    shared->didSelectRowAtIndexPath(*shared->listTable(), NSIndexPath{0, 0});
    runUntilIdle();
    EXPECT_EQ(SheetTitles(*shared), (std::vector<std::string>{Text("sheetFileWatch"), Text("Cancel")}));
    screen->didSelectRowAtIndexPath(*screen->listTable(), NSIndexPath{0, 0});
    EXPECT_EQ(SheetTitles(*screen),
              (std::vector<std::string>{Text("sheetFileWatch"), Text("sheetFileShare"), Text("Cancel")}));
}

TEST_F(FileLists, WatchingOpensThePathWithTheTokenAndTheId) {
    Open();
    screen->didSelectRowAtIndexPath(*screen->listTable(), NSIndexPath{0, 1});
    runUntilIdle();
    Press(*screen, "sheetFileWatch");
    const std::string token = MeetingManagerAdaptor::instance().getAccountAuthentication();
    ASSERT_FALSE(token.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://127.0.0.1:" + std::to_string(sim.port("web")) + "/rec/1002.mp4?zbToken=" + token + "-1002");

    // Paths that are no web address open nothing.
    for (const char* path : {"", "file:///etc/passwd", "javascript:alert(1)", "rec/1.mp4", "http://a b/c"}) {
        SCOPED_TRACE(path);
        tagRecordFileInfoObj record;
        record.rescId = 3;
        record.rescPath = path;
        EXPECT_EQ(ZMRecordFileListScreen::watchAddress(record, "t"), "");
    }
}

TEST_F(FileLists, TheSharePageGetsTheFileAndItsReceiversGoToTheServer) {
    Open();
    auto page = OpenSharePage();
    ASSERT_TRUE(page);
    Value answer = eval(*page, "lastMessage()");
    EXPECT_EQ(answer["identity"].asText(), "initPage");
    EXPECT_EQ(answer["type"].asInt(), 0);
    const Value& data = answer["data"];
    EXPECT_EQ(data["token"].asText(), MeetingManagerAdaptor::instance().getAccountAuthentication());
    EXPECT_EQ(data["type"].asText(), "serverRecordFile");
    EXPECT_EQ(data["manual"].asInt(), 1);
    EXPECT_EQ(data["returnViewer"].asInt(), 1);
    ASSERT_EQ(data["resource"].size(), 1u);
    EXPECT_EQ(data["resource"][size_t{0}]["fileName"].asText(), "Recording 1");
    EXPECT_EQ(data["resource"][size_t{0}]["rescId"].asInt(), 1001);
    EXPECT_EQ(data["viewer"].type(), Value::Type::Array);
    EXPECT_EQ(data["viewer"].size(), 0u);

    // What changes nothing: another result, another type, no data, receivers that are no list.
    for (const char* script : {"shareFinished({result: 1, type: 'serverRecordFile', viewer: [7]})",
                               "shareFinished({result: 0, type: 'other', viewer: [7]})",
                               "post('shareFinished', null)",
                               "shareFinished({result: 0, type: 'serverRecordFile', viewer: 7})"}) {
        SCOPED_TRACE(script);
        eval(*page, script);
        settle([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(nav->topViewController(), page.get());
        EXPECT_TRUE(Bodies("INTERFACE_RECORD_SHARE\"").empty());
    }

    const int listLoads = Count("INTERFACE_RECORD_TASK_LIST");
    eval(*page, "shareFinished({result: 0, type: 'serverRecordFile', viewer: [7, 9]})");
    ASSERT_TRUE(settle([&] { return nav->topViewController() == screen.get(); }));
    std::vector<Value> shares;
    for (const Value& b : Bodies("INTERFACE_RECORD_SHARE"))
        if (b.find("toUserIds")) shares.push_back(b);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares[0]["fromUserId"].asInt(), 42);
    EXPECT_EQ(shares[0]["rescIds"], Value(Value::Array{Value(1001)}));
    EXPECT_EQ(shares[0]["toUserIds"], Value(Value::Array{Value(7), Value(9)}));
    // The success tip shows over the list.
    EXPECT_TRUE(settle([&] { return TipShown(Text("FileShareSuccess")); }));
    // Back on the list: page 1 again, nothing twice.
    ASSERT_TRUE(settle([&] { return Count("INTERFACE_RECORD_TASK_LIST") > listLoads &&
                                    !screen->viewModel()->loadFileListCommand()->isExecuting(); }));
    EXPECT_EQ(Rows(*screen), 10);
    EXPECT_EQ(screen->viewModel()->dataSource()[9]->rescId, 1010);
}

// A report posted twice (a double tap on the page) shares once.
TEST_F(FileLists, AShareReportedTwiceIsSentOnce) {
    Open();
    auto page = OpenSharePage();
    ASSERT_TRUE(page);
    eval(*page, "shareFinished({result: 0, type: 'serverRecordFile', viewer: [7]}); "
                "shareFinished({result: 0, type: 'serverRecordFile', viewer: [7]})");
    ASSERT_TRUE(settle([&] { return nav->topViewController() == screen.get(); }));
    EXPECT_TRUE(settle([&] { return TipShown(Text("FileShareSuccess")); }));
    // Time for a second request to arrive, had one gone out.
    settle([] { return false; }, std::chrono::milliseconds(300));
    size_t shares = 0;
    for (const Value& b : Bodies("INTERFACE_RECORD_SHARE"))
        if (b.find("toUserIds")) ++shares;
    EXPECT_EQ(shares, 1u);
}

// A share the server refuses, or that fails on the way, says so as the page closes.
TEST_F(FileLists, AFailedShareSaysWhy) {
    struct Case {
        const char* line;
        std::string tip;
    };
    const Case cases[] = {
        {R"(web-answer INTERFACE_RECORD_SHARE {"resCode": 5, "resMessage": "No right to share this file"})",
         "No right to share this file"},
        {"web-fail INTERFACE_RECORD_SHARE 500", Text("NetworkFailedMsg")},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(sim.command(c.line), "ok");
        auto page = OpenSharePage();
        ASSERT_TRUE(page);
        eval(*page, "shareFinished({result: 0, type: 'serverRecordFile', viewer: [7]})");
        ASSERT_TRUE(settle([&] { return nav->topViewController() == screen.get(); }));
        EXPECT_TRUE(settle([&] { return TipShown(c.tip); }));
        EXPECT_FALSE(TipShown(Text("FileShareSuccess")));
        ASSERT_EQ(sim.command("web-reset INTERFACE_RECORD_SHARE"), "ok");
        // The tip goes by itself.
        for (int i = 0; i < 40 && TipShown(c.tip); ++i) Animate();
        ASSERT_FALSE(TipShown(c.tip));
    }
}

}  // namespace
