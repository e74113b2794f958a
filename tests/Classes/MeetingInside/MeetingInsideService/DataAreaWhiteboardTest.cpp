// The data area service as the whiteboard component's one receiver: events republished on their
// subjects (object events on the main loop 100 ms later, on the test clock), the picture objects
// it keeps and the file cache they drive, the replaying subjects, the share permission tip, and a
// fresh service after destroy.
#include "Classes/MeetingInside/MeetingInsideService/DataAreaService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Classes/records/NetworkSettings.h"
#include "framecore/base/WTime.h"
#include "platform/MainLoop.h"
#include "platform/quartz/Image.h"
#include "platform/uikit/UIApplication.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using zmplatform::rx::Unit;

const char* kGuid = "0a0b0c0d,0001,0002,03,04,05,06,07,08,09,0a";
const char* kFolder = "{0a0b0c0d-0001-0002-0304-05060708090a}";

// A subject's record as text: "u" for no payload, fields joined by " ".
std::string Field(Unit) { return "u"; }
std::string Field(const std::string& s) { return s; }
std::string Field(zmplatform::CGPoint p) { return "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")"; }
template <class N>
    requires std::is_integral_v<N>
std::string Field(N n) {
    return std::to_string(n);
}
template <class... Ts>
std::string Field(const std::tuple<Ts...>& t) {
    std::string out;
    std::apply([&](const auto&... f) { ((out += (out.empty() ? "" : " ") + Field(f)), ...); }, t);
    return out;
}

class DataAreaServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("ZM_DATA_DIR"))
            m_oldData = old;
        setenv("ZM_DATA_DIR", m_tmp.str().c_str(), 1);
        zmplatform::UIDeviceProfile::phone().apply();
        WBASELIB::TestClock::Install(true);
        service = DataAreaService::instance();
        root = fs::path(service->wbFolderName());
    }
    void TearDown() override {
        service.reset();
        DataAreaService::destroy();
        loop.RunUntilIdle();
        WBASELIB::TestClock::Uninstall();
        if (m_oldData)
            setenv("ZM_DATA_DIR", m_oldData->c_str(), 1);
        else
            unsetenv("ZM_DATA_DIR");
    }
    // Moves the test clock and runs what came due on the main loop.
    void Advance(uint64_t ms) {
        WBASELIB::TestClock::Advance(ms);
        loop.RunUntilIdle();
    }
    // Runs f on a thread standing for the component's dispatcher thread.
    static void OnComponentThread(const std::function<void()>& f) { std::thread(f).join(); }

    static std::shared_ptr<WBPencilGraphics> stroke(uint32_t id) {
        auto s = std::make_shared<WBPencilGraphics>();
        s->m_obj_type = 3;
        s->m_id = id;
        s->m_point = {"{0, 0}", "{10, 10}"};
        return s;
    }
    static std::shared_ptr<WBPictureGraphics> picture(uint32_t id, const std::string& name) {
        auto p = std::make_shared<WBPictureGraphics>();
        p->m_obj_type = 10;
        p->m_id = id;
        p->m_file_guid = kGuid;
        p->m_file_name = name;
        p->m_point = {"{0, 0}", "{40, 30}"};
        return p;
    }
    static std::shared_ptr<WBData> board(std::vector<std::shared_ptr<WBPageData>> pages, std::string fileName = "") {
        auto data = std::make_shared<WBData>();
        data->m_status = std::make_shared<WBStatusData>();
        data->m_document = std::make_shared<WBDocData>();
        data->m_document->m_page_count = static_cast<uint32_t>(pages.size());
        data->m_document->m_page_vector = std::move(pages);
        data->m_document->m_file_name = std::move(fileName);
        return data;
    }
    static std::shared_ptr<WBPageData> page(uint32_t index, std::vector<std::shared_ptr<WBGraphicsObj>> objects) {
        auto p = std::make_shared<WBPageData>();
        p->m_page_index = index;
        p->m_graphicsobj_list = std::move(objects);
        return p;
    }

    zmtest::TempDir m_tmp;
    std::optional<std::string> m_oldData;
    zmplatform::MainLoop loop;
    std::shared_ptr<DataAreaService> service;
    fs::path root;
};

