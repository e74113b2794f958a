// Takes the core into the fake room as a join does, for the room-road tests: the start-up
// adaptor's start-up, answered 0 within the bound, then told it succeeded.
#pragma once

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "Adaptor/MeetingCoreAdaptor/StartUpRoomStateAdaptor.h"
#include "platform/MainLoop.h"
#include "tests/Adaptor/MeetingCoreAdaptor/RecordingDelegate.h"

namespace adaptortest {

inline ::testing::AssertionResult StartUpIntoTheRoom(zmplatform::MainLoop& loop, uint32_t boundMs) {
    auto startupDelegate = std::make_shared<RecordingDelegate>();
    StartUpRoomStateAdaptor startup;
    startup.initWithUICallback(startupDelegate);
    startup.StartupMeetingRoom();
    if (!loop.RunUntil([&] { return startupDelegate->Has("OnActionResult 0"); }, boundMs))
        return ::testing::AssertionFailure() << "the start-up did not answer 0: "
                                             << ::testing::PrintToString(startupDelegate->calls);
    startup.StartupSuccess();
    loop.RunUntilIdle();
    return ::testing::AssertionSuccess();
}

}  // namespace adaptortest
