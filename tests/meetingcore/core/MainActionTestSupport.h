// The in-meeting action over the started container, for its tests: the writer bound to a
// recording session manager, a local user in the room, and the action (its listener is the
// test's).
#pragma once

#include <memory>

#include "AvDeviceTestSupport.h"
#include "meetingcore/core/ConfMainAction.h"
#include "tests/support/RecordingSessionManager.h"

namespace avtest {

class MainActionFixture : public AvDeviceTest {
protected:
    static constexpr uint32_t kLocalUserID = 1001;
    static constexpr uint16_t kSession = 21;

    void SetUp() override {
        AvDeviceTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Start());
        sessions.AddSession(kSession);
        ASSERT_TRUE(c.GetMsgProcessor().Init(&sessions));
        c.GetMsgProcessor().SetSessionID(kSession);
        AddLocalUser(kLocalUserID);
        action = std::make_unique<CConfMainAction>();
    }
    void TearDown() override {
        action.reset();
        c.GetCurrentRoomInfo() = RoomInfo();
        c.SetMainSessionID(0);
        c.GetMsgProcessor().Release();
        AvDeviceTest::TearDown();
    }

    zmtest::RecordingSessionManager sessions;
    std::unique_ptr<CConfMainAction> action;
};

}  // namespace avtest
