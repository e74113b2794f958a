// The whiteboard notify: each event of the component, called from a thread standing for its
// dispatcher thread with real core objects, reaches the delegate with app values and records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"
#include "RecordingWBDelegate.h"
#include "framecore/base/WTime.h"
#include "multiwhiteboard/MultiWBGlobalConfig.h"
#include "multiwhiteboard/WBContainer.h"
#include "multiwhiteboard/WBDocData.h"
#include "multiwhiteboard/WBGraphicsObj.h"

namespace {

using Lines = std::vector<std::string>;
using wbtest::ColorText;
using wbtest::RecordingWBDelegate;
namespace mwb = multiwhiteboard;

const _GUID kFile{0x0a1b2c3d, 4, 5, {6, 7, 8, 9, 10, 11, 12, 13}};
const std::string kFileText = "0a1b2c3d,0004,0005,06,07,08,09,0a,0b,0c,0d";

class WBNotifyTest : public ::testing::Test {
protected:
    void SetUp() override { notify.setDelegate(delegate); }
    // Runs f on a thread standing for the whiteboard's dispatcher thread.
    static void OnDispatcher(const std::function<void()>& f) { std::thread(f).join(); }

    std::shared_ptr<RecordingWBDelegate> delegate = std::make_shared<RecordingWBDelegate>();
    CMultiWBNotifyAdaptor notify;
};

TEST_F(WBNotifyTest, EveryEventReachesTheDelegateWithItsArgumentsConverted) {
    auto text = std::make_unique<mwb::WBTextGraphics>();
    text->m_id = 81;
    auto unknown = std::make_unique<mwb::WBLineGraphics>();
    unknown->m_obj_type = static_cast<mwb::WBObjectType>(14);
    struct Row {
        std::function<void()> call;
        Lines lines;
    };
    const std::vector<Row> rows = {
        {[&] { notify.OnConnectFail(); }, {"OnConnectFail"}},
        {[&] { notify.OnLoginRep(7); }, {"OnLoginRep 7"}},
        {[&] { notify.OnLogout(0); }, {"OnLogout NO"}},
        {[&] { notify.OnLogout(9); }, {"OnLogout YES"}},
        {[&] { notify.OnGetDocRep(); }, {"OnGetDocRep"}},
        {[&] { notify.OnCloseAllWB(); }, {"OnCloseAllWB"}},
        {[&] { notify.OnAddWB(3, 4, 5, "Plan \xE2\x80\x94 v2", 2); }, {"OnAddWB 3 4 5 Plan \xE2\x80\x94 v2 2"}},
        {[&] { notify.OnAddWB(3, 4, 5, nullptr, 2); }, {"OnAddWB 3 4 5  2"}},
        {[&] { notify.OnWBReady(3); }, {"OnWBReady 3"}},
        {[&] { notify.OnActiveWB(3); }, {"OnActiveWB 3"}},
        {[&] { notify.OnCloseWB(3); }, {"OnCloseWB 3"}},
        {[&] { notify.OnSetTotalPage(3, 12); }, {"OnSetTotalPage 3 12"}},
        {[&] { notify.OnSetScrollPosition(3, {-5, 70}); }, {"OnSetScrollPosition 3 {-5, 70}"}},
        {[&] { notify.OnSetCurZoom(3, 150); }, {"OnSetCurZoom 3 150"}},
        {[&] { notify.OnSetRotateAngle(3, 270); }, {"OnSetRotateAngle 3 270"}},
        {[&] { notify.OnSetCurPage(3, 2); }, {"OnSetCurPage 3 2"}},
        {[&] { notify.OnMessage(3, 2, "hi"); }, {"OnMessage 3 2 hi"}},
        {[&] { notify.OnAction(3, nullptr); }, {"OnAction 3 "}},
        {[&] { notify.OnSetIndicator(3, {2147483647, -2147483647 - 1}); },
         {"OnSetIndicator 3 {2.14748e+09, -2.14748e+09}"}},
        {[&] { notify.OnWillRecvFile(3, &kFile); }, {"OnWillRecvFile 3 " + kFileText}},
        {[&] { notify.OnWillRecvFile(3, nullptr); }, {"OnWillRecvFile 3 "}},
        {[&] { notify.OnRecvFileProgress(3, &kFile, 40); }, {"OnRecvFileProgress 3 " + kFileText + " 40"}},
        {[&] { notify.OnRecvFileComplete(3, &kFile); }, {"OnRecvFileComplete 3 " + kFileText}},
        {[&] { notify.OnStopRecvFile(3, &kFile); }, {"OnStopRecvFile 3 " + kFileText}},
        {[&] { notify.OnCanSendFile(3, &kFile); }, {"OnCanSendFile 3 " + kFileText}},
        {[&] { notify.OnSendFileProgress(3, &kFile, 60); }, {"OnSendFileProgress 3 " + kFileText + " 60"}},
        {[&] { notify.OnSendFileComplete(3, &kFile); }, {"OnSendFileComplete 3 " + kFileText}},
        {[&] { notify.OnWBFileConvertProgress(3, 80); }, {"OnWBFileConvertProgress 3 80"}},
        {[&] { notify.OnWBFileConvertComplete(3); }, {"OnWBFileConvertComplete 3"}},
        {[&] { notify.OnAddWBObject(3, 1, text.get()); }, {"OnAddWBObject 3 1 81"}},
        {[&] { notify.OnModifyWBObject(3, 1, text.get()); }, {"OnModifyWBObject 3 1 81"}},
        {[&] { notify.OnAddWBObject(3, 1, unknown.get()); }, {}},
        {[&] { notify.OnModifyWBObject(3, 1, unknown.get()); }, {}},
        {[&] { notify.OnAddWBObject(3, 1, nullptr); }, {}},
        {[&] { notify.OnInitWB(3, nullptr); }, {}},
        {[&] { notify.OnRemoveWBObject(3, 1, 0xFFFFFFF0u); }, {"OnRemoveWBObject 3 1 4294967280"}},
    };
    for (const Row& row : rows) {
        const size_t before = delegate->Lines().size();
        OnDispatcher(row.call);
        const Lines all = delegate->Lines();
        EXPECT_EQ(row.lines, Lines(all.begin() + static_cast<long>(before), all.end()))
            << (row.lines.empty() ? "(none)" : row.lines.front());
    }
}

TEST_F(WBNotifyTest, ObjectsBecomeRecordsOfTheirTypeWithColoursPointsAndFont) {
    auto text = std::make_unique<mwb::WBTextGraphics>();
    text->m_id = 81;
    text->m_point = {{1, 2}, {3, 4}};
    text->m_point_color = 0x000000FF;
    text->m_text = "note";
    text->m_text_color = 0x0000FF00;
    text->m_brush_color = 0x00FF0000;
    text->m_brush_style = 9;
    text->m_fill_mode = 2;
    text->m_line_style = 4;
    text->m_font.lfHeight = -24;
    text->m_font.lfWeight = 700;
    text->m_font.lfItalic = 2;
    text->m_font.lfUnderline = 0;
    text->m_font.lfStrikeOut = 1;
    auto picture = std::make_unique<mwb::WBPictureGraphics>();
    picture->m_file_guid = kFile;
    picture->m_file_name = "slide.png";
    picture->m_file_stream_pos = 10;
    picture->m_file_stream_length = 20;
    // A line object carrying the text type number, as drawings from the app travel.
    auto lineAsText = std::make_unique<mwb::WBLineGraphics>();
    lineAsText->m_obj_type = mwb::WB_OBJ_TEXT;
    lineAsText->m_point = {{5, 6}};
    OnDispatcher([&] {
        notify.OnAddWBObject(1, 0, text.get());
        notify.OnAddWBObject(1, 0, picture.get());
        notify.OnAddWBObject(1, 0, lineAsText.get());
    });
    const auto objects = delegate->Objects();
    ASSERT_EQ(3u, objects.size());

    const auto* t = dynamic_cast<const WBTextGraphics*>(objects[0].get());
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(81u, t->m_id);
    EXPECT_EQ(8, t->m_obj_type);
    EXPECT_EQ((std::vector<std::string>{"{1, 2}", "{3, 4}"}), t->m_point);
    EXPECT_EQ("(255,0,0,255)", ColorText(*t->m_point_color)) << "0x000000FF is pure red";
    EXPECT_EQ("(0,255,0,255)", ColorText(*t->m_text_color));
    EXPECT_EQ("(0,0,255,255)", ColorText(*t->m_brush_color));
    EXPECT_EQ("note", t->m_text);
    EXPECT_EQ(4, t->m_line_style);
    EXPECT_EQ(2, t->m_fill_mode);
    EXPECT_EQ(0, t->m_brush_style) << "brush style outside 1-6";
    EXPECT_EQ(-24, t->fontHeight);
    EXPECT_EQ(700, t->fontWeight);
    EXPECT_TRUE(t->fontItalic) << "italic byte 2";
    EXPECT_FALSE(t->fontUnderLine);
    EXPECT_TRUE(t->fontStrikeOut);

    const auto* p = dynamic_cast<const WBPictureGraphics*>(objects[1].get());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(kFileText, p->m_file_guid);
    EXPECT_EQ("slide.png", p->m_file_name);
    EXPECT_EQ(10u, p->m_file_stream_pos);
    EXPECT_EQ(20u, p->m_file_stream_length);

    const auto* l = dynamic_cast<const WBTextGraphics*>(objects[2].get());
    ASSERT_NE(nullptr, l) << "the record class follows the type number";
    EXPECT_EQ((std::vector<std::string>{"{5, 6}"}), l->m_point);
    EXPECT_TRUE(l->m_text.empty()) << "fields the object does not have stay empty";
}

TEST_F(WBNotifyTest, ASubFilePictureCarriesTheOperationsFileAndThePicturesData) {
    auto picture = std::make_unique<mwb::WBPictureGraphics>();
    picture->m_id = 55;
    picture->m_file_guid = _GUID{1, 2, 3, {}};
    picture->m_file_name = "page3.jpg";
    picture->m_file_stream_pos = 100;
    picture->m_file_stream_length = 2000;
    picture->m_fill_mode = 1;
    picture->m_point = {{0, 0}, {800, 600}};
    OnDispatcher([&] { notify.OnRecvSubFileComplete(4, &kFile, 3, picture.get()); });
    EXPECT_EQ(Lines{"OnRecvSubFileComplete 4 " + kFileText + " 3"}, delegate->Lines());
    const auto pic = delegate->LastPicture();
    ASSERT_NE(nullptr, pic);
    EXPECT_EQ(kFileText, pic->m_file_guid) << "the operation's file, not the picture's own";
    EXPECT_EQ("page3.jpg", pic->m_file_name);
    EXPECT_EQ(100u, pic->m_file_stream_pos);
    EXPECT_EQ(2000u, pic->m_file_stream_length);
    EXPECT_EQ(1, pic->m_fill_mode);
    EXPECT_EQ((std::vector<std::string>{"{0, 0}", "{800, 600}"}), pic->m_point);
    EXPECT_EQ(0u, pic->m_id);
    EXPECT_EQ(0, pic->m_obj_type);

    OnDispatcher([&] { notify.OnRecvSubFileComplete(4, &kFile, 4, nullptr); });
    ASSERT_NE(nullptr, delegate->LastPicture());
    EXPECT_EQ(kFileText, delegate->LastPicture()->m_file_guid);
    EXPECT_TRUE(delegate->LastPicture()->m_file_name.empty());
}

TEST_F(WBNotifyTest, ABoardsRecordKeepsItsPagesAndObjectsInOrderWithoutUnknownTypes) {
    mwb::WBData board;
    board.m_status.m_page = 2;
    board.m_status.m_userId = 1001;
    board.m_status.m_rightsIndex = 3;
    board.m_status.m_zoom = 120;
    board.m_status.m_roatationangle = 90;
    board.m_status.m_bkcolor_index = 4;
    board.m_status.m_bkcolor = 0x00FFFFFF;
    board.m_status.m_indicator_point = {5, -6};
    board.m_status.m_lefttop_position = {7, 8};
    board.m_status.m_name = "Plan";
    board.m_document.m_page_count = 3;
    board.m_document.m_page_size = {800, 600};
    board.m_document.m_doc_type = 2;
    board.m_document.m_is_save_stream_in_page = false;
    board.m_document.m_file_guid = kFile;
    board.m_document.m_file_name = "plan";
    board.m_document.m_filext_name = "pdf";
    for (uint32_t i = 1; i <= 3; ++i) {
        auto* page = new mwb::WBPageData();
        page->m_page_index = i;
        page->m_page_size = {800, static_cast<int32_t>(600 + i)};
        board.m_document.m_page_vector.push_back(page);
    }
    mwb::WBPageData& first = *board.m_document.m_page_vector[0];
    first.m_is_save_bgstream = true;
    first.SetBg(kFile, "bg.png", 0, 4096, true, {800, 600});
    auto* rect = new mwb::WBRectGraphics();
    auto* unknown = new mwb::WBLineGraphics();
    unknown->m_obj_type = static_cast<mwb::WBObjectType>(14);
    auto* pencil = new mwb::WBPencilGraphics();
    auto* text = new mwb::WBTextGraphics();
    first.m_graphicsobj_list = {rect, unknown, nullptr, pencil, text};
    auto* hand = new mwb::WBHandGraphics();
    board.m_document.m_page_vector[2]->m_graphicsobj_list = {hand};
    // A hole in the page list is skipped, as a page would be that cannot be read.
    board.m_document.m_page_vector.insert(board.m_document.m_page_vector.begin() + 1, nullptr);

    OnDispatcher([&] { notify.OnInitWB(6, &board); });
    EXPECT_EQ(Lines{"OnInitWB 6"}, delegate->Lines());
    const auto data = delegate->LastData();
    ASSERT_TRUE(data && data->m_status && data->m_document);
    const WBStatusData& s = *data->m_status;
    EXPECT_EQ(2, s.m_page);
    EXPECT_EQ(1001u, s.m_userId);
    EXPECT_EQ(3u, s.m_rightsIndex);
    EXPECT_EQ(120, s.m_zoom);
    EXPECT_EQ(90, s.m_roatationangle);
    EXPECT_EQ(4, s.m_bkcolor_index);
    EXPECT_EQ(0x00FFFFFFu, s.m_bkcolor);
    EXPECT_EQ((zmplatform::CGPoint{5, -6}), s.m_indicator_point);
    EXPECT_EQ((zmplatform::CGPoint{7, 8}), s.m_lefttop_position);
    EXPECT_EQ("Plan", s.m_name);
    const WBDocData& d = *data->m_document;
    EXPECT_EQ(3u, d.m_page_count);
    EXPECT_EQ((zmplatform::CGSize{800, 600}), d.m_page_size);
    EXPECT_EQ(2, d.m_doc_type);
    EXPECT_FALSE(d.m_is_save_stream_in_page);
    EXPECT_EQ(kFileText, d.m_file_guid);
    EXPECT_EQ("plan", d.m_file_name);
    EXPECT_EQ("pdf", d.m_filext_name);
    ASSERT_EQ(3u, d.m_page_vector.size());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, d.m_page_vector[i]->m_page_index);
        EXPECT_EQ((zmplatform::CGSize{800, 601.0 + i}), d.m_page_vector[i]->m_page_size);
    }
    const WBPageData& p1 = *d.m_page_vector[0];
    EXPECT_TRUE(p1.m_is_save_bgstream);
    ASSERT_NE(nullptr, p1.m_bg);
    EXPECT_EQ("bg.png", p1.m_bg->m_file_name);
    EXPECT_EQ(kFileText, p1.m_bg->m_file_guid);
    EXPECT_EQ(4096u, p1.m_bg->m_file_stream_length);
    EXPECT_EQ(8u, p1.m_bg->m_point.size()) << "the background's outline";
    EXPECT_EQ(nullptr, d.m_page_vector[1]->m_bg);
    std::vector<uint32_t> ids;
    std::vector<int64_t> types;
    for (const auto& o : p1.m_graphicsobj_list) {
        ids.push_back(o->m_id);
        types.push_back(o->m_obj_type);
    }
    EXPECT_EQ((std::vector<uint32_t>{rect->m_id, pencil->m_id, text->m_id}), ids);
    EXPECT_EQ((std::vector<int64_t>{5, 3, 8}), types);
    ASSERT_EQ(3u, p1.m_graphicsobj_list.size());
    EXPECT_NE(nullptr, dynamic_cast<const WBRectGraphics*>(p1.m_graphicsobj_list[0].get()));
    EXPECT_NE(nullptr, dynamic_cast<const WBPencilGraphics*>(p1.m_graphicsobj_list[1].get()));
    EXPECT_TRUE(d.m_page_vector[1]->m_graphicsobj_list.empty());
    ASSERT_EQ(1u, d.m_page_vector[2]->m_graphicsobj_list.size());
    EXPECT_NE(nullptr, dynamic_cast<const WBHandGraphics*>(d.m_page_vector[2]->m_graphicsobj_list[0].get()));
}

