// Screen tests on meeting-sim that need a running meeting enter the sim's room the same way:
// alice's login cached, the fake media components and presence in place, the room started
// through the start-up adaptor and then the room service, and the room server holding the
// meeting's start (6517). Suites that include this link the meeting-inside service and the core
// adaptors; it is a header so that the test support library does not.
//
// Main thread only, as the harness.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "Classes/MeetingInside/MeetingInsideService/MeetingRoomService.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/support/AppTestHarness.h"

namespace zmtest {

class SimRoomHarness : public AppTestHarness {
protected:
    // Into the sim's room as alice; the local user's id once the room server has the start.
    // Call under ASSERT_NO_FATAL_FAILURE.
    void EnterSimRoom(uint32_t roomId, uint64_t& localUser) {
        CConfDataContainer& c = CConfDataContainer::getInstance();
        LoginParam login;
        login.strLoginAddrLink = "TCP:127.0.0.1:" + std::to_string(sim.port("front"));
        login.strLastUserName = "alice";
        login.strUserPassword = "alice-pass";
        c.SetLoginInfoToCache(login);
        c.SetCurrentRoomID(roomId, "");
        // The app's presence adaptor still points at the online manager the fakes replace, so
        // the terminate's presence log-out is left out.
        app().services().logoutPresence = [] {};
        ASSERT_TRUE(zmpeer::UseFakeRoomComponents(c));
        auto startupDelegate = std::make_shared<adaptortest::RecordingDelegate>();
        StartUpRoomStateAdaptor startup;
        startup.initWithUICallback(startupDelegate);
        startup.StartupMeetingRoom();
        ASSERT_TRUE(settle([&] { return startupDelegate->Has("OnActionResult 0"); }))
            << ::testing::PrintToString(startupDelegate->calls);
        startup.StartupSuccess();
        loop->RunUntilIdle();
        auto room = MeetingRoomService::shareInstance();
        ASSERT_TRUE(room->adaptor_MeetingRoomState());
        room->adaptor_MeetingRoomState()->startMeetingRoom();
        ASSERT_TRUE(settle([&] {
            return sim.command("received room").find("cmd id=\\\"6517\\\"") != std::string::npos;
        })) << sim.command("received room");
        localUser = c.GetLocalUserID();
        ASSERT_NE(0u, localUser);
    }
};

}  // namespace zmtest