TEST_F(DataAreaServiceTest, ObjectEventsArriveInOrderOnTheMainLoopAfterTheDelay) {
    std::vector<int64_t> got;
    std::vector<std::thread::id> threads;
    auto note = [&](int64_t id) {
        got.push_back(id);
        threads.push_back(std::this_thread::get_id());
    };
    service->signalAddWBObject.signal().subscribe([&](const auto& t) { note(std::get<2>(t)->m_id); });
    service->signalModifyWBObject.signal().subscribe([&](const auto& t) { note(100 + std::get<2>(t)->m_id); });
    service->signalRemoveWBObject.signal().subscribe([&](const auto& t) { note(200 + std::get<2>(t)); });

    OnComponentThread([&] { service->OnAddWBObject(1, 1, stroke(11)); });
    Advance(10);
    OnComponentThread([&] { service->OnAddWBObject(1, 1, stroke(12)); });
    OnComponentThread([&] { service->OnModifyWBObject(1, 1, stroke(11)); });
    OnComponentThread([&] { service->OnRemoveWBObject(1, 1, 77); });  // no picture of that id: sent all the same
    Advance(89);
    EXPECT_TRUE(got.empty());
    Advance(1);
    EXPECT_EQ(got, (std::vector<int64_t>{11}));
    Advance(10);
    EXPECT_EQ(got, (std::vector<int64_t>{11, 12, 111, 277}));
    for (const auto& t : threads)
        EXPECT_EQ(t, std::this_thread::get_id()) << "sent on the main loop";
}

TEST_F(DataAreaServiceTest, BoardInitialisationKeepsPicturesAndLocalDocument) {
    int inits = 0;
    service->signalInitWB.signal().subscribe([&](const auto&) { ++inits; });

    // No page: nothing at all.
    std::ofstream(root / "doc.pdf") << "pdf";
    OnComponentThread([&] { service->OnInitWB(4, board({}, "doc.pdf")); });
    EXPECT_EQ(inits, 0);
    EXPECT_TRUE(service->fileCache().entries(4).empty());

    auto pic = picture(31, "a.jpg");
    OnComponentThread([&] {
        service->OnInitWB(4, board({page(1, {stroke(1)}), page(3, {pic, stroke(2)})}, "doc.pdf"));
    });
    EXPECT_EQ(inits, 1);
    const auto pictures = service->wbPictureObjectArray();
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]->m_page_index, 2);
    const auto entries = service->fileCache().entries(4);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("fileName").asText(), "doc.pdf");

    // A document name that climbs out of the folder is not looked up.
    OnComponentThread([&] { service->OnInitWB(5, board({page(1, {})}, "../doc.pdf")); });
    EXPECT_EQ(inits, 2);
    EXPECT_TRUE(service->fileCache().entries(5).empty());
}

TEST_F(DataAreaServiceTest, PictureObjectsDriveTheFileCache) {
    std::vector<int32_t> addedPages;
    std::shared_ptr<const WBGraphicsObj> added;
    service->signalAddWBObject.signal().subscribe([&](const auto& t) {
        addedPages.push_back(std::get<1>(t));
        added = std::get<2>(t);
    });
    std::vector<std::string> extensions;
    service->signalRecvFileComplete.signal().subscribe([&](const auto& t) { extensions.push_back(std::get<2>(t)); });

    // A picture on page 3 is kept with index 2; the signal carries page 3.
    OnComponentThread([&] { service->OnAddWBObject(6, 3, picture(41, "p.jpg")); });
    ASSERT_EQ(service->wbPictureObjectArray().size(), 1u);
    EXPECT_EQ(service->wbPictureObjectArray()[0]->m_page_index, 2);
    Advance(100);
    EXPECT_EQ(addedPages, (std::vector<int32_t>{3}));

    // Its file arrives (larger than the screen): one entry, and the picture shrunk on disk.
    fs::create_directories(root / kFolder);
    std::ofstream(root / kFolder / "p.jpg", std::ios::binary)
        << zmplatform::EncodeJpeg(zmplatform::Bitmap(2000, 1500, 0xFF808080u), 90);
    OnComponentThread([&] { service->OnRecvFileComplete(6, kGuid); });
    EXPECT_EQ(extensions, (std::vector<std::string>{"jpg"}));
    auto entries = service->fileCache().entries(6);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("fileIndex").asInt(), 2);
    loop.RunUntilIdle();
    const auto shrunk = zmplatform::UIImage::imageWithContentsOfFile((root / kFolder / "p.jpg").string());
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->pixelWidth(), 1334);  // the phone's 667 x 2 pixels

    // Moved: the kept object and the entry take the new points. The object the main loop was
    // given with the add event is not written from the component's thread: it keeps its points.
    const auto kept = service->wbPictureObjectArray()[0];
    auto moved = picture(41, "p.jpg");
    moved->m_point = {"{50, 60}", "{90, 90}"};
    OnComponentThread([&] { service->OnModifyWBObject(6, 3, moved); });
    EXPECT_EQ(service->wbPictureObjectArray()[0]->m_point, moved->m_point);
    EXPECT_EQ(service->wbPictureObjectArray()[0]->m_file_name, "p.jpg");
    ASSERT_TRUE(added);
    EXPECT_EQ(dynamic_cast<const WBPointGraphics&>(*added).m_point, picture(41, "p.jpg")->m_point);
    EXPECT_EQ(kept->m_point, picture(41, "p.jpg")->m_point);
    entries = service->fileCache().entries(6);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].at("point")[0].asText(), "{50, 60}");

    // Removed: the entry and the file go.
    OnComponentThread([&] { service->OnRemoveWBObject(6, 3, 41); });
    EXPECT_TRUE(service->wbPictureObjectArray().empty());
    EXPECT_TRUE(service->fileCache().entries(6).empty());
    EXPECT_FALSE(fs::exists(root / kFolder / "p.jpg"));
}

