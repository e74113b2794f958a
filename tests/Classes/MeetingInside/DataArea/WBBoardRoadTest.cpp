// A board on the real whiteboard road: three sessions of the real whiteboard over the fake
// whiteboard server on 127.0.0.1. The maker opens a board owned by the local user; its shared
// record, given three pages, is what the other two load. "Here" reports through the bridge's
// notify to the data area service, and its board view (made from the service's record, as the
// data area makes it) shows the board; "there" is a second participant. A page turned there
// is shown here (the service's page event applied as the data area applies it); a swipe here by
// the board's owner goes out through the data area's whiteboard operator, whose component (the
// container's stand-in) passes it on to this session's real whiteboard, and turns the page
// there.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "tests/Classes/MeetingInside/DataArea/BoardFixture.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"

namespace {

using namespace zmplatform;
using boardtest::BoardFixture;

class WBBoardRoadTest : public BoardFixture {
public:
    void TearDown() override {
        fakeav::Locked([](fakeav::Settings& s) { s.whiteboard.passOnSetCurPage = nullptr; });
        pages.dispose();
        here.reset();
        there.reset();
        maker.reset();
        if (server) server->Stop();
        server.reset();
        stack.reset();  // its threads, some started on first use, before the harness counts
        notifyHere.setDelegate({});
        BoardFixture::TearDown();
    }
    // Waits in real time, the test clock moving along, for the whiteboards' threads.
    bool until(const std::function<bool()>& done) {
        return zmtest::WaitUntil([&] {
            advance(10);
            return done();
        }, std::chrono::milliseconds(30000));
    }
    std::unique_ptr<wbtest::Participant> Joined(uint32_t user) {
        auto p = std::make_unique<wbtest::Participant>(*stack);
        EXPECT_TRUE(p->Ok());
        EXPECT_EQ(0, p->Join(user, server->AddrLink(), zmpeer::FakeWhiteboardServer::kAppId));
        EXPECT_TRUE(until([&] { return p->notify.Has("GetDocRep"); }));
        EXPECT_EQ(0, p->wb->SetAccessMode(wbtest::kFullAccess));
        return p;
    }

    std::unique_ptr<zmpeer::SessionStack> stack = std::make_unique<zmpeer::SessionStack>();
    std::unique_ptr<zmpeer::FakeWhiteboardServer> server = std::make_unique<zmpeer::FakeWhiteboardServer>(*stack);
    CMultiWBNotifyAdaptor notifyHere;
    std::unique_ptr<wbtest::Participant> maker, there, here;
    rx::CompositeDisposable pages;
};

TEST_F(WBBoardRoadTest, PagesTurnedThereShowHereAndTheOwnersSwipeTurnsThem) {
    ASSERT_TRUE(stack->Ok());
    ASSERT_TRUE(server->SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
    ASSERT_TRUE(server->Start());
    maker = Joined(7);
    const uint32_t id = maker->wb->Open(kLocal, 0, "Plan", nullptr, 0);
    ASSERT_NE(0u, id);
    // The shared record of the board, with three pages.
    std::string doc;
    ASSERT_TRUE(until([&] {
        doc = server->Document();
        return doc.find("Count=\"1\"") != std::string::npos;
    })) << doc;
    doc.replace(doc.find("Count=\"1\""), 9, "Count=\"3\"");
    ASSERT_TRUE(server->SetDocument(doc));
    there = Joined(8);

    std::shared_ptr<WBData> record;
    auto inits = service->signalInitWB.signal().subscribe([&](const auto& t) {
        // The whiteboard's thread: the record is read on the main thread, as the data area does.
        DispatchQueue::main().async([&record, data = std::get<1>(t)] {
            if (data && data->m_document && data->m_document->m_page_vector.size() == 3) record = data;
        });
    });
    notifyHere.setDelegate(service);
    here = std::make_unique<wbtest::Participant>(*stack);
    ASSERT_TRUE(here->Ok());
    ASSERT_EQ(0, here->Create(multiwhiteboard::WB_OPENMODE_NETSHARE, kLocal, server->AddrLink(),
                              zmpeer::FakeWhiteboardServer::kAppId, &notifyHere));
    ASSERT_TRUE(until([&] { return record != nullptr; }));
    inits.dispose();
    ASSERT_EQ(0, here->wb->SetAccessMode(wbtest::kFullAccess));

    Activate(id);
    Place(MakeBoard(id, record));
    ASSERT_EQ(3, board->totalPage);
    ASSERT_EQ(0, board->currentPageIndex());
    ASSERT_TRUE(board->scrollView()->isScrollEnabled()) << "the owner may swipe";
    // A page the core set, applied as the data area applies it: not sent back.
    pages.add(service->signalSetCurPage.signal().deliverOnMainThread().subscribe([this](const auto& t) {
        if (!board || std::get<0>(t) != board->wbid) return;
        service->isHandSetCurPage = false;
        board->current_Page = std::get<1>(t);
        board->setCurrentPageIndex(std::get<1>(t) - 1, false);
        board->updataScrollAvailable();
    }));

    MarkBoard();
    ASSERT_EQ(0, there->wb->SetCurPage(id, 3));
    ASSERT_TRUE(until([&] { return board->currentPageIndex() == 2; }));
    settle();
    ASSERT_NE(nullptr, board->currentPageView());
    EXPECT_EQ(3u, board->currentPageView()->wbPageData()->m_page_index);
    EXPECT_DOUBLE_EQ(2 * board->bounds().size.width, board->scrollView()->contentOffset().x);
    EXPECT_TRUE(Board("SetCurPage").empty()) << "a page from the core is not sent back";

    // The owner swipes back to page 2: the other session turns too.
    fakeav::Locked([&](fakeav::Settings& s) {
        s.whiteboard.passOnSetCurPage = [&](uint32_t wb, int32_t page) { here->wb->SetCurPage(wb, page); };
    });
    Run("swipe paginatorScrollView right");
    advance(2000);
    EXPECT_EQ(1, board->currentPageIndex());
    EXPECT_EQ(2, board->current_Page);
    ASSERT_TRUE(until([&] { return there->notify.Has("Page " + std::to_string(id) + " 2"); }))
        << ::testing::PrintToString(there->notify.Calls());
}

}  // namespace