TEST_F(WBNotifyTest, ANewBoardIsRefusedWithoutADelegateAndTakesTheDelegatesAnswer) {
    delegate->addAnswer = false;
    EXPECT_FALSE(notify.AnswerAddWB(1, 2, 3, "b", 1));
    delegate->addAnswer = true;
    EXPECT_TRUE(notify.AnswerAddWB(1, 2, 3, "b", 1));
    notify.setDelegate({});
    EXPECT_FALSE(notify.AnswerAddWB(1, 2, 3, "b", 1));
    EXPECT_EQ(2u, delegate->Lines().size());
    // A delegate that is gone counts as none.
    auto shortLived = std::make_shared<RecordingWBDelegate>();
    notify.setDelegate(shortLived);
    shortLived.reset();
    EXPECT_FALSE(notify.AnswerAddWB(1, 2, 3, "b", 1));
    OnDispatcher([&] { notify.OnWBReady(1); });
}

class WBNotifyClockTest : public WBNotifyTest {
protected:
    void SetUp() override {
        WBNotifyTest::SetUp();
        WBASELIB::TestClock::Install(true);
    }
    void TearDown() override { WBASELIB::TestClock::Uninstall(); }
};

TEST_F(WBNotifyClockTest, BackgroundChangesArriveHalfASecondAfterTheyAreReportedEach) {
    const uint64_t start = WBASELIB::GetTickCount64();
    std::thread dispatcher([&] {
        notify.OnSetWBBkColor(2, 1, 0x000000FF);
        notify.OnSetWBBkColor(2, 17, 0x00123456);
        notify.OnSetCurPage(2, 4);
    });
    // Drive the clock until the three events are in, bounded in real time: a dispatcher thread
    // starved on a busy machine must not see the clock stop before its waits began.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (delegate->Lines().size() < 3 && std::chrono::steady_clock::now() < giveUp) {
        WBASELIB::TestClock::Advance(10);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    dispatcher.join();
    const Lines lines = delegate->Lines();
    ASSERT_EQ(3u, lines.size());
    uint32_t palette1 = 0;
    ASSERT_TRUE(mwb::MultiWBGlobalConfig::GetBkColorByIndex(1, &palette1));
    EXPECT_EQ("OnSetWBBkColor 2 " + ColorText(wbconvert::ColorFromColorRef(palette1)) + " (255,0,0,255)", lines[0]);
    EXPECT_EQ("OnSetWBBkColor 2 (86,52,18,255) (86,52,18,255)", lines[1])
        << "an index outside the palette carries the reported colour";
    EXPECT_EQ("OnSetCurPage 2 4", lines[2]) << "later events wait behind the change";
    const auto times = delegate->BkColorTimes();
    ASSERT_EQ(2u, times.size());
    EXPECT_GE(times[0] - start, 500u);
    EXPECT_GE(times[1] - times[0], 500u);
}

}  // namespace