TEST_F(DataAreaServiceTest, EventsReachTheirOwnSubjects) {
    std::vector<std::string> seen;
    service->signalSaveWhiteBoard.signal().subscribe([&](uint32_t id) { seen.push_back("save " + std::to_string(id)); });
    service->signalCloseWB.signal().subscribe([&](uint32_t id) { seen.push_back("close " + std::to_string(id)); });
    service->signalAddWB.signal().subscribe([&](const auto& t) {
        seen.push_back("add " + std::to_string(std::get<0>(t)) + " " + std::get<1>(t) + " " + std::to_string(std::get<2>(t)));
    });
    service->signalCloseAllWB.signal().subscribe([&](Unit) { seen.push_back("close all"); });
    service->signalMessage.signal().subscribe([&](const auto& t) { seen.push_back("message " + std::get<2>(t)); });
    service->signalRecvSubFileComplete.signal().subscribe([&](const auto& t) {
        seen.push_back("page " + std::to_string(std::get<2>(t)) + (std::get<3>(t) ? " pic" : " none"));
    });

    bool wanted = false;
    OnComponentThread([&] {
        service->OnCloseWB(3);
        wanted = service->OnAddWB(9, 1001, 2, "Sketch", 1);
        service->OnMessage(9, 1, "hi");
        service->OnRecvSubFileComplete(9, kGuid, 2, picture(0, "page2.png"));
        service->OnRecvSubFileComplete(9, kGuid, 3, nullptr);
    });
    EXPECT_TRUE(wanted);
    ASSERT_EQ(service->fileCache().entries(9).size(), 1u);  // the page without a picture has no GUID
    OnComponentThread([&] { service->OnCloseAllWB(); });
    EXPECT_EQ(seen, (std::vector<std::string>{"save 3", "add 9 Sketch 1", "message hi", "page 2 pic", "page 3 none",
                                              "close all"}));
    EXPECT_TRUE(service->fileCache().entries(9).empty()) << "closing every board clears the cache";
}

