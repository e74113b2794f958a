// The page canvas inside a page view as the board view hosts it (a paged scroll view whose
// scrolling is off), over the started container and its fake whiteboard component, which
// records what the canvas sends and gives sent objects their ids: object events kept in step
// with the page list and the layers, full redraws on the rendering queue, finger strokes, the
// eraser, abandoning, smart-pen points and their checks.
#include "Classes/MeetingInside/DataArea/WBUIView/WBPageInnerUIView.h"
#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "platform/smartpen/PenSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "Classes/MeetingInside/MeetingInsideService/PeripheralService.h"
#include "Classes/MeetingInside/MeetingInsideService/UsersService.h"
#include "Classes/MeetingInside/MeetingInsideService/meetingInsideManager.h"
#include "Classes/Utils/Log/ZMLog.h"
#include "Classes/Utils/Tools/FileUtil.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchSync.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/foundation/FileLocations.h"
#include "platform/quartz/Image.h"
#include "platform/quartz/LayerWork.h"
#include "platform/quartz/Renderer.h"
#include "platform/shell/UITestHarness.h"
#include "platform/uikit/ScrollView.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"
#include "tests/support/CountedAllocations.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VideoSignals.h"

namespace {

using namespace zmplatform;
using Lines = std::vector<std::string>;
using Ids = std::vector<uint32_t>;
namespace fs = std::filesystem;

constexpr uint32_t kBoard = 5;
constexpr int32_t kPageIndex = 1;  // page number 2 in events
constexpr uint32_t kLocalUserID = 1001;

std::shared_ptr<WBGraphicsObj> object(uint32_t id, int type, std::vector<std::string> points) {
    std::shared_ptr<WBPointGraphics> obj;
    switch (type) {
    case 3: obj = std::make_shared<WBPencilGraphics>(); break;
    case 5: obj = std::make_shared<WBRectGraphics>(); break;
    case 1: obj = std::make_shared<WBBeeLineGraphics>(); break;
    case 9: obj = std::make_shared<WBHandGraphics>(); break;
    default: obj = std::make_shared<WBPlaneGraphics>(); break;
    }
    obj->m_id = id;
    obj->m_obj_type = type;
    obj->m_point = std::move(points);
    obj->m_point_width = 4;
    obj->m_point_color = UIColor::redColor();
    return obj;
}
std::shared_ptr<WBGraphicsObj> stroke(uint32_t id, double y = 100) {
    return object(id, 3, {StringFromCGPoint({20, y}), StringFromCGPoint({200, y + 10})});
}

class WBPageInnerUIViewTest : public UITestHarness {
public:
    // Threads that live for the process once started (the logger's, the dispatch pool's) are
    // started before the first test counts its threads.
    static void SetUpTestSuite() {
        ZMLogInfo("page canvas tests");
        auto q = DispatchQueue::global();
        DispatchSemaphore done(0);
        for (int i = 0; i < 4; ++i) q.async([&] { done.signal(); });
        for (int i = 0; i < 4; ++i) done.wait();
    }
    void SetUp() override {
        // The container's threads live for the process: started before the harness counts.
        fakeav::Reset();
        const auto config = data.WriteFile("config.xml", "<root><DefaultServerList><Server>meet.example</Server>"
                                                         "</DefaultServerList></root>");
        ASSERT_EQ(1, c.PreInit(config.c_str(), data.str().c_str()));
        ASSERT_EQ(1, c.Init("", data.str().c_str()));
        ASSERT_EQ(S_OK, fakeav::Register());
        c.ReleaseOnlineManagerComponent();
        ClientConfig client;
        c.GetConfConfig()->ReadClientConfig(client);
        client.config.bEnableWB = 1;
        c.GetConfConfig()->WriteClientConfig(client);
        ASSERT_EQ(1, c.InitOnlineManagerComponent());
        RoomUserInfo local;
        local.dwUserID = kLocalUserID;
        c.SetLocalUserID(kLocalUserID);
        c.GetUserManager().AddUser(local);
        ASSERT_EQ(1, c.InitFileComponent());
        ASSERT_EQ(1, c.InitWBComponent());
        UITestHarness::SetUp();
        service = DataAreaService::instance();
        service->markTool = 1;

        scroll = make<UIScrollView>(CGRect{0, 0, 375, 667});
        scroll->setScrollEnabled(false);
        pageView = make<UIView>(CGRect{0, 0, 375, 667});
        scroll->addSubview(pageView);
        window->addSubview(scroll);
        canvas = newCanvas();
        pageView->addSubview(canvas);
        page = std::make_shared<WBPageData>();
        page->m_page_index = kPageIndex + 1;
        canvas->setWbPageData(page);
        settle();
    }
    void TearDown() override {
        canvas.reset();
        pageView.reset();
        if (scroll) scroll->removeFromSuperview();
        scroll.reset();
        settle();
        service.reset();
        DataAreaService::destroy();
        MeetingRoomService::destroy();
        UsersService::destroy();
        PeripheralService::sharedInstance()->destory();
        UITestHarness::TearDown();
        c.GetUserManager().Clear();
        c.SetLocalUserID(0);
        c.Release();
        fakeav::Reset();
    }
    std::shared_ptr<WBPageInnerUIView> newCanvas(int32_t index = kPageIndex) {
        auto v = WBPageInnerUIView::create(CGRect{0, 0, 375, 667});
        v->wbid = kBoard;
        v->pageIndex = index;
        v->setBackgroundColor(UIColor::whiteColor());
        return v;
    }
    // Lets the rendering queue and the main queue run dry.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            if (service) service->wbRenderingQueue().waitUntilAllOperationsAreFinished(5000);
            runUntilIdle();
        }
    }
    Ids listIds() const {
        Ids ids;
        for (const auto& o : page->m_graphicsobj_list) ids.push_back(o->m_id);
        return ids;
    }
    // The ids of the canvas's sublayers, bottom to top (0: a layer that is not in layerDict).
    Ids layerIds() const {
        Ids ids;
        for (const auto& l : canvas->layer()->sublayers()) {
            uint32_t id = 0;
            for (const auto& [k, v] : canvas->layerDict)
                if (v == l) id = static_cast<uint32_t>(k);
            ids.push_back(id);
        }
        return ids;
    }
    void add(uint32_t board, int32_t nPage, std::shared_ptr<WBGraphicsObj> obj) {
        service->signalAddWBObject.sendNext({board, nPage, std::move(obj)});
    }
    void finger(uint64_t id, UITouchPhase phase, CGPoint p) {
        UIEvent e(window.get(), {UITouchInput{id, phase, p}});
        UIApplication::sharedApplication().sendEvent(e);
        runUntilIdle();
    }
    static Lines Board(const std::string& prefix) { return fakeav::Calls("MultiWhiteBoard", 0, prefix); }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    zmtest::TempDir data;
    std::shared_ptr<DataAreaService> service;
    std::shared_ptr<UIScrollView> scroll;
    std::shared_ptr<UIView> pageView;
    std::shared_ptr<WBPageInnerUIView> canvas;
    std::shared_ptr<WBPageData> page;
};

