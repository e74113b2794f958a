// The document browser on a navigation stack above a stand-in meeting screen, over the started
// container's room file list (filled in the core) and the room's file events as the hub delivers
// them: folder levels, file events, choosing a document under the share permission and the
// layout right, closing on a presenter change; and the title bar's hit test.
#include "Classes/MeetingInside/DataArea/Document/DocumentViewController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cwchar>

#include "Classes/Base/ZMAppHUD.h"
#include "Classes/MeetingInside/DataArea/DataAreaViewController.h"
#include "Classes/MeetingInside/DataArea/Document/WhiteBoardTitleView.h"
#include "Classes/records/AppShell.h"
#include "platform/router/URLRouter.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;
using Lines = std::vector<std::string>;

// The navigation stack the route "/popTo/MainViewModel" takes back to its first screen.
UINavigationController* g_nav = nullptr;

_GUID Guid(uint32_t n) { return _GUID{n, 0, 0, {0, 0, 0, 0, 0, 0, 0, uint8_t(n)}}; }
std::string Text(uint32_t n) {
    char t[64];
    std::snprintf(t, sizeof t, "%08x,0000,0000,00,00,00,00,00,00,00,%02x", n, n & 0xff);
    return t;
}

class BrowserTest : public BoardFixture {
public:
    // Entries: 1 and 2 roots (type 4); in 2: folder 10 "Reports" (with document 11 "q1.doc" and
    // folder 12 "Old" holding 13 "old.pdf") and document 20 "plan.ppt"; in 1: "elsewhere.doc".
    void SetUp() override {
        BoardFixture::SetUp();
        static const bool routed = URLRouter::globalRoutes().addRoute("/popTo/MainViewModel", [](const URLRouter::Parameters&) {
            if (!g_nav || g_nav->viewControllers().empty()) return false;
            g_nav->popToViewController(g_nav->viewControllers().front().get(), true);
            return true;
        });
        ASSERT_TRUE(routed);
        Add(1, 0, L"Root A", 4);
        Add(2, 0, L"Root B", 4);
        Add(10, 2, L"Reports", 0);
        Add(11, 10, L"q1.doc", 1);
        Add(12, 10, L"Old", 0);
        Add(13, 12, L"old.pdf", 3);
        Add(20, 2, L"plan.ppt", 2);
        Add(30, 1, L"elsewhere.doc", 1);
        meeting = make<UIViewController>();
        nav = make<UINavigationController>(meeting);
        nav->navigationBar()->setTranslucent(false);  // as the app's navigation controller has it
        g_nav = nav.get();
        show(nav);
        browser = make<DocumentViewController>();
        nav->pushViewController(browser, false);
        runUntilIdle();
    }
    void TearDown() override {
        g_nav = nullptr;
        browser.reset();
        nav.reset();
        meeting.reset();
        window->setRootViewController(nullptr);
        ZMAppHUD::reset();
        runUntilIdle();
        BoardFixture::TearDown();
    }
    void Add(uint32_t id, uint32_t parent, const wchar_t* name, uint16_t type) {
        WFILELISTITEM item;
        item.guidFile = Guid(id);
        item.guidParent = parent ? Guid(parent) : GUID_NULL;
        std::wcsncpy(item.strFileDisplayName, name, 1039);
        item.wFileType = type;
        c.AddRoomFile(item);
    }
    static std::shared_ptr<FileListItemObj> Entry(uint32_t id, uint32_t parent, const std::string& name, uint16_t type) {
        auto e = std::make_shared<FileListItemObj>();
        e->guidFile = Text(id);
        e->guidParent = Text(parent);
        e->strFileDisplayName = name;
        e->wFileType = type;
        return e;
    }
    void settle() {
        for (int i = 0; i < 5; ++i) advance(200);
    }
    // The names the shown level lists, in order.
    Lines Rows() {
        settle();
        UIViewController* top = nav->topViewController();
        UITableView* table = dynamic_cast<UITableView*>(top->view()->viewWithAccessibilityIdentifier("documentTableView"));
        if (!table) return {"<no table>"};
        Lines out;
        for (long r = 0; r < table->numberOfRowsInSection(0); ++r) {
            auto* cell = table->cellForRowAtIndexPath(NSIndexPath::forRow(r, 0));
            out.push_back(cell ? cell->textLabel()->text() : "<hidden>");
        }
        return out;
    }
    void Open(const std::string& name) {
        settle();
        tap(name);
        settle();
    }
    size_t Levels() const { return nav->viewControllers().size() - 1; }  // the browser and its folder levels
    std::string Tip() const {
        const auto hud = ZMAppHUD::hud();
        return hud && hud->isShowing() && hud->label() ? hud->label()->text() : "";
    }