// The component events the service passes on unchanged: each, fired on the component's thread,
// reaches its own subject (and no other of the table) once, on that thread, with its fields.
TEST_F(DataAreaServiceTest, PlainEventsReachTheirSubjectWithTheirFields) {
    std::vector<std::pair<std::string, std::string>> seen;  // subject, record
    std::vector<std::thread::id> threads;
    auto watch = [&](const char* name, const auto& subject) {
        subject.signal().subscribe([&, name](const auto& v) {
            seen.emplace_back(name, Field(v));
            threads.push_back(std::this_thread::get_id());
        });
    };
    struct Case {
        const char* subject;
        std::function<void(DataAreaService&)> fire;
        std::string record;
    };
    const std::vector<Case> cases = {
        {"connectFail", [](DataAreaService& s) { s.OnConnectFail(); }, "u"},
        {"loginRep", [](DataAreaService& s) { s.OnLoginRep(0); }, "u"},
        {"logout", [](DataAreaService& s) { s.OnLogout(true); }, "u"},
        {"getDocRep", [](DataAreaService& s) { s.OnGetDocRep(); }, "u"},
        {"ready", [](DataAreaService& s) { s.OnWBReady(4); }, "4"},
        {"active", [](DataAreaService& s) { s.OnActiveWB(5); }, "5"},
        {"totalPage", [](DataAreaService& s) { s.OnSetTotalPage(6, 12); }, "6 12"},
        {"scroll", [](DataAreaService& s) { s.OnSetScrollPosition(7, {30, -40}); }, "7 (30,-40)"},
        {"zoom", [](DataAreaService& s) { s.OnSetCurZoom(8, 150); }, "8 150"},
        {"page", [](DataAreaService& s) { s.OnSetCurPage(9, 3); }, "9 3"},
        {"action", [](DataAreaService& s) { s.OnAction(10, "clear"); }, "10 clear"},
        {"indicator", [](DataAreaService& s) { s.OnSetIndicator(11, {5, 6}); }, "11 (5,6)"},
        {"willRecv", [](DataAreaService& s) { s.OnWillRecvFile(12, "a.pdf"); }, "12 a.pdf"},
        {"recvProgress", [](DataAreaService& s) { s.OnRecvFileProgress(13, "b.pdf", 42); }, "13 b.pdf 42"},
        {"stopRecv", [](DataAreaService& s) { s.OnStopRecvFile(14, "c.pdf"); }, "14 c.pdf"},
        {"sendProgress", [](DataAreaService& s) { s.OnSendFileProgress(15, "d.pdf", 77); }, "15 d.pdf 77"},
        {"sendComplete", [](DataAreaService& s) { s.OnSendFileComplete(16, "e.pdf"); }, "16 e.pdf"},
        {"convertProgress", [](DataAreaService& s) { s.OnWBFileConvertProgress(17, 64); }, "17 64"},
        {"convertComplete", [](DataAreaService& s) { s.OnWBFileConvertComplete(18); }, "18"},
    };
    watch("connectFail", service->signalConnectFail);
    watch("loginRep", service->signalLoginRep);
    watch("logout", service->signalLogout);
    watch("getDocRep", service->signalGetDocRep);
    watch("ready", service->signalWBReady);
    watch("active", service->signalActiveWB);
    watch("totalPage", service->signalSetTotalPage);
    watch("scroll", service->signalSetScrollPosition);
    watch("zoom", service->signalSetCurZoom);
    watch("page", service->signalSetCurPage);
    watch("action", service->signalAction);
    watch("indicator", service->signalSetIndicator);
    watch("willRecv", service->signalWillRecvFile);
    watch("recvProgress", service->signalRecvFileProgress);
    watch("stopRecv", service->signalStopRecvFile);
    watch("sendProgress", service->signalSendFileProgress);
    watch("sendComplete", service->signalSendFileComplete);
    watch("convertProgress", service->signalWBFileConvertProgress);
    watch("convertComplete", service->signalWBFileConvertComplete);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        seen.clear();
        threads.clear();
        std::thread::id component;
        OnComponentThread([&] {
            component = std::this_thread::get_id();
            c.fire(*service);
        });
        Advance(DataAreaService::kObjectEventDelayMs);  // nothing is due later either
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, c.subject);
        EXPECT_EQ(seen[0].second, c.record);
        EXPECT_EQ(threads[0], component);
    }
}

TEST_F(DataAreaServiceTest, BehaviourSubjectsReplayTheirLatestValue) {
    using Colour = std::optional<std::tuple<uint32_t, zmplatform::UIColor, zmplatform::UIColor>>;
    std::vector<Colour> early, late;
    service->signalSetWBBkColor.signal().subscribe([&](const Colour& c) { early.push_back(c); });
    ASSERT_EQ(early.size(), 1u);
    EXPECT_FALSE(early[0]);

    OnComponentThread([&] {
        service->OnSetWBBkColor(2, zmplatform::UIColor::whiteColor(), zmplatform::UIColor::whiteColor());
        service->OnSetWBBkColor(2, zmplatform::UIColor::blackColor(), zmplatform::UIColor::redColor());
    });
    service->signalSetWBBkColor.signal().subscribe([&](const Colour& c) { late.push_back(c); });
    ASSERT_EQ(late.size(), 1u);
    ASSERT_TRUE(late[0]);
    EXPECT_EQ(std::get<2>(*late[0]), zmplatform::UIColor::redColor());
    EXPECT_EQ(early.size(), 3u);

    std::optional<std::tuple<uint32_t, int32_t>> angle{std::make_tuple(0u, -1)};
    OnComponentThread([&] { service->OnSetRotateAngle(2, 90); });
    service->signalSetRotateAngle.signal().subscribe([&](const auto& a) { angle = a; });
    ASSERT_TRUE(angle);
    EXPECT_EQ(std::get<1>(*angle), 90);
}