TEST_F(WBPageInnerUIViewTest, ObjectEventsKeepThePageListAndLayersInStep) {
    const int32_t nPage = kPageIndex + 1;
    struct Case {
        const char* name;
        std::function<void(WBPageInnerUIViewTest&)> act;
        Ids list;
        Ids layers;
    } cases[] = {
        {"a repeated add id changes nothing",
         [&](auto& t) { t.add(kBoard, nPage, stroke(1, 300)); }, {1, 2, 3}, {1, 2, 3}},
        {"events of another page or board are ignored",
         [&](auto& t) {
             t.add(kBoard, nPage - 1, stroke(7));
             t.add(kBoard, nPage + 1, stroke(8));
             t.add(kBoard + 1, nPage, stroke(9));
             t.service->signalRemoveWBObject.sendNext({kBoard, nPage - 1, 1});
             t.service->signalRemoveWBObject.sendNext({kBoard + 1, nPage, 2});
         },
         {1, 2, 3}, {1, 2, 3}},
        {"types without a drawing are neither drawn nor listed",
         [&](auto& t) {
             for (int type : {9, 11, 12, 13}) t.add(kBoard, nPage, object(20 + type, type, {"{1, 1}", "{50, 50}"}));
         },
         {1, 2, 3}, {1, 2, 3}},
        {"an object without an id is refused", [&](auto& t) { t.add(kBoard, nPage, stroke(0)); }, {1, 2, 3}, {1, 2, 3}},
        {"modify or remove of an unknown id changes nothing",
         [&](auto& t) {
             t.service->signalModifyWBObject.sendNext({kBoard, nPage, stroke(44)});
             t.service->signalRemoveWBObject.sendNext({kBoard, nPage, 44});
         },
         {1, 2, 3}, {1, 2, 3}},
        {"an added object goes on top", [&](auto& t) { t.add(kBoard, nPage, stroke(4)); }, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"a removed object leaves list and canvas",
         [&](auto& t) { t.service->signalRemoveWBObject.sendNext({kBoard, nPage, 2}); }, {1, 3}, {1, 3}},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        page = std::make_shared<WBPageData>();
        page->m_graphicsobj_list = {stroke(1), stroke(2, 200), stroke(3, 300)};
        canvas->setWbPageData(page);
        settle();
        ASSERT_EQ((Ids{1, 2, 3}), layerIds());
        cs.act(*this);
        settle();
        EXPECT_EQ(cs.list, listIds());
        EXPECT_EQ(cs.layers, layerIds());
    }
}

TEST_F(WBPageInnerUIViewTest, AModifiedObjectKeepsItsPlaceAndADoubledIdChangesOnlyTheFirst) {
    const int32_t nPage = kPageIndex + 1;
    auto first = stroke(2, 200);
    auto second = stroke(2, 400);
    page->m_graphicsobj_list = {stroke(1), first, stroke(3, 300), second};
    canvas->setWbPageData(page);
    settle();
    const auto oldBottom = canvas->layerDict.at(1);
    auto moved = stroke(1, 500);
    service->signalModifyWBObject.sendNext({kBoard, nPage, moved});
    settle();
    EXPECT_EQ(moved, page->m_graphicsobj_list[0]);
    ASSERT_NE(oldBottom, canvas->layerDict.at(1)) << "redrawn from the new object";
    EXPECT_EQ(canvas->layerDict.at(1), canvas->layer()->sublayers().front()) << "still at the bottom";

    auto replaced = stroke(2, 250);
    service->signalModifyWBObject.sendNext({kBoard, nPage, replaced});
    settle();
    EXPECT_EQ(replaced, page->m_graphicsobj_list[1]);
    EXPECT_EQ(second, page->m_graphicsobj_list[3]) << "only the first entry of a doubled id";
    service->signalRemoveWBObject.sendNext({kBoard, nPage, 2});
    settle();
    ASSERT_EQ(3u, page->m_graphicsobj_list.size());
    EXPECT_EQ(second, page->m_graphicsobj_list[2]);
}

