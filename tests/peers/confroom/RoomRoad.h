// The road into a room, for the room suites and the demo: the started data container with
// server-side session managers beside it on 127.0.0.1, fake front, room and group-room servers
// on them answering the road's requests, and the fake room components in the container.
//
// The socket layer is one per process, so the server sides run on the container's own (its
// socket layer, buffers and timers): they are made after the container started and let go
// before it is released.
//
// Order of use: StartContainer; AddServer for each server side (RoomServers::Start adds its
// own); UseFakeRoomComponents and CacheRoomLogin; the road; EndRoad. Taken apart, the end is:
// LeaveRoom, stop the fakes, StopServer, let the fakes go, ForgetRoom, Finish (which releases
// the container and puts ZM_DOCUMENTS_DIR back as it was), and only then fakeav::Reset.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framecore/framework/IMemoryAllocator.h"
#include "framecore/framework/ITimerManager.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/WSessionObject.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "platform/MainLoop.h"
#include "tests/peers/confserver/FakeConfServer.h"
#include "tests/support/TestSupport.h"

namespace zmpeer {

// The client configuration's defaults, and the room the fake servers take the user into.
constexpr uint16_t kFrontAppID = 20;
constexpr uint16_t kRoomAppID = 11;
constexpr uint32_t kRoomID = 900;
constexpr uint32_t kRoomUserID = 1001;

// The configuration of a client whose default server is 127.0.0.1.
extern const char* const kLocalServerConfig;

// The front server's answer to the room log-in (30005): room kRoomID, user kRoomUserID, with
// these server entries.
std::string RoomLoginReply(const std::string& servers, int result = 0);
// One server entry of it: the room server at a link.
std::string RoomServerEntry(const std::string& link);
// The room's log-in answer (6601): "Room A" with multi-video at 640x480, "Alice A" as chair.
extern const char* const kRoomLoginReply;
// The role permissions (6631): the chair may chat.
extern const char* const kRoomRoles;
// A user entering the room (6602) as attendee.
std::string UserEnters(uint32_t id, const char* name);

// The data container and its server sides.
class ContainerSides {
public:
    ContainerSides() = default;
    ContainerSides(const ContainerSides&) = delete;
    ContainerSides& operator=(const ContainerSides&) = delete;
    ~ContainerSides();

    // Starts the container from a configuration file of this text, its documents in a
    // temporary folder: false when it did not start.
    bool StartContainer(const std::string& configXml);
    // The same for a container the app's data-container adaptor started (so that its
    // sub-adaptors reach this core): the server sides run on its socket layer, its documents
    // stay where the caller put them. Finish releases it as above.
    bool AdoptStartedContainer();
    // One more server-side session manager listening on its own free port of 127.0.0.1: its
    // index for Server(i), Port(i) and Link(i); false when none could listen.
    bool AddServer(size_t* index = nullptr);
    // Stops every server side.
    void StopServer();
    // Lets the server sides go and releases the container.
    void Finish();

    CWSessionManager* Server(size_t i = 0) const { return m_servers[i].get(); }
    uint16_t Port(size_t i = 0) const { return m_ports[i]; }
    std::string Link(size_t i = 0) const { return "TCP:127.0.0.1:" + std::to_string(m_ports[i]); }
    size_t ServerCount() const { return m_servers.size(); }

    CConfDataContainer& c = CConfDataContainer::getInstance();
    zmtest::TempDir docs;
    zmtest::TempDir data;

private:
    void ReleaseServers();

    bool TakeNetworkParts();
    bool m_hadDocuments = false;
    std::string m_oldDocuments;
    IMemoryAllocator* m_alloc = nullptr;
    IZbTimerManager* m_timers = nullptr;
    CWSessionFactory m_serverFactory;
    std::vector<std::unique_ptr<CWSessionManager>> m_servers;
    std::vector<uint16_t> m_ports;
};

// The fake room components in place of the pending modules, the fake online manager in place
// of the real one Init made (unless keepOnlineManager: then the real one stays and the room's
// presence goes through it); presence joins and the file server logs in at once. False when
// they could not be put in place.
bool UseFakeRoomComponents(CConfDataContainer& c, bool keepOnlineManager = false);
// The user "alice" logs in at the front server on this link, into room kRoomID; login gives
// any other field.
void CacheRoomLogin(CConfDataContainer& c, const std::string& frontLink, LoginParam login = LoginParam());
// Out of the room: the idle state current, no local user, no media component.
void LeaveRoom(CConfDataContainer& c);
// Once the servers are gone: no cached log-in, no room, no room list.
void ForgetRoom(CConfDataContainer& c);

// The road's fake servers: the front server on the first server side, the room server and
// (with a group room) the group-room server each on a server side of its own. The front
// answers the room log-in with the room server; the room answers the log-in and the roles,
// the group room the log-in.
class RoomServers {
public:
    // False when a server side or a fake could not start.
    bool Start(ContainerSides& sides, bool bGroupRoom = true);
    // Stops the fakes (the server sides stay).
    void Stop();
    // Lets the fakes go.
    void Reset();

    std::unique_ptr<FakeConfServer> front;
    std::unique_ptr<FakeConfServer> room;
    std::unique_ptr<FakeConfServer> group;
    std::string roomLink;
    std::string groupLink;
};

// The end of a road, in the order above; with a loop, what the stops posted runs on it before
// the fakes go.
void EndRoad(ContainerSides& sides, RoomServers& servers, zmplatform::MainLoop* loop = nullptr);

}  // namespace zmpeer
