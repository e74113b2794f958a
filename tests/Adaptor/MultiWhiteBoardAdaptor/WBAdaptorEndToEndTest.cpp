// The whiteboard bridge between two participants of the real whiteboard component, both logged
// in to the fake whiteboard server on 127.0.0.1: a drawing the app hands over, made into a core
// object as the operation adaptor makes it, reaches the other participant's whiteboard service through its
// notify as a record of its type with its points and colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Adaptor/MultiWhiteBoardAdaptor/MultiWBNotifyAdaptor.h"
#include "Adaptor/MultiWhiteBoardAdaptor/WBGraphicsConverters.h"
#include "RecordingWBDelegate.h"
#include "multiwhiteboard/WBGraphicsObj.h"
#include "tests/multiwhiteboard/WhiteboardParticipant.h"
#include "tests/peers/whiteboard/FakeWhiteboardServer.h"

namespace {

using wbtest::Participant;
using wbtest::RecordingWBDelegate;
using zmpeer::FakeWhiteboardServer;

constexpr auto kBound = std::chrono::milliseconds(20000);
bool Until(const std::function<bool()>& done) { return zmtest::WaitUntil(done, kBound); }

bool HasLine(const RecordingWBDelegate& d, const std::string& line) {
    const auto lines = d.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WBBridgeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stack.Ok());
        ASSERT_TRUE(server.SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
        ASSERT_TRUE(server.Start());
        notifyB.setDelegate(delegateB);
    }
    void TearDown() override {
        b.reset();
        a.reset();
        server.Stop();
    }

    zmpeer::SessionStack stack;
    FakeWhiteboardServer server{stack};
    // B's notify outlives B's component, which calls it until released.
    CMultiWBNotifyAdaptor notifyB;
    std::shared_ptr<RecordingWBDelegate> delegateB = std::make_shared<RecordingWBDelegate>();
    std::unique_ptr<Participant> a;
    std::unique_ptr<Participant> b;
};

TEST_F(WBBridgeEndToEndTest, ADrawingFromTheAppArrivesAtTheOtherParticipantAsARecordOfItsType) {
    a = std::make_unique<Participant>(stack);
    ASSERT_TRUE(a->Ok());
    ASSERT_EQ(0, a->Join(1, server.AddrLink(), FakeWhiteboardServer::kAppId));
    ASSERT_TRUE(Until([&] { return a->notify.Has("GetDocRep"); }));
    ASSERT_EQ(0, a->wb->SetAccessMode(wbtest::kFullAccess));
    b = std::make_unique<Participant>(stack);
    ASSERT_TRUE(b->Ok());
    ASSERT_EQ(0, b->Create(multiwhiteboard::WB_OPENMODE_NETSHARE, 2, server.AddrLink(), FakeWhiteboardServer::kAppId,
                           &notifyB));
    ASSERT_TRUE(Until([&] { return HasLine(*delegateB, "OnGetDocRep"); }))
        << ::testing::PrintToString(delegateB->Lines());

    const uint32_t board = a->wb->Open(1, 0, "Sketches", nullptr, 0);
    ASSERT_NE(0u, board);
    ASSERT_TRUE(Until([&] { return HasLine(*delegateB, "OnWBReady " + std::to_string(board)); }))
        << ::testing::PrintToString(delegateB->Lines());

    struct Case {
        int64_t type;
        std::vector<std::string> points;
        std::vector<std::string> arrived;
    };
    // A shape's bounding rectangle as its eight-point outline, clockwise from the top-left corner.
    const std::vector<std::string> outline = {"{1, 2}",   "{15, 2}",  "{30, 2}", "{30, 21}",
                                              "{30, 40}", "{15, 40}", "{1, 40}", "{1, 21}"};
    const std::vector<Case> cases = {
        {3, {"{10.7, 20.2}", "{11, 21}", "{1e300, garbage}"}, {"{10, 20}", "{11, 21}", "{2147483647, 0}"}},
        {5, outline, outline},
        {7, outline, outline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WBLineGraphics record;
        record.m_obj_type = c.type;
        record.m_point = c.points;
        record.m_point_width = 4;
        record.m_point_color = zmplatform::UIColor(1.0, 0.0, 0.0, 1.0);
        multiwhiteboard::WBLineGraphics* core = wbconvert::NewCoreObjectFromRecord(record);
        ASSERT_NE(nullptr, core);
        const uint32_t id = core->m_id;
        ASSERT_EQ(0, a->wb->AddObject(board, 1, core));

        std::shared_ptr<WBGraphicsObj> arrived;
        ASSERT_TRUE(Until([&] {
            for (const auto& o : delegateB->Objects())
                if (o && o->m_id == id) arrived = o;
            return arrived != nullptr;
        })) << ::testing::PrintToString(delegateB->Lines());
        EXPECT_EQ(c.type, arrived->m_obj_type);
        const auto* line = dynamic_cast<const WBLineGraphics*>(arrived.get());
        ASSERT_NE(nullptr, line);
        EXPECT_EQ(c.arrived, line->m_point);
        EXPECT_EQ(4, line->m_point_width);
        ASSERT_TRUE(line->m_point_color.has_value());
        EXPECT_EQ("(255,0,0,255)", wbtest::ColorText(*line->m_point_color));
    }
    const auto objects = delegateB->Objects();
    ASSERT_EQ(cases.size(), objects.size());
    EXPECT_NE(nullptr, dynamic_cast<const WBRectGraphics*>(objects[1].get()));
    EXPECT_NE(nullptr, dynamic_cast<const WBEllipseGraphics*>(objects[2].get()));
}

}  // namespace