// The board's document record as its init event gives it: pages 1 and 2 of a three-page
// document; the canvas shows page 2 (the record's own entry), page 3 has no record yet.
TEST_F(WBPageInnerUIViewTest, ObjectEventsOfPagesWithoutACanvasAreKeptInTheBoardsRecord) {
    auto data = std::make_shared<WBData>();
    data->m_document = std::make_shared<WBDocData>();
    data->m_document->m_page_count = 3;
    auto page1 = std::make_shared<WBPageData>();
    page1->m_page_index = 1;
    page1->m_graphicsobj_list = {stroke(26, 10), stroke(11), stroke(26, 20)};
    page = std::make_shared<WBPageData>();
    page->m_page_index = 2;
    page->m_graphicsobj_list = {stroke(27, 10), stroke(27, 20)};
    data->m_document->m_page_vector = {page1, page};
    service->OnInitWB(kBoard, data);
    canvas->setWbPageData(page);
    settle();
    ASSERT_EQ(1u, canvas->layerDict.size()) << "one layer per id";

    auto modified = stroke(11, 400);
    service->OnAddWBObject(kBoard, 1, stroke(21));
    service->OnModifyWBObject(kBoard, 1, modified);
    service->OnAddWBObject(kBoard, 1, stroke(21, 500));           // a repeated id
    service->OnAddWBObject(kBoard, 1, object(29, 9, {"{1, 1}", "{9, 9}"}));  // not drawn
    service->OnAddWBObject(kBoard, 1, object(28, 3, {"{1, 1}", "{2e6, 1}"}));  // out of range
    service->OnAddWBObject(kBoard, 1, stroke(0));
    service->OnRemoveWBObject(kBoard, 1, 26);
    service->OnAddWBObject(kBoard, 2, stroke(22));
    service->OnRemoveWBObject(kBoard, 2, 27);
    service->OnAddWBObject(kBoard, 3, stroke(23));
    service->OnAddWBObject(kBoard, 4, stroke(24));                // beyond the page count
    service->OnAddWBObject(kBoard, 0, stroke(24));                // no such page number
    service->OnAddWBObject(kBoard, -1, stroke(24));
    service->OnModifyWBObject(kBoard, 1, nullptr);
    service->OnRemoveWBObject(kBoard, 1, 0);
    service->OnAddWBObject(kBoard + 1, 1, stroke(25));            // a board without a record
    advance(DataAreaService::kObjectEventDelayMs);
    settle();

    auto ids = [](const WBPageData& p) {
        Ids out;
        for (const auto& o : p.m_graphicsobj_list) out.push_back(o->m_id);
        return out;
    };
    EXPECT_EQ((Ids{11, 26, 21}), ids(*page1));
    EXPECT_EQ(modified, page1->m_graphicsobj_list[0]);
    EXPECT_EQ((Ids{27, 22}), ids(*page)) << "the canvas's page changed once";
    EXPECT_EQ(1u, canvas->layerDict.count(22));
    ASSERT_EQ(3u, data->m_document->m_page_vector.size());
    const auto page3 = data->m_document->m_page_vector[2];
    EXPECT_EQ(3u, page3->m_page_index);
    EXPECT_EQ((Ids{23}), ids(*page3));

    // Page 3 opened later shows what was drawn on it; page 2 without its canvas still follows.
    auto third = newCanvas(2);
    pageView->addSubview(third);
    third->setWbPageData(page3);
    canvas->removeFromSuperview();
    canvas.reset();
    settle();
    ASSERT_EQ(1u, third->layerDict.count(23));
    service->OnRemoveWBObject(kBoard, 2, 22);
    service->OnAddWBObject(kBoard, 3, stroke(33));
    advance(DataAreaService::kObjectEventDelayMs);
    settle();
    EXPECT_EQ((Ids{27}), ids(*page));
    EXPECT_EQ((Ids{23, 33}), ids(*page3));
    EXPECT_EQ(2u, third->layerDict.size());

    // A closed board's record is let go.
    service->OnCloseWB(kBoard);
    settle();
    service->OnAddWBObject(kBoard, 1, stroke(41));
    advance(DataAreaService::kObjectEventDelayMs);
    settle();
    EXPECT_EQ((Ids{11, 26, 21}), ids(*page1));
    canvas = third;
}

// The board lists and saves its pages in the record's order: a page made for an object event
// goes in its place, and only an add that lists an object makes one.
TEST_F(WBPageInnerUIViewTest, PagesMadeForObjectEventsKeepPageOrder) {
    auto data = std::make_shared<WBData>();
    data->m_document = std::make_shared<WBDocData>();
    data->m_document->m_page_count = 5;
    auto page1 = std::make_shared<WBPageData>();
    page1->m_page_index = 1;
    data->m_document->m_page_vector = {page1};
    service->OnInitWB(kBoard, data);
    settle();
    auto pages = [&] {
        Ids out;
        for (const auto& p : data->m_document->m_page_vector) out.push_back(p->m_page_index);
        return out;
    };
    struct Step {
        std::function<void()> event;
        Ids pages;
    };
    const Step steps[] = {
        {[&] { service->OnAddWBObject(kBoard, 4, stroke(40)); }, {1, 4}},
        {[&] { service->OnAddWBObject(kBoard, 2, stroke(20)); }, {1, 2, 4}},
        {[&] { service->OnAddWBObject(kBoard, 4, stroke(40)); }, {1, 2, 4}},
        {[&] { service->OnRemoveWBObject(kBoard, 3, 30); }, {1, 2, 4}},
        {[&] { service->OnModifyWBObject(kBoard, 5, stroke(50)); }, {1, 2, 4}},
        {[&] { service->OnAddWBObject(kBoard, 5, object(51, 9, {"{1, 1}", "{9, 9}"})); }, {1, 2, 4}},
        {[&] { service->OnAddWBObject(kBoard, 5, stroke(0)); }, {1, 2, 4}},
        {[&] { service->OnAddWBObject(kBoard, 6, stroke(60)); }, {1, 2, 4}},
        {[&] { service->OnAddWBObject(kBoard, INT32_MAX, stroke(61)); }, {1, 2, 4}},
        {[&] { service->OnAddWBObject(kBoard, 3, stroke(30)); }, {1, 2, 3, 4}},
        // Closed while its events are on the way: they change nothing.
        {[&] { service->OnAddWBObject(kBoard, 5, stroke(52)); service->OnCloseWB(kBoard); }, {1, 2, 3, 4}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].event();
        advance(DataAreaService::kObjectEventDelayMs);
        settle();
        EXPECT_EQ(steps[i].pages, pages());
    }
    for (const auto& p : data->m_document->m_page_vector)
        EXPECT_EQ(p == page1 ? 0u : 1u, p->m_graphicsobj_list.size()) << p->m_page_index;
}

// An object of the page record that the canvas does not draw (a type without a drawing, a
// coordinate out of range) stays in the page as it came and is not erased; the eraser deletes
// only what is shown, and the shown layers stay as they were (no full redraw).
TEST_F(WBPageInnerUIViewTest, ObjectsTheCanvasDoesNotDrawStayInThePageAndAreNotErased) {
    page->m_graphicsobj_list = {stroke(1),
                                object(2, 3, {"{20, 300}", "{2e6, 300}"}),
                                object(3, 13, {"{0, 0}", "{375, 667}"}),
                                object(4, 9, {"{0, 0}", "{375, 667}"}),
                                object(5, 5, {"{300, 600}", "{350, 650}"})};
    canvas->setWbPageData(page);
    settle();
    ASSERT_EQ((Ids{1, 5}), layerIds());
    const auto kept = canvas->layerDict.at(5);
    service->markTool = 2;
    finger(1, UITouchPhase::Began, {100, 0});
    for (int y = 0; y <= 600; y += 20) finger(1, UITouchPhase::Moved, {100, double(y)});
    finger(1, UITouchPhase::Ended, {100, 600});
    settle();
    EXPECT_EQ((Lines{"DelObject 5 2 1"}), Board("DelObject"));
    EXPECT_EQ((Ids{2, 3, 4, 5}), listIds());
    EXPECT_EQ((Ids{5}), layerIds());
    EXPECT_EQ(kept, canvas->layerDict.at(5));
}