TEST_F(DataAreaServiceTest, PermissionTipWhenWhiteboardSharingIsNotAllowed) {
    std::vector<std::string> tips;
    service->signalCheckSharePermissionTip.signal().subscribe([&](const std::string& t) { tips.push_back(t); });
    // No role has been given in this process: sharing is not allowed.
    EXPECT_FALSE(service->checkHaveWhiteBoardSharePermission());
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_FALSE(tips[0].empty());
}

TEST_F(DataAreaServiceTest, ReceiveDataNeedsTheNetworkSettingAndAnActiveApp) {
    const auto net = ZMNetworking::shareInstance();
    zmplatform::rx::BehaviorSubject<bool> active(true);
    std::vector<int> got;
    bool ended = false;
    service->signalReceiveData(active.signal())
        .subscribe([&](int v) { got.push_back(v); }, nullptr, [&] { ended = true; });
    net->networkSettingReceive.set(true);
    active.sendNext(false);
    active.sendNext(true);
    net->networkSettingReceive.set(false);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), 1);
    EXPECT_EQ(std::vector<int>(got.end() - 3, got.end()), (std::vector<int>{0, 1, 0}));
    net->networkSettingReceive.set(true);
    service.reset();
    DataAreaService::destroy();
    EXPECT_TRUE(ended) << "the signal ends with the service";
}

TEST_F(DataAreaServiceTest, DestroyGivesAFreshServiceWithAnEmptyCache) {
    service->markTool = 2;
    service->isCanMark = true;
    service->isFirstSaveWBPrompt = false;
    service->isFirstCanNotMark = false;
    service->isInMaringVc.set(true);
    OnComponentThread([&] {
        service->OnAddWBObject(1, 1, picture(5, "x.jpg"));
        service->OnRecvSubFileComplete(1, kGuid, 1, picture(0, "p1.png"));
    });
    ASSERT_FALSE(service->fileCache().entries(1).empty());
    bool completed = false;
    service->signalActiveWB.signal().subscribe([](uint32_t) {}, nullptr, [&] { completed = true; });
    auto old = service;
    service.reset();
    DataAreaService::destroy();
    EXPECT_TRUE(completed);

    service = DataAreaService::instance();
    EXPECT_NE(service, old);
    EXPECT_EQ(service->markTool, 0u);
    EXPECT_FALSE(service->isCanMark);
    EXPECT_TRUE(service->isFirstSaveWBPrompt);
    EXPECT_TRUE(service->isFirstCanNotMark);
    EXPECT_FALSE(service->isInMaringVc.get());
    EXPECT_EQ(service->currentPenColor, DataAreaService::kDefaultPenColor);
    EXPECT_TRUE(service->wbPictureObjectArray().empty());
    EXPECT_TRUE(service->fileCache().entries(1).empty());
    EXPECT_FALSE(zmplatform::UserDefaults::standard().contains(WBFileCache::kDefaultsKey));
    // A delayed object event of the old service still arrives without harm.
    Advance(100);
}

// The component's thread adds, moves and removes pictures and reports their files while the main
// thread reads the kept pictures and then destroys the service; the object events still due
// arrive after destroy. Nothing is written that the other thread reads (the thread sanitizer
// build reports it), and nothing of the old service outlives destroy but its pending events.
TEST_F(DataAreaServiceTest, ComponentEventsRacingTheMainThreadAndDestroy) {
    auto old = service;  // held by the component while it calls its receiver
    size_t added = 0;
    old->signalAddWBObject.signal().subscribe([&](const auto&) { ++added; });
    std::atomic<uint32_t> reported{0};
    std::thread component([old, &reported] {
        for (uint32_t id = 1; id <= 300; ++id) {
            reported = id;
            old->OnAddWBObject(3, 1, picture(id, "x.jpg"));
            auto moved = picture(id, "x.jpg");
            moved->m_point = {"{100, 100}", "{200, 200}"};
            old->OnModifyWBObject(3, 1, moved);
            if (id % 50 == 0)
                old->OnRecvFileComplete(3, kGuid);
            if (id % 2 == 0)
                old->OnRemoveWBObject(3, 1, id);
        }
    });
    size_t points = 0;
    // Read while the component is half way.
    while (reported < 150)
        for (const auto& pic : old->wbPictureObjectArray())
            for (const auto& point : pic->m_point)
                points += point.size();
    service.reset();
    DataAreaService::destroy();
    component.join();
    Advance(100);
    EXPECT_EQ(added, 0u) << "the subjects were completed by destroy";
    EXPECT_EQ(old->wbPictureObjectArray().size(), 150u);
    old.reset();
    service = DataAreaService::instance();
    EXPECT_TRUE(service->wbPictureObjectArray().empty());
}

}  // namespace
