// The sign-in road to a running meeting on 127.0.0.1, as the sign-in screen runs it: the conference
// container started through the app's data-container adaptor from a fixture bundle (config.xml,
// the deployment file's keys, the "MeetingFrontURL" list and an address file pointing at the web
// fake), the front service and the web-API facade over it, and the fakes:
//   - the entrance (application 3087), front and room servers (RoomServers) on server sides of
//     the container's own socket layer;
//   - FakeWebApi as configuration centre (addresses, features, update check), web API
//     and the platform's access server, whose answer names the signalling server;
//   - FakeSignallingServer (on a session stack of its own) behind the container's real
//     "OnlineManager", and on request a FakeGateway beside it as the room's media gateway;
//   - the AV, file and whiteboard fakes in place of the pending modules.
//
// Each stage runs one of the service's operations to its end, pumping the main loop on the
// caller's thread for at most boundMs of real time (the fakes answer at once: nothing waits for a
// time-out), and reports its name, outcome and duration to the stage listener.
//
// Folders: the bundle, data and documents folders are the process's (ZM_BUNDLE_DIR, ZM_DATA_DIR,
// ZM_DOCUMENTS_DIR set on first use, before anything reads them): one road at a time, each Start
// writes the bundle again and forgets what the last road stored. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateAdaptor.h"
#include "Adaptor/MeetingCoreAdaptor/MeetingRoomStateDelegate.h"
#include "Classes/MeetingFront/MeetingFrontService/MeetingFrontService.h"
#include "platform/MainLoop.h"
#include "platform/reactive/Signal.h"
#include "tests/peers/confroom/RoomRoad.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/peers/sessionserver/SessionServer.h"
#include "tests/peers/signalling/FakeGateway.h"
#include "tests/peers/signalling/FakeSignallingServer.h"
#include "tests/peers/webapi/FakeWebApi.h"

namespace zmpeer {

class FrontChain {
public:
    static constexpr uint16_t kEntranceAppID = 3087;
    static constexpr uint32_t kAliceUserID = 1001;
    static constexpr uint32_t kGuestUserID = 5005;

    struct Stage {
        std::string name;
        bool ok = false;
        std::string error;     // "<code> <text>" when it failed
        double ms = 0;         // real time it took
    };
    using StageListener = std::function<void(const Stage&)>;

    explicit FrontChain(uint32_t boundMs = 20000);
    ~FrontChain();
    FrontChain(const FrontChain&) = delete;
    FrontChain& operator=(const FrontChain&) = delete;

    // Writes the bundle, starts the container and the fakes, makes the facade and the service;
    // false with *error naming what did not start.
    bool Start(std::string* error);
    // Out of the meeting and the room, the fakes stopped and the container released.
    void Finish();

    void SetStageListener(StageListener listener) { m_listener = std::move(listener); }

    // The signed-in road: entrance, addresses, features, update check, "alice" signing in, the
    // company's network features (which turn the platform login on), the registered platform
    // identity, the platform login (its OnOnline), the join by room number kRoomID and the
    // start-up's success. False at the first stage that failed.
    bool SignIn();
    // SignIn without the join: signed in with the account and on the platform.
    bool SignInToPlatform();
    // The signed-in user joins by a room number (or invite code) to the start-up's success.
    bool Join(const std::string& number, const std::string& nickName);
    // The anonymous road: entrance, addresses, room sample info, the room company's network
    // features, the user verification, the anonymous platform identity, the platform login and
    // the join (which verifies no second time).
    bool JoinAnonymously();
    // The meeting started with `delegate` once the road ended in the room: true when the room
    // server heard the client ready (6517).
    bool StartMeeting(std::shared_ptr<MeetingRoomStateDelegate> delegate);
    // A user entering (or leaving) pushed by the room server to the meeting's session.
    bool PushUserEnters(uint32_t id, const char* name);
    bool PushUserLeaves(uint32_t id);
    // The local user leaves the meeting: true when the room server heard the log-out (6505)
    // and the signalling server the meeting's leave (GS 14102).
    bool LeaveMeeting();

    // The room server names a media gateway (a FakeGateway answering its login with `reply`,
    // on the signalling fake's session stack) as the meeting's AV server: the meeting's
    // presence goes to it when the platform is not used. False when it did not start.
    bool RoomNamesGateway(const FakeGateway::LoginReply& reply);

    // Pumps the main loop until pred holds, for at most the bound; onPump, when set, runs after
    // each pass that found pred false (a test drives the test clock from it).
    bool Settle(const std::function<bool()>& pred);
    std::function<void()> onPump;

    // What the fakes heard, in order: the web paths, the conference servers' command ids
    // ("entrance 1000", "front 30004", "room 6501", ...) and the signalling messages
    // ("BASE 10000", ...).
    std::vector<std::string> WebPaths() const;
    std::vector<std::string> ConfCommands();
    std::vector<std::string> SignallingMessages() const;

    std::shared_ptr<MeetingFrontService> service;
    ContainerSides sides;
    RoomServers servers;
    std::unique_ptr<FakeConfServer> entrance;
    std::unique_ptr<zmtest::FakeWebApi> web;
    std::unique_ptr<SessionStack> stack;
    std::unique_ptr<FakeSignallingServer> signalling;
    std::unique_ptr<FakeGateway> gateway;  // made by RoomNamesGateway
    std::unique_ptr<MeetingRoomStateAdaptor> room;
    zmplatform::MainLoop loop;

private:
    // Runs the signal to its end as the named stage: true when it completed.
    template <class T>
    bool Run(const std::string& name, const zmplatform::rx::Signal<T>& signal);
    bool Report(const std::string& name, bool ok, const std::string& error, double ms);
    void WriteBundle();
    zmtest::ScriptedReply WebAnswer(const zmtest::RecordedRequest& request);

    uint32_t m_boundMs;
    StageListener m_listener;
    bool m_started = false;
    uint16_t m_meetingSession = 0;
};

}  // namespace zmpeer