TEST_F(WBPageInnerUIViewTest, ANilPageRecordRemovesObjectLayersAndKeepsTheBackground) {
    page->m_graphicsobj_list = {stroke(1), stroke(2, 200)};
    canvas->setWbPageData(page);
    settle();
    canvas->layer()->setContents(UIImage::imageWithBitmap(Bitmap(4, 4, 0xFF00FF00u)));
    canvas->setWbPageData(nullptr);
    settle();
    EXPECT_TRUE(canvas->layer()->sublayers().empty());
    EXPECT_TRUE(canvas->layerDict.empty());
    EXPECT_NE(nullptr, canvas->layer()->contents());
    add(kBoard, kPageIndex + 1, stroke(9));
    settle();
    EXPECT_EQ(1u, canvas->layerDict.size()) << "shown; there is no list to keep it in";
}

TEST_F(WBPageInnerUIViewTest, AnOlderRedrawNeverAttaches) {
    // Hold the rendering queue so that both redraws wait on it.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    service->wbRenderingQueue().addOperation([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return open; });
    });
    auto older = std::make_shared<WBPageData>();
    older->m_graphicsobj_list = {stroke(11), stroke(12, 200)};
    canvas->setWbPageData(older);
    auto newer = std::make_shared<WBPageData>();
    newer->m_graphicsobj_list = {stroke(21)};
    canvas->setWbPageData(newer);
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
    }
    cv.notify_all();
    settle();
    page = newer;
    EXPECT_EQ((Ids{21}), layerIds());
}

TEST_F(WBPageInnerUIViewTest, AnOlderRedrawsBuiltLayersAreVoidOnTheMainQueue) {
    // Every layer of the first redraw is built before the second starts, but none is attached.
    auto older = std::make_shared<WBPageData>();
    older->m_graphicsobj_list = {stroke(11), stroke(12, 200)};
    canvas->setWbPageData(older);
    service->wbRenderingQueue().waitUntilAllOperationsAreFinished(5000);
    auto newer = std::make_shared<WBPageData>();
    newer->m_graphicsobj_list = {stroke(21)};
    canvas->setWbPageData(newer);
    settle();
    page = newer;
    EXPECT_EQ((Ids{21}), layerIds());
}

TEST_F(WBPageInnerUIViewTest, BackgroundComesFromThePagesCacheEntry) {
    EXPECT_EQ(nullptr, canvas->layer()->contents()) << "no cache entry: the colour only";
    canvas->drawPicture();
    EXPECT_EQ(nullptr, canvas->layer()->contents());

    fs::create_directories(DocumentsDirectory() + "/whiteboard");
    const auto root = FileUtil::rootFolder();
    ASSERT_TRUE(root);
    const std::string guid = "{0a0b0c0d-0001-0002-0304-05060708090a}";
    fs::create_directories(fs::path(*root) / guid);
    std::ofstream(fs::path(*root) / guid / "p2.png", std::ios::binary) << EncodePng(Bitmap(8, 8, 0xFF3366CCu));
    Value::Array entries;
    for (int index : {0, 1})
        entries.push_back(Value(Value::Dict{{"dwWBID", Value(uint64_t{kBoard})},
                                            {"fileIndex", Value(int64_t{index})},
                                            {"fileGuid", Value(guid)},
                                            {"fileName", Value(index == 1 ? "p2.png" : "missing.png")}}));
    UserDefaults::standard().set("wbFileDictionary", Value(Value::Dict{{std::to_string(kBoard), Value(entries)}}));
    canvas->drawPicture();
    EXPECT_NE(nullptr, canvas->layer()->contents());
}

TEST_F(WBPageInnerUIViewTest, AFingerStrokeIsShownWhileDrawnAndSentOnLift) {
    service->currentPenColor = UIColor::blueColor();
    finger(1, UITouchPhase::Began, {10, 10});
    ASSERT_TRUE(canvas->pencilGraphics);
    finger(2, UITouchPhase::Began, {300, 300});  // a second finger is ignored
    for (int i = 1; i <= 5; ++i) finger(1, UITouchPhase::Moved, {10.0 + 20 * i, 10.0 + 5 * i});
    finger(2, UITouchPhase::Ended, {300, 300});
    EXPECT_TRUE(canvas->pencilGraphics) << "the second finger's lift ends nothing";
    finger(1, UITouchPhase::Ended, {110, 35});
    const Lines sent = Board("AddObject");
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(1u, page->m_graphicsobj_list.size());
    auto* s = dynamic_cast<WBPencilGraphics*>(page->m_graphicsobj_list[0].get());
    ASSERT_NE(nullptr, s);
    EXPECT_NE(0u, s->m_id);
    EXPECT_EQ(6u, s->m_point.size());
    EXPECT_EQ("{10, 10}", s->m_point.front());
    EXPECT_EQ(6, s->m_point_width);
    EXPECT_EQ(UIColor::blackColor(), *s->m_point_color) << "finger strokes take the canvas's colour";
    EXPECT_EQ((Ids{s->m_id}), layerIds());
    // The add event that comes back for the sent stroke changes nothing.
    add(kBoard, kPageIndex + 1, page->m_graphicsobj_list[0]);
    settle();
    EXPECT_EQ(1u, page->m_graphicsobj_list.size());
    EXPECT_EQ(1u, canvas->layer()->sublayers().size());
}

// Each point of a growing stroke costs the same: the work of the whole gesture, counted in
// bytes allocated, grows with the number of points and not with its square. A stroke of 5,000
// and one of 20,000 points are drawn and compared per point.
TEST_F(WBPageInnerUIViewTest, ALongStrokeCostsTheSamePerPoint) {
    auto draw = [&](int points) {
        zmtest::CountAllocations(true);
        finger(1, UITouchPhase::Began, {10, 10});
        for (int i = 1; i < points; ++i) finger(1, UITouchPhase::Moved, {10.0 + i % 300, 10.0 + i % 500});
        finger(1, UITouchPhase::Ended, {10, 10});
        zmtest::CountAllocations(false);
        return static_cast<double>(zmtest::AllocatedBytes()) / points;
    };
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr int kShort = 1250;  // instrumented builds: the same check at a smaller scale
#else
    constexpr int kShort = 5000;
#endif
    const double shortStroke = draw(kShort);
    const double longStroke = draw(4 * kShort);
    ASSERT_EQ(2u, Board("AddObject").size());
    ASSERT_EQ(2u, page->m_graphicsobj_list.size());
    EXPECT_EQ(4u * kShort, dynamic_cast<WBPencilGraphics&>(*page->m_graphicsobj_list[1]).m_point.size());
    EXPECT_LT(longStroke, 1.5 * shortStroke) << "bytes per point: " << shortStroke << " then " << longStroke;
}