    std::shared_ptr<UIViewController> meeting;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<DocumentViewController> browser;
};

TEST_F(BrowserTest, FoldersAreEnteredAndLeftOneLevelAtATime) {
    EXPECT_EQ(2u, browser->fileFolderArray.size()) << "both roots are on the path";
    EXPECT_EQ((Lines{"Reports", "plan.ppt"}), Rows()) << "the later root's children";
    auto* table = browser->tableView();
    EXPECT_EQ(UITableViewCellAccessoryType::DisclosureIndicator, table->cellForRowAtIndexPath({0, 0})->accessoryType());
    EXPECT_EQ(UITableViewCellAccessoryType::None, table->cellForRowAtIndexPath({0, 1})->accessoryType());

    Open("Reports");
    EXPECT_EQ(2u, Levels());
    EXPECT_EQ("Reports", nav->topViewController()->title());
    EXPECT_EQ((Lines{"q1.doc", "Old"}), Rows());
    Open("Old");
    EXPECT_EQ((Lines{"old.pdf"}), Rows());
    EXPECT_EQ(4u, browser->fileFolderArray.size());

    tap("documentBackButton");
    settle();
    EXPECT_EQ(2u, Levels());
    EXPECT_EQ(nav->topViewController(), browser->currentTableVC());
    EXPECT_EQ((Lines{"q1.doc", "Old"}), Rows());
    tap("documentBackButton");
    settle();
    EXPECT_EQ(browser.get(), browser->currentTableVC());
    EXPECT_EQ(2u, browser->fileFolderArray.size());

    // An empty folder: no rows and the tip.
    meetingInsideManager::instance().OnAddDir(Entry(40, 2, "Empty", 0));
    runUntilIdle();
    Open("Empty");
    EXPECT_EQ(Lines{}, Rows());
    EXPECT_EQ(getCommonStringByKey("noDocumentRecord"), Tip());

    // The browser's back button closes it.
    tap("documentBackButton");  // the folder level
    settle();
    tap("documentBackButton");  // the browser
    settle();
    EXPECT_EQ(meeting.get(), nav->topViewController());
}

