// The data area's view model on the real whiteboard road: two sessions of the real whiteboard
// over the fake whiteboard server on 127.0.0.1. "Here" reports through the bridge's notify to
// the data area service, on the whiteboard's own thread; another participant opens a board and
// later closes it. The listener here gets the board as a block, shown, with the data layout;
// the close reaches the view model as the service's save request and takes the block away.
#include "Classes/MeetingInside/DataArea/DataAreaView/DataAreaViewModel.h"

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

class DataAreaViewModelRoadTest : public BoardFixture {
public:
    void TearDown() override {
        vm.reset();
        here.reset();
        there.reset();
        if (server) server->Stop();
        server.reset();
        stack.reset();
        notifyHere.setDelegate({});
        BoardFixture::TearDown();
    }
    bool until(const std::function<bool()>& done) {
        return zmtest::WaitUntil([&] {
            advance(10);
            return done();
        }, std::chrono::milliseconds(30000));
    }
    std::string Blocks() const {
        std::string out;
        for (const auto& b : room->layoutModel()->dataBlockList.get())
            out += std::to_string(b->dataType) + ":" + std::to_string(b->dataID) + " ";
        return out;
    }

    std::unique_ptr<zmpeer::SessionStack> stack = std::make_unique<zmpeer::SessionStack>();
    std::unique_ptr<zmpeer::FakeWhiteboardServer> server = std::make_unique<zmpeer::FakeWhiteboardServer>(*stack);
    CMultiWBNotifyAdaptor notifyHere;
    std::unique_ptr<wbtest::Participant> there, here;
    std::shared_ptr<DataAreaViewModel> vm;
};

TEST_F(DataAreaViewModelRoadTest, ABoardOpenedInTheRoomIsShownHereAndItsCloseRemovesIt) {
    ASSERT_TRUE(stack->Ok());
    ASSERT_TRUE(server->SetDocument("<WBDoc><WBSel Sel=\"0\" /></WBDoc>"));
    ASSERT_TRUE(server->Start());
    vm = ZMViewModel::create<DataAreaViewModel>();
    auto model = room->layoutModel();

    notifyHere.setDelegate(service);
    here = std::make_unique<wbtest::Participant>(*stack);
    ASSERT_TRUE(here->Ok());
    ASSERT_EQ(0, here->Create(multiwhiteboard::WB_OPENMODE_NETSHARE, kLocal, server->AddrLink(),
                              zmpeer::FakeWhiteboardServer::kAppId, &notifyHere));
    ASSERT_EQ(0, here->wb->SetAccessMode(wbtest::kFullAccess));
    there = std::make_unique<wbtest::Participant>(*stack);
    ASSERT_TRUE(there->Ok());
    ASSERT_EQ(0, there->Join(kOther, server->AddrLink(), zmpeer::FakeWhiteboardServer::kAppId));
    ASSERT_TRUE(until([&] { return there->notify.Has("GetDocRep"); }));
    ASSERT_EQ(0, there->wb->SetAccessMode(wbtest::kFullAccess));

    const uint32_t id = there->wb->Open(kOther, 0, "Plan", nullptr, 0);
    ASSERT_NE(0u, id);
    ASSERT_TRUE(until([&] { return model->dataBlockList.get().size() == 1; })) << Blocks();
    EXPECT_EQ("1:" + std::to_string(id) + " ", Blocks());
    ASSERT_NE(nullptr, model->dataActiveBlockObj.get());
    EXPECT_EQ(id, model->dataActiveBlockObj.get()->dataID) << "a listener with nothing shown gets the board";
    EXPECT_EQ(2, model->mainViewLayout.get());

    there->wb->Close(id);
    ASSERT_TRUE(until([&] { return model->dataBlockList.get().empty(); })) << Blocks();
    EXPECT_EQ(nullptr, model->dataActiveBlockObj.get());
}

}  // namespace