// A growing stroke is shown by a few layers however long it grows (every frame draws each of
// them), and by one once it is lifted.
TEST_F(WBPageInnerUIViewTest, AGrowingStrokeIsShownByAFewLayers) {
    constexpr size_t kMoves = 5000;
    const size_t chunk = WBPageInnerUIView::kPiecesPerChunk;
    finger(1, UITouchPhase::Began, {10, 10});
    for (size_t i = 1; i <= kMoves; ++i) finger(1, UITouchPhase::Moved, {10.0 + i % 300, 10.0 + i % 500});
    ASSERT_TRUE(canvas->pencilLayer);
    EXPECT_LE(canvas->pencilLayer->sublayers().size(), kMoves / chunk + chunk);
    EXPECT_EQ(1u, canvas->layer()->sublayers().size());
    finger(1, UITouchPhase::Ended, {10, 10});
    ASSERT_EQ(1u, canvas->layer()->sublayers().size());
    EXPECT_TRUE(canvas->layer()->sublayers()[0]->sublayers().empty()) << "the whole stroke as one layer";
}

// A crowded page: taking its layers down for a new record, redrawing it under a stroke in
// progress and erasing every object with one gesture each look at and move a few entries of the
// canvas's sublayer list per object, not a share of the whole list per object (the main
// thread's steps counted by the layers, so no clock and no load can sway it).
TEST_F(WBPageInnerUIViewTest, ACrowdedPageIsClearedRedrawnAndErasedInLinearWork) {
    constexpr uint64_t kObjects = 20000;
    constexpr uint64_t kStepsPerObject = 4;
    for (uint32_t i = 1; i <= kObjects; ++i) page->m_graphicsobj_list.push_back(stroke(i, i % 600));
    canvas->setWbPageData(page);
    settle();
    ASSERT_EQ(kObjects, canvas->layer()->sublayers().size());

    struct Step {
        const char* name;
        std::function<void()> run;
        size_t layersAfter;
    } steps[] = {
        {"a new page record", [&] { canvas->setWbPageData(page); }, 0},
        {"a redraw under a stroke",
         [&] {
             finger(1, UITouchPhase::Began, {10, 10});
             canvas->setWbPageData(page);
             settle();
         },
         kObjects + 1},
        {"erasing everything",
         [&] {
             canvas->removeCurrentDraw();
             service->markTool = 2;
             finger(2, UITouchPhase::Began, {100, 0});
             for (int y = 0; y <= 600; y += 20) finger(2, UITouchPhase::Moved, {100, double(y)});
             finger(2, UITouchPhase::Ended, {100, 600});
         },
         0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t before = SublayerListSteps();
        step.run();
        const uint64_t spent = SublayerListSteps() - before;
        EXPECT_LE(spent, kStepsPerObject * kObjects) << "sublayer list entries looked at or moved";
        EXPECT_EQ(step.layersAfter, canvas->layer()->sublayers().size());
    }
    EXPECT_TRUE(page->m_graphicsobj_list.empty());
    EXPECT_EQ(kObjects, Board("DelObject").size());
}

TEST_F(WBPageInnerUIViewTest, FingerInputNeedsAMarkToolAndTheScrollingOff) {
    struct Case {
        const char* name;
        uint64_t tool;
        bool scrolling;
    } cases[] = {{"no mark tool", 0, false}, {"the paged view scrolls", 1, true}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        service->markTool = cs.tool;
        scroll->setScrollEnabled(cs.scrolling);
        finger(1, UITouchPhase::Began, {10, 10});
        finger(1, UITouchPhase::Moved, {50, 50});
        finger(1, UITouchPhase::Ended, {50, 50});
        EXPECT_FALSE(canvas->pencilGraphics);
        EXPECT_TRUE(Board("AddObject").empty());
    }
}

TEST_F(WBPageInnerUIViewTest, StrokesEndOrAreDroppedAsTheGestureGoes) {
    struct Case {
        const char* name;
        std::function<void(WBPageInnerUIViewTest&)> gesture;
        size_t sent;
        size_t points;  // of the sent stroke
    } cases[] = {
        {"a pen tap sends a one-point stroke",
         [](auto& t) {
             t.canvas->touchesBegan(CGPoint{40, 40}, true);
             t.canvas->touchesEnded(true);
         },
         1, 1},
        {"the pen during a finger stroke is ignored",
         [](auto& t) {
             t.finger(1, UITouchPhase::Began, {10, 10});
             t.canvas->touchesBegan(CGPoint{200, 200}, true);
             t.finger(1, UITouchPhase::Moved, {30, 30});
             t.finger(1, UITouchPhase::Ended, {30, 30});
         },
         1, 2},
        {"abandoning mid-stroke removes it and the lift sends nothing",
         [](auto& t) {
             t.finger(1, UITouchPhase::Began, {10, 10});
             t.finger(1, UITouchPhase::Moved, {30, 30});
             t.canvas->abandonGraphics();
             t.finger(1, UITouchPhase::Moved, {50, 50});
             t.finger(1, UITouchPhase::Ended, {50, 50});
         },
         0, 0},
        {"a cancelled touch drops the stroke",
         [](auto& t) {
             t.finger(1, UITouchPhase::Began, {10, 10});
             t.finger(1, UITouchPhase::Moved, {30, 30});
             t.finger(1, UITouchPhase::Cancelled, {30, 30});
         },
         0, 0},
        {"the presenter moving to another user abandons the stroke",
         [](auto& t) {
             t.finger(1, UITouchPhase::Began, {10, 10});
             auto e = std::make_shared<insideOnUserDataState>();
             e->dwStateUserID = 77;
             e->bDataState = 2;
             meetingInsideManager::instance().signalUserDataState.sendNext(e);
             t.finger(1, UITouchPhase::Ended, {50, 50});
         },
         0, 0},
        {"points that are not numbers or huge are dropped",
         [](auto& t) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             t.canvas->touchesBegan(CGPoint{nan, 10}, true);
             t.canvas->touchesBegan(CGPoint{10, 1e300}, true);
             t.canvas->touchesBegan(CGPoint{10, 10}, true);
             t.canvas->touchesMoved(CGPoint{nan, nan}, true);
             t.canvas->touchesMoved(CGPoint{20, 20}, true);
             t.canvas->touchesEnded(true);
         },
         1, 2},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        const size_t before = Board("AddObject").size();
        page->m_graphicsobj_list.clear();
        canvas->setWbPageData(page);
        settle();
        cs.gesture(*this);
        settle();
        EXPECT_EQ(cs.sent, Board("AddObject").size() - before);
        EXPECT_FALSE(canvas->pencilGraphics);
        EXPECT_FALSE(canvas->pencilLayer);
        EXPECT_EQ(cs.sent, page->m_graphicsobj_list.size());
        EXPECT_EQ(cs.sent, canvas->layer()->sublayers().size());
        if (cs.sent == 1) {
            auto* s = dynamic_cast<WBPencilGraphics*>(page->m_graphicsobj_list[0].get());
            ASSERT_NE(nullptr, s);
            EXPECT_EQ(cs.points, s->m_point.size());
        }
    }
}

