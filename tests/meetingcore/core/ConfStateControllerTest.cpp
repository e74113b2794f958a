// The conference state machine's controller and the table of session-event processors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meetingcore/core/ConfStateController.h"
#include "meetingcore/core/EventProcessorMgr.h"
#include "meetingcore/protocol/MsgMgr.h"
#include "meetingcore/protocol/SessionEventProcessor.h"
#include "platform/MainLoop.h"

namespace {

// A state that records the 1125 messages it gets.
class RecordingState : public ConfState {
public:
    RecordingState(ConfStateEnum e, std::vector<std::string>* log, int* deleted) : m_e(e), m_log(log), m_deleted(deleted) {}
    ~RecordingState() override { ++*m_deleted; }
    int handleMsg(void* msg) override {
        auto* r = static_cast<MsgMgrRecord*>(msg);
        m_log->push_back(std::to_string(m_e) + ":" + std::to_string(r->wParam) + "/" + std::to_string(r->lParam));
        return 1;
    }
    ConfStateEnum getThisConfStateEnum() override { return m_e; }

private:
    ConfStateEnum m_e;
    std::vector<std::string>* m_log;
    int* m_deleted;
};

class RecordingController : public ConfStateController {
public:
    std::vector<std::string> log;
    int made = 0;
    int* deleted = nullptr;

protected:
    ConfState* StateObjAllocater(ConfStateEnum e) override {
        ++made;
        return new RecordingState(e, &log, deleted);
    }
};

}  // namespace

TEST(ConfStateControllerTest, StateEventsGoToTheStateCurrentAtDelivery) {
    zmplatform::MainLoop loop;
    int deleted = 0;
    {
        RecordingController controller;
        controller.deleted = &deleted;
        controller.setCurState(ConfState_Login);
        MsgMgr::getInstance()->sendMsg(MSGMGR_CONF_STATE, 3, 8, 0);
        controller.setCurState(ConfState_StartupRoom);
        MsgMgr::getInstance()->sendMsg(MSGMGR_CONF_STATE, 12, 0, 0);
        MsgMgr::getInstance()->sendMsg(MSGMGR_SESSION_NOTIFY, 1, 1, 0);  // not a state event
        loop.RunUntilIdle();
        EXPECT_EQ(controller.log, (std::vector<std::string>{"5:3/8", "5:12/0"}));
        EXPECT_EQ(controller.made, 1);

        // Numbers that name no state are refused; the current state stays.
        for (int bad : {1, 10, 11, -1, 12}) {
            controller.setCurState(bad);
            EXPECT_EQ(controller.getCurState(), ConfState_StartupRoom);
            EXPECT_EQ(controller.getStateObj(bad), nullptr);
        }
        EXPECT_EQ(controller.getStateObj(ConfState_StartupRoom), controller.getStateObj(ConfState_StartupRoom));
        EXPECT_NE(controller.getStateObj(ConfState_None), nullptr);
        EXPECT_EQ(controller.made, 2);
    }
    EXPECT_EQ(deleted, 2);
    // The plain controller's idle state has no callback: a state event is answered 0.
    ConfStateController plain;
    MsgMgrRecord r;
    r.nMsgID = MSGMGR_CONF_STATE;
    EXPECT_EQ(plain.handleMsg(&r), 0);
    EXPECT_EQ(plain.handleMsg(nullptr), 0);
}

TEST(EventProcessorMgrTest, SharesTheRoomProcessorAndMakesEachOnce) {
    EventProcessorMgr processors;
    SessionEventProcessor* room = processors.GetEventProcessor(6);
    ASSERT_NE(room, nullptr);
    for (int s : {7, 8, 9}) EXPECT_EQ(processors.GetEventProcessor(s), room);
    for (int s : {0, 2, 3, 4, 5, 11, 42, -1}) {
        SessionEventProcessor* p = processors.GetEventProcessor(s);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, room);
        EXPECT_EQ(processors.GetEventProcessor(s), p);
        EXPECT_EQ(p->GetConfEventCallback(), nullptr);
    }
}

TEST(EventProcessorMgrTest, RoutesTheEntranceSessionAndOtherwiseTheCurrentState) {
    ConfStateController controller;
    EventProcessorMgr processors;
    EXPECT_EQ(processors.GetSessionEventProcessor(false), processors.GetEventProcessor(ConfState_None))
        << "no controller: state 0";
    processors.SetStateController(&controller);
    controller.setCurState(ConfState_SwitchGroup);
    EXPECT_EQ(processors.GetSessionEventProcessor(false), processors.GetEventProcessor(ConfState_MainRoom));
    EXPECT_EQ(processors.GetSessionEventProcessor(true),
              processors.GetEventProcessor(EventProcessorMgr::ENTRANCE_CONFIG_PROCESSOR));
}