TEST_F(BrowserTest, FileEventsChangeTheListInTheOrderSent) {
    auto& hub = meetingInsideManager::instance();
    Open("Reports");
    MarkBoard();
    struct Step {
        const char* name;
        std::function<void()> event;
        Lines rows;       // of the level shown afterwards
        size_t levels;
        std::string title;
    } steps[] = {
        {"a document added", [&] { hub.OnAddFile(Entry(14, 10, "q2.doc", 1)); }, {"q1.doc", "Old", "q2.doc"}, 2, "Reports"},
        {"a document renamed", [&] {
             auto r = std::make_shared<insideFileOnRenameRep>();
             r->guidFile = Text(11);
             r->wszFileDisaplayName = "q1-final.doc";
             r->wResult = 5;  // a failed rename still changes the entry
             hub.signalRename.sendNext(r);
         }, {"q1-final.doc", "Old", "q2.doc"}, 2, "Reports"},
        {"the shown folder renamed", [&] {
             auto r = std::make_shared<insideFileOnRenameRep>();
             r->guidFile = Text(10);
             r->wszFileDisaplayName = "Reports 2026";
             hub.signalRename.sendNext(r);
         }, {"q1-final.doc", "Old", "q2.doc"}, 2, "Reports 2026"},
        {"a document moved away (a failed reply too)", [&] {
             auto m = std::make_shared<insideFileOnMoveFileRep>();
             m->guidFile = Text(14);
             m->guidParent = Text(2);
             m->wResult = 3;
             hub.signalMoveFile.sendNext(m);
         }, {"q1-final.doc", "Old"}, 2, "Reports 2026"},
        {"a document deleted", [&] { hub.signalDelFile.sendNext(Text(11)); }, {"Old"}, 2, "Reports 2026"},
        {"events naming nothing held only reload", [&] {
             hub.signalDelFile.sendNext(Text(99));
             hub.signalDelDir.sendNext(Text(98));
             hub.signalDelFile.sendNext("not a guid");
         }, {"Old"}, 2, "Reports 2026"},
        {"another folder deleted", [&] { hub.signalDelDir.sendNext(Text(1)); }, {"Old"}, 2, "Reports 2026"},
        {"the shown folder deleted", [&] { hub.signalDelDir.sendNext(Text(10)); }, {"plan.ppt", "q2.doc"}, 1, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.event();
        runUntilIdle();
        EXPECT_EQ(s.rows, Rows());
        EXPECT_EQ(s.levels, Levels());
        if (!s.title.empty()) EXPECT_EQ(s.title, nav->topViewController()->title());
    }
    // The deleted folder took what was under it: nothing of it comes back elsewhere.
    for (const auto& item : browser->filelist) {
        EXPECT_NE(Text(12), item->guidFile) << "the folder inside the deleted one";
        EXPECT_NE(Text(13), item->guidFile) << "the document two levels down";
    }
    EXPECT_EQ(Lines{}, Board("SetParentGuid")) << "no folder was added";
}

TEST_F(BrowserTest, EventsSentFromAnotherThreadAreAppliedInOrder) {
    auto& hub = meetingInsideManager::instance();
    std::thread sender([&] {
        for (int i = 0; i < 20; ++i) hub.signalAddFile.sendNext(Entry(100 + i, 2, "doc" + std::to_string(i), 1));
        for (int i = 0; i < 20; i += 2) hub.signalDelFile.sendNext(Text(100 + i));
    });
    sender.join();
    runUntilIdle();
    Lines expected = {"Reports", "plan.ppt"};
    for (int i = 1; i < 20; i += 2) expected.push_back("doc" + std::to_string(i));
    EXPECT_EQ(expected, Rows());
}

TEST_F(BrowserTest, AnAddedFolderBecomesTheUploadFolder) {
    auto& hub = meetingInsideManager::instance();
    service->wbOperater();  // made, with its first upload folder
    MarkBoard();
    hub.signalAddFile.sendNext(Entry(50, 2, "Uploads", 0));
    hub.signalAddFile.sendNext(Entry(51, 2, "notes.doc", 1));
    auto bad = Entry(52, 2, "Broken", 0);
    bad->guidFile = "00000034,0000,0000";  // fewer than eleven fields
    hub.signalAddFile.sendNext(bad);
    runUntilIdle();
    EXPECT_EQ(Lines{"SetParentGuid 50 0 0 50"}, Board("SetParentGuid"))
        << "the folder, never opened, and not the document or the broken identifier";
    EXPECT_EQ((Lines{"Reports", "plan.ppt", "Uploads", "notes.doc", "Broken"}), Rows());
}

TEST_F(BrowserTest, EntriesWithoutAReachableParentAreNotShownAndACycleEnds) {
    auto& hub = meetingInsideManager::instance();
    // 60 and 61 hold each other; 62 is in a folder nobody has.
    hub.signalAddDir.sendNext(Entry(60, 61, "Loop A", 0));
    hub.signalAddDir.sendNext(Entry(61, 60, "Loop B", 0));
    hub.signalAddFile.sendNext(Entry(62, 77, "orphan.doc", 1));
    runUntilIdle();
    EXPECT_EQ((Lines{"Reports", "plan.ppt"}), Rows());
    hub.signalDelDir.sendNext(Text(60));
    runUntilIdle();
    size_t loops = 0;
    for (const auto& item : browser->filelist) loops += item->guidFile == Text(60) || item->guidFile == Text(61);
    EXPECT_EQ(0u, loops) << "the deletion walked the cycle once and ended";
}

TEST_F(BrowserTest, DeletingAFolderAboveTheShownOneClosesEveryLevelInsideIt) {
    Open("Reports");
    Open("Old");
    ASSERT_EQ(Lines{"old.pdf"}, Rows());
    meetingInsideManager::instance().signalDelDir.sendNext(Text(10));
    runUntilIdle();
    EXPECT_EQ(1u, Levels()) << "no level of a deleted folder is left on screen";
    EXPECT_EQ(Lines{"plan.ppt"}, Rows());
    EXPECT_EQ(2u, browser->fileFolderArray.size()) << "the path is back at the root entries";
}

// A folder chain of 100,000 levels from the room: deleting its top takes every level in one
// pass over the list (a walk that rescans the whole list per level would stall the main thread
// for minutes).
TEST_F(BrowserTest, DeletingTheTopOfAHugeFolderChainTakesItAllPromptly) {
    constexpr uint32_t kLevels = 100000, kFirst = 0x100000;
    for (uint32_t i = 0; i < kLevels; ++i)
        browser->executeAddDir(Entry(kFirst + i, i == 0 ? 2 : kFirst + i - 1, "level", 0));
    const size_t before = browser->filelist.size();
    const auto start = std::chrono::steady_clock::now();
    browser->executeDelDir(Text(kFirst));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(before - kLevels, browser->filelist.size());
    // About 2 s in a debug build on a loaded machine; the rescan takes minutes.
    EXPECT_LT(took, std::chrono::seconds(30)) << "the deletion rescanned the list per level";
    EXPECT_EQ((Lines{"Reports", "plan.ppt"}), Rows());
}

TEST_F(BrowserTest, ChoosingADocumentClosesEveryLevelAndOpensItWithTheRight) {
    Grant({29, 30});
    Open("Reports");
    Open("Old");
    MarkBoard();
    requests.clear();
    Open("old.pdf");
    EXPECT_EQ(meeting.get(), nav->topViewController()) << "every level closed at once";
    EXPECT_EQ(1u, browser->fileFolderArray.size());
    EXPECT_EQ(2, room->layoutModel()->mainViewLayout.get());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ("1 6 1001 0", requests.front());
    EXPECT_EQ(1u, Board("OpenItem").size());
}

TEST_F(BrowserTest, WithoutTheRightsNothingOpens) {
    struct Case {
        const char* name;
        std::initializer_list<int64_t> permissions;
        bool grant;
        size_t requestsMade;
    } cases[] = {
        {"no share permission", {}, true, 0},
        {"the rights refused", {29, 30}, false, 1},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Grant(cs.permissions);
        grantRights = cs.grant;
        requests.clear();
        MarkBoard();
        browser = make<DocumentViewController>();
        nav->pushViewController(browser, false);
        Open("plan.ppt");
        EXPECT_EQ(meeting.get(), nav->topViewController());
        EXPECT_EQ(cs.requestsMade, requests.size());
        EXPECT_EQ(Lines{}, Board("OpenItem"));
    }
}

TEST_F(BrowserTest, APresenterChangeClosesTheBrowserOnlyWhileTheLocalUserIsNotPresenter) {
    auto& hub = meetingInsideManager::instance();
    auto change = [&](int64_t user) {
        auto e = std::make_shared<insideOnUserDataState>();
        e->dwStateUserID = user;
        e->bDataState = 2;
        hub.signalUserDataState.sendNext(e);
        settle();
    };
    Open("Reports");
    auto presenter = std::make_shared<RoomUserInfoObj>();
    presenter->dwUserID = kLocal;
    presenter->bDataState = 2;
    UsersService::shareInstance().setLocalUser(BaseUser::baseUserWithUserInfo(presenter));
    change(kOther);
    EXPECT_EQ(2u, Levels()) << "the presenter keeps browsing";

    auto attendee = std::make_shared<RoomUserInfoObj>();
    attendee->dwUserID = kLocal;
    UsersService::shareInstance().setLocalUser(BaseUser::baseUserWithUserInfo(attendee));
    change(kOther);
    EXPECT_EQ(meeting.get(), nav->topViewController());
}

TEST_F(BrowserTest, TheDataAreasShareDocumentOpensTheBrowser) {
    auto area = make<DataAreaViewController>();
    nav->popToViewController(meeting.get(), false);
    nav->pushViewController(area, false);
    settle();
    area->shareDocument();
    settle();
    EXPECT_NE(nullptr, dynamic_cast<DocumentViewController*>(nav->topViewController()));
    EXPECT_EQ((Lines{"Reports", "plan.ppt"}), Rows());
}

class TitleBarTest : public zmplatform::UITestHarness {};

TEST_F(TitleBarTest, ATouchOutsideTheBarReachesAShownOverhangingSubview) {
    auto bar = std::make_shared<WhiteBoardTitleView>(CGRect{{0, 100}, {375, 44}});
    auto inside = std::make_shared<UIView>(CGRect{{10, 0}, {40, 44}});
    auto hanging = std::make_shared<UIView>(CGRect{{300, 20}, {60, 60}});   // 36 points below the bar
    auto hidden = std::make_shared<UIView>(CGRect{{100, 20}, {60, 60}});
    hidden->setHidden(true);
    bar->addSubview(inside);
    bar->addSubview(hanging);
    bar->addSubview(hidden);
    window->addSubview(bar);
    runUntilIdle();
    struct Case {
        const char* name;
        CGPoint point;  // in the bar
        UIView* hit;
    } cases[] = {
        {"inside the bar, on a subview", {20, 10}, inside.get()},
        {"inside the bar, on nothing", {200, 10}, bar.get()},
        {"below the bar, on the overhanging part", {320, 70}, hanging.get()},
        {"below the bar, on the hidden subview", {120, 70}, nullptr},
        {"below the bar, on nothing", {200, 70}, nullptr},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(cs.hit, bar->hitTest(cs.point, nullptr));
    }
    bar->setHidden(true);
    EXPECT_EQ(nullptr, bar->hitTest(CGPoint{320, 70}, nullptr)) << "a hidden bar passes nothing on";
    bar->removeFromSuperview();
}

}  // namespace