TEST(WBPageInnerHitTests, SegmentsAndBoxes) {
    struct Seg {
        CGPoint p, a, b;
        bool hit;
    } segs[] = {
        {{0, 0}, {0, 0}, {0, 0}, false},        // a zero-length segment is never hit
        {{5, 5}, {5, 5}, {5, 5}, false},
        {{10, 500}, {0, 0}, {0, 1000}, true},   // a vertical segment along its length
        {{15, 500}, {0, 0}, {0, 1000}, true},
        {{16, 500}, {0, 0}, {0, 1000}, false},
        {{0, 1014}, {0, 0}, {0, 1000}, true},   // beyond the end: the distance to it
        {{12, 1012}, {0, 0}, {0, 1000}, false},
        {{-10, -10}, {0, 0}, {100, 0}, true},
        {{50, 14.9}, {0, 0}, {100, 0}, true},
    };
    for (const auto& s : segs)
        EXPECT_EQ(s.hit, WBPageInnerUIView::pointIsInLine(s.p, s.a, s.b))
            << s.p.x << "," << s.p.y << " on " << s.a.x << "," << s.a.y << " - " << s.b.x << "," << s.b.y;
    const CGRect box{10, 20, 100, 50};
    struct Box {
        CGRect r;
        CGPoint p;
        bool hit;
    } boxes[] = {
        {box, {10, 20}, true},   // left and top edges hit
        {box, {10, 69}, true},
        {box, {110, 30}, false}, // right edge misses
        {box, {50, 70}, false},  // bottom edge misses
        {{10, 20, 0, 50}, {10, 30}, false},  // a flat box cannot be hit
        {{10, 20, 100, 0}, {50, 20}, false},
    };
    for (const auto& b : boxes) EXPECT_EQ(b.hit, WBPageInnerUIView::rectHits(b.r, b.p)) << b.p.x << "," << b.p.y;
}

TEST_F(WBPageInnerUIViewTest, TheEraserDeletesEachHitObjectOnce) {
    service->markTool = 2;
    auto dot = object(1, 3, {"{100, 100}"});                      // one point: no segment
    auto box = object(2, 5, {"{200, 200}", "{300, 260}"});
    auto flat = object(3, 5, {"{50, 400}", "{50, 500}"});         // same x: an empty box
    auto line = object(4, 1, {"{0, 600}", "{0, 660}"});           // vertical
    auto keep = stroke(5, 20);
    page->m_graphicsobj_list = {dot, box, flat, line, keep};
    canvas->setWbPageData(page);
    settle();
    ASSERT_EQ(5u, canvas->layer()->sublayers().size());
    finger(1, UITouchPhase::Began, {100, 100});
    for (CGPoint p : {CGPoint{200, 200}, CGPoint{250, 230}, CGPoint{299, 259}, CGPoint{50, 450}, CGPoint{10, 630}})
        finger(1, UITouchPhase::Moved, p);
    finger(1, UITouchPhase::Ended, {10, 630});
    settle();
    const Lines dels = Board("DelObject");
    ASSERT_EQ(2u, dels.size());
    EXPECT_EQ("DelObject 5 2 2", dels[0]);
    EXPECT_EQ("DelObject 5 2 4", dels[1]);
    EXPECT_EQ((Ids{1, 3, 5}), listIds());
    EXPECT_EQ((Ids{1, 3, 5}), layerIds());
    EXPECT_FALSE(canvas->pencilGraphics);
    EXPECT_TRUE(canvas->eraserArr.empty());
    EXPECT_TRUE(Board("AddObject").empty()) << "an eraser gesture sends no stroke";
    // The remove events that come back change nothing.
    service->signalRemoveWBObject.sendNext({kBoard, kPageIndex + 1, 2});
    settle();
    EXPECT_EQ((Ids{1, 3, 5}), listIds());
}

// The room as a pen stroke needs it: the data area shown, this board active, the local user
// presenting, marking allowed.
struct PenRoom {
    int64_t layout = 1;
    uint64_t fullVideo = 0;
    uint64_t active = kBoard;
    uint8_t dataState = 2;
    uint8_t markState = 0;
    bool canMark = true;
    bool inWindow = true;
};

class WBPageInnerPenTest : public WBPageInnerUIViewTest {
public:
    void apply(const PenRoom& r) {
        auto layout = MeetingRoomService::shareInstance()->layoutModel();
        layout->mainViewLayout.set(r.layout);
        auto full = std::make_shared<DataBlockObj>();
        full->dataID = r.fullVideo;
        layout->fullVideoBlockObj.set(full);
        auto active = std::make_shared<DataBlockObj>();
        active->dataID = r.active;
        layout->dataActiveBlockObj.set(active);
        auto info = std::make_shared<RoomUserInfoObj>();
        info->dwUserID = kLocalUserID;
        info->bDataState = r.dataState;
        info->bWBMarkState = r.markState;
        UsersService::shareInstance().setLocalUser(BaseUser::baseUserWithUserInfo(info));
        service->isCanMark = r.canMark;
        if (!r.inWindow) pageView->removeFromSuperview();
        runUntilIdle();
    }
    // Points as the pen service sends them, from another thread.
    void trace(std::vector<pen::PenOptimizedPoint> points) {
        std::thread([&] {
            for (const auto& p : points) PeripheralService::sharedInstance()->markSignal.sendNext(p);
        }).join();
        settle();
    }
    static std::vector<pen::PenOptimizedPoint> line() {
        return {{40, 40, 1}, {60, 50, 2}, {80, 60, 2}, {100, 70, 3}};
    }
};

