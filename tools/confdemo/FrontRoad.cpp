// The sign-in road as the app's front service runs it, against the fakes of tests/peers/frontchain:
// each stage printed with the time it took, then the meeting with a user the room server
// announces coming and going, and the local user leaving.
#include "tools/confdemo/FrontRoad.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/Adaptor/MeetingCoreAdaptor/RecordingRoomDelegate.h"
#include "tests/peers/frontchain/FrontChain.h"

namespace {

using FrontClock = std::chrono::steady_clock;

double FrontMsSince(FrontClock::time_point start) {
    return std::chrono::duration<double, std::milli>(FrontClock::now() - start).count();
}

}  // namespace

int RunFrontRoad() {
    const FrontClock::time_point begin = FrontClock::now();
    zmpeer::FrontChain chain;
    chain.SetStageListener([](const zmpeer::FrontChain::Stage& s) {
        if (s.ok)
            std::printf("-- %s done in %.1f ms\n", s.name.c_str(), s.ms);
        else
            std::printf("-- %s failed after %.1f ms: %s\n", s.name.c_str(), s.ms, s.error.c_str());
        std::fflush(stdout);
    });
    std::string error;
    if (!chain.Start(&error)) {
        std::fprintf(stderr, "confdemo: %s\n", error.c_str());
        return 1;
    }
    std::printf("fake servers: front TCP:127.0.0.1:%u, room %s, web %s, signalling %s\n",
                static_cast<unsigned>(chain.sides.Port(0)), chain.servers.roomLink.c_str(), chain.web->BaseUrl().c_str(),
                chain.signalling->AddrLink().c_str());
    std::fflush(stdout);

    auto delegate = std::make_shared<adaptortest::RecordingRoomDelegate>();
    FrontClock::time_point stepStart = FrontClock::now();
    size_t printed = 0;
    // Prints what reached the room's delegate since the last call.
    auto told = [&] {
        for (; printed < delegate->calls.size(); ++printed) {
            const std::string& call = delegate->calls[printed];
            if (call.rfind("OnUserEnter ", 0) == 0 || call.rfind("OnUserLeave ", 0) == 0)
                std::printf("  +%7.1f ms  %s\n", FrontMsSince(stepStart), call.c_str());
        }
        std::fflush(stdout);
    };
    auto until = [&](const std::string& call) {
        return chain.Settle([&] {
            for (size_t i = printed; i < delegate->calls.size(); ++i)
                if (delegate->calls[i] == call) return true;
            return false;
        });
    };

    bool ok = chain.SignIn() && chain.StartMeeting(delegate);
    if (ok) {
        std::printf("-- the room: user 2002 enters\n");
        stepStart = FrontClock::now();
        ok = chain.PushUserEnters(2002, "bob") && until("OnUserEnter u2002:bob");
        told();
    }
    if (ok) {
        std::printf("-- the room: user 2002 leaves\n");
        stepStart = FrontClock::now();
        ok = chain.PushUserLeaves(2002) && until("OnUserLeave 2002");
        told();
    }
    ok = ok && chain.LeaveMeeting();
    chain.Finish();
    std::printf(ok ? "front road done in %.1f ms\n" : "front road stopped after %.1f ms\n", FrontMsSince(begin));
    return ok ? 0 : 1;
}