TEST_F(WBPageInnerPenTest, PenPointsPassTheRoomsChecks) {
    service->markTool = 0;  // pen input does not need a mark tool
    scroll->setScrollEnabled(true);
    struct Case {
        const char* name;
        PenRoom room;
        std::vector<pen::PenOptimizedPoint> points;
        size_t strokes;
    } cases[] = {
        {"a trace draws one stroke", {}, line(), 1},
        {"a user allowed to annotate", {.dataState = 0, .markState = 2}, line(), 1},
        {"a video full size", {.fullVideo = 9}, line(), 0},
        {"another board active", {.active = kBoard + 1}, line(), 0},
        {"neither presenter nor annotation right", {.dataState = 0}, line(), 0},
        {"marking not allowed", {.canMark = false}, line(), 0},
        {"no main view layout", {.layout = 0}, line(), 0},
        {"a canvas waiting for reuse", {.inWindow = false}, line(), 0},
        {"touch states other than 1 to 3", {}, {{40, 40, 0}, {50, 50, 4}, {60, 60, 7}}, 0},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        if (!pageView->superview()) scroll->addSubview(pageView);
        page->m_graphicsobj_list.clear();
        canvas->setWbPageData(page);
        settle();
        const size_t before = Board("AddObject").size();
        apply(cs.room);
        trace(cs.points);
        EXPECT_EQ(cs.strokes, Board("AddObject").size() - before);
        EXPECT_EQ(cs.strokes, page->m_graphicsobj_list.size());
        EXPECT_FALSE(canvas->pencilGraphics);
        if (cs.strokes == 1) {
            auto* s = dynamic_cast<WBPencilGraphics*>(page->m_graphicsobj_list[0].get());
            ASSERT_NE(nullptr, s);
            EXPECT_EQ(3u, s->m_point.size()) << "the down and move points; the up point ends it";
            EXPECT_EQ(3, s->m_point_width);
            EXPECT_EQ(service->currentPenColor, *s->m_point_color);
        }
    }
}

TEST_F(WBPageInnerPenTest, ARotatedBoardDropsPenPointsAndTellsOnce) {
    std::vector<std::string> told;
    auto sub = service->signalCanNotMark.signal().subscribe([&](const std::string& t) { told.push_back(t); });
    apply({});
    canvas->angle = 90;
    trace(line());
    trace(line());
    EXPECT_TRUE(Board("AddObject").empty());
    EXPECT_TRUE(page->m_graphicsobj_list.empty());
    EXPECT_TRUE(canvas->layer()->sublayers().empty());
    ASSERT_EQ(1u, told.size());
    EXPECT_FALSE(told[0].empty());
    EXPECT_FALSE(service->isFirstCanNotMark);
    sub.dispose();
}

// Two sessions of the real whiteboard over the fake whiteboard server on 127.0.0.1. On this
// side a pen of the pen simulator draws on the canvas of the active board's shown page; the
// stroke leaves through the data area's whiteboard operator, whose component (the container's
// stand-in) passes the object it is given on to this session's real whiteboard. The other
// session's whiteboard reports through the bridge's notify to the data area service, and the
// other session's canvas of that page shows the stroke: one object, with the id the operator
// gave and every point of the trace. Erased here, it goes from the other session's page too
// (the stand-in passes the delete on as well).
class WBPageInnerRoadTest : public WBPageInnerPenTest {
public:
    void TearDown() override {
        fakeav::Locked([](fakeav::Settings& s) {
            s.whiteboard.passOn = nullptr;
            s.whiteboard.passOnDelete = nullptr;
        });
        other.reset();
        drawer.reset();
        if (server) server->Stop();
        server.reset();
        stack.reset();  // its threads, some started on first use, before the harness counts
        notifyOther.setDelegate({});
        PenSimulator().reset();
        WBPageInnerPenTest::TearDown();
    }
    static pen::PenSimulator& PenSimulator() { return pen::PenSimulator::shared(); }
    // Waits in real time, the test clock moving along, for the whiteboards' threads.
    bool until(const std::function<bool()>& done) {
        return zmtest::WaitUntil([&] {
            advance(10);
            return done();
        }, std::chrono::milliseconds(30000));
    }

    std::unique_ptr<zmpeer::SessionStack> stack = std::make_unique<zmpeer::SessionStack>();
    std::unique_ptr<zmpeer::FakeWhiteboardServer> server = std::make_unique<zmpeer::FakeWhiteboardServer>(*stack);
    CMultiWBNotifyAdaptor notifyOther;
    std::unique_ptr<wbtest::Participant> drawer;
    std::unique_ptr<wbtest::Participant> other;
};

TEST_F(WBPageInnerRoadTest, APenStrokeOnOneSessionAppearsOnTheOthersCanvasAndErasingItTakesItAway) {
    ASSERT_TRUE(stack->Ok());
    ASSERT_TRUE(server->SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
    ASSERT_TRUE(server->Start());
    drawer = std::make_unique<wbtest::Participant>(*stack);
    ASSERT_TRUE(drawer->Ok());
    ASSERT_EQ(0, drawer->Join(1, server->AddrLink(), zmpeer::FakeWhiteboardServer::kAppId));
    ASSERT_TRUE(until([&] { return drawer->notify.Has("GetDocRep"); }));
    ASSERT_EQ(0, drawer->wb->SetAccessMode(wbtest::kFullAccess));
    // The other session's whiteboard reports to the data area service through the bridge.
    std::shared_ptr<WBPageData> otherPage;
    auto inits = service->signalInitWB.signal().subscribe([&](const auto& t) {
        // The whiteboard's thread: the record is read on the main thread, as the board view does.
        DispatchQueue::main().async([&otherPage, data = std::get<1>(t)] {
            if (data && data->m_document && !data->m_document->m_page_vector.empty())
                otherPage = data->m_document->m_page_vector.front();
        });
    });
    notifyOther.setDelegate(service);
    other = std::make_unique<wbtest::Participant>(*stack);
    ASSERT_TRUE(other->Ok());
    ASSERT_EQ(0, other->Create(multiwhiteboard::WB_OPENMODE_NETSHARE, 2, server->AddrLink(),
                               zmpeer::FakeWhiteboardServer::kAppId, &notifyOther));
    const uint32_t board = drawer->wb->Open(1, 0, "Sketches", nullptr, 0);
    ASSERT_NE(0u, board);
    ASSERT_TRUE(until([&] { return otherPage != nullptr; }));
    inits.dispose();

    // This session's canvas of the board's first page, on screen; the other session's canvas of
    // the same page (out of the window: pen points are not its).
    canvas->wbid = board;
    canvas->pageIndex = 0;
    page = std::make_shared<WBPageData>();
    page->m_page_index = 1;
    canvas->setWbPageData(page);
    auto otherCanvas = newCanvas(0);
    otherCanvas->wbid = board;
    otherCanvas->setWbPageData(otherPage);
    settle();
    PenRoom room;
    room.active = board;
    apply(room);
    fakeav::Locked([&](fakeav::Settings& s) {
        s.whiteboard.passOn = [&](uint32_t wb, int32_t nPage, multiwhiteboard::WBGraphicsObj* obj) {
            if (drawer->wb->AddObject(wb, nPage, obj) != 0) delete obj;
        };
        s.whiteboard.passOnDelete = [&](uint32_t wb, int32_t nPage, uint32_t id) { drawer->wb->DelObject(wb, nPage, id); };
    });

    // The pen connected through the pen service, its scene the page.
    auto pens = PeripheralService::sharedInstance();
    pens->setAreaSize(375, 667);
    PenSimulator().addPen("Road pen");
    pens->searchDeviceCommand()->execute({});
    runUntilIdle();
    pens->connectDevice(0);
    ASSERT_TRUE(until([&] { return pens->state() == PeripheralService::kConnected; }));
    std::vector<pen::PenSimulator::TracePoint> trace{{pen::kPenTouchDown, 0.1f, 0.1f}};
    for (int i = 1; i <= 40; ++i) trace.push_back({pen::kPenTouchMove, 0.1f + 0.02f * i, 0.1f + 0.01f * i});
    trace.push_back({pen::kPenTouchUp, 0.9f, 0.5f});
    std::string why;
    ASSERT_TRUE(PenSimulator().draw(trace, &why)) << why;
    settle();

    ASSERT_EQ(1u, page->m_graphicsobj_list.size()) << "drawn on this session's page";
    const uint32_t id = page->m_graphicsobj_list[0]->m_id;
    EXPECT_NE(0u, id);
    ASSERT_TRUE(until([&] { return otherCanvas->layerDict.count(id) == 1; }));
    settle();
    ASSERT_EQ(1u, otherPage->m_graphicsobj_list.size());
    const auto* arrived = dynamic_cast<const WBPencilGraphics*>(otherPage->m_graphicsobj_list[0].get());
    ASSERT_NE(nullptr, arrived);
    EXPECT_EQ(id, arrived->m_id);
    EXPECT_EQ(41u, arrived->m_point.size()) << "the down and move points";
    EXPECT_EQ(1u, otherCanvas->layer()->sublayers().size());
    EXPECT_EQ(1u, canvas->layer()->sublayers().size()) << "the add event that comes back changes nothing here";
    EXPECT_EQ(1u, page->m_graphicsobj_list.size());
    // The pictures: the other session's canvas shows the stroke as this one does (a blank canvas
    // of the page is far from both).
    auto picture = [](const WBPageInnerUIView& v) { return RenderLayerImage(*v.layer(), 1)->bitmap(); };
    auto psnr = [](const Bitmap& a, const Bitmap& b) {
        return zmtest::PlanePsnr(reinterpret_cast<const uint8_t*>(a.pixels.data()), size_t(a.width) * 4,
                                 reinterpret_cast<const uint8_t*>(b.pixels.data()), size_t(b.width) * 4,
                                 uint32_t(a.width) * 4, uint32_t(a.height));
    };
    const Bitmap here = picture(*canvas), there = picture(*otherCanvas), blank = picture(*newCanvas(0));
    ASSERT_EQ(here.width, there.width);
    ASSERT_EQ(here.height, there.height);
    // The points cross the wire in whole units, so the edges of the line differ a little.
    EXPECT_GT(psnr(here, there), 35.0);
    EXPECT_LT(psnr(blank, there), 30.0);

    // Erased here with a finger, it leaves the other session's page and canvas.
    service->markTool = 2;
    scroll->setScrollEnabled(false);
    finger(1, UITouchPhase::Began, {150, 10});
    for (int y = 10; y <= 660; y += 10) finger(1, UITouchPhase::Moved, {150, double(y)});
    finger(1, UITouchPhase::Ended, {150, 660});
    EXPECT_TRUE(page->m_graphicsobj_list.empty());
    ASSERT_TRUE(until([&] { return otherCanvas->layerDict.empty(); }));
    settle();
    EXPECT_TRUE(otherPage->m_graphicsobj_list.empty());
    EXPECT_TRUE(otherCanvas->layer()->sublayers().empty());
}

TEST_F(WBPageInnerUIViewTest, ADocumentPageWithStrokesOverItsBackground) {
    goldenFolder = ZM_DATAAREA_GOLDEN_DIR;
    fs::create_directories(DocumentsDirectory() + "/whiteboard");
    const std::string guid = "{0a0b0c0d-0001-0002-0304-05060708090a}";
    const fs::path folder = fs::path(*FileUtil::rootFolder()) / guid;
    fs::create_directories(folder);
    // A document page: ruled lines on paper.
    Bitmap paper(375, 667, 0xFFF8F4E8u);
    for (int y = 40; y < 667; y += 40)
        for (int x = 20; x < 355; ++x) paper.at(x, y) = 0xFF8899BBu;
    std::ofstream(folder / "page2.png", std::ios::binary) << EncodePng(paper);
    Value::Array entries{Value(Value::Dict{{"dwWBID", Value(uint64_t{kBoard})},
                                           {"fileIndex", Value(int64_t{kPageIndex})},
                                           {"fileGuid", Value(guid)},
                                           {"fileName", Value("page2.png")}})};
    UserDefaults::standard().set("wbFileDictionary", Value(Value::Dict{{std::to_string(kBoard), Value(entries)}}));
    canvas->drawPicture();
    page->m_graphicsobj_list = {stroke(1, 120), object(2, 5, {"{60, 300}", "{300, 420}"})};
    canvas->setWbPageData(page);
    settle();
    finger(1, UITouchPhase::Began, {40, 500});
    for (int i = 1; i <= 12; ++i) finger(1, UITouchPhase::Moved, {40.0 + 25 * i, 500 + 40 * std::sin(i * 0.6)});
    finger(1, UITouchPhase::Ended, {340, 500});
    settle();
    ASSERT_EQ(3u, page->m_graphicsobj_list.size());
    expectPicture("wbcanvas_document_page", 0.01);
}

TEST_F(WBPageInnerUIViewTest, EventsForAReleasedCanvasAreIgnored) {
    page->m_graphicsobj_list = {stroke(1)};
    canvas->setWbPageData(page);
    pageView->removeFromSuperview();
    canvas.reset();
    pageView.reset();
    add(kBoard, kPageIndex + 1, stroke(2));
    PeripheralService::sharedInstance()->markSignal.sendNext(pen::PenOptimizedPoint{10, 10, 1});
    settle();
    EXPECT_EQ((Ids{1}), listIds());
}

}  // namespace


