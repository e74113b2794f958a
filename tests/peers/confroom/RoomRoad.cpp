#include "tests/peers/confroom/RoomRoad.h"

#include <cstdlib>
#include <utility>

#include "meetingcore/core/ConfStateController.h"
#include "tests/peers/fakecomponents/FakeAVComponents.h"

namespace zmpeer {

const char* const kLocalServerConfig =
    "<root><DefaultServerList><Server>127.0.0.1</Server></DefaultServerList></root>";

std::string RoomLoginReply(const std::string& servers, int result) {
    return "<cmd id=\"30005\" ver=\"1.3\"><Result val=\"" + std::to_string(result) +
           "\"/><RoomNodeID val=\"room-node\"/><RoomID val=\"" + std::to_string(kRoomID) +
           "\"/><RoomUserID val=\"" + std::to_string(kRoomUserID) +
           "\"/><RoomSrvNodeID val=\"srv-node\"/><Token val=\"tok-1\"/><RoomVerifyMode val=\"2\"/>" + servers + "</cmd>";
}

std::string RoomServerEntry(const std::string& link) {
    return "<Server><SrvAddr val=\"" + link + "\"/><SrvName val=\"room\"/></Server>";
}

const char* const kRoomLoginReply =
    "<cmd id=\"6601\" ver=\"3.0\"><Result val=\"0\"/><RoomInfo><Name val=\"Room A\"/><RoomConfig>"
    "<EnableMultiVideo val=\"1\"/><VideoWidth val=\"640\"/><VideoHeight val=\"480\"/><VideoBitrate val=\"300\"/>"
    "<VideoFrameRate val=\"20\"/></RoomConfig></RoomInfo>"
    "<UserInfo><DisplayName val=\"Alice A\"/><Right val=\"3\"/><Role val=\"chair\"/></UserInfo></cmd>";

const char* const kRoomRoles =
    "<cmd id=\"6631\"><Role><RoleCode val=\"chair\"/><Permissions><Chat val=\"1\"/></Permissions></Role>"
    "<RoleEnd/></cmd>";

std::string UserEnters(uint32_t id, const char* name) {
    return "<cmd id=\"6602\"><User><UserID val=\"" + std::to_string(id) +
           "\"/><Right val=\"2\"/><UserLevel val=\"1\"/><Name val=\"" + name + "\"/><DisplayName val=\"" + name +
           "\"/><Role val=\"attendee\"/><DataState val=\"0\"/><VNCState val=\"0\"/></User></cmd>";
}

// ---- the container and its server sides ----

ContainerSides::~ContainerSides() { ReleaseServers(); }

bool ContainerSides::StartContainer(const std::string& configXml) {
    const char* old = std::getenv("ZM_DOCUMENTS_DIR");
    m_hadDocuments = old != nullptr;
    if (old != nullptr) m_oldDocuments = old;
    ::setenv("ZM_DOCUMENTS_DIR", docs.str().c_str(), 1);
    const auto config = data.WriteFile("config.xml", configXml);
    if (c.PreInit(config.c_str(), data.str().c_str()) != 1 || c.Init("", data.str().c_str()) != 1) return false;
    return TakeNetworkParts();
}

bool ContainerSides::AdoptStartedContainer() {
    const char* current = std::getenv("ZM_DOCUMENTS_DIR");
    m_hadDocuments = current != nullptr;
    if (current != nullptr) m_oldDocuments = current;
    return TakeNetworkParts();
}

bool ContainerSides::TakeNetworkParts() {
    IWNetwork* net = c.GetNetwork();
    return net != nullptr &&
           SUCCEEDED(net->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc))) &&
           SUCCEEDED(net->QueryInterface(IID_IZbTimerManager, reinterpret_cast<void**>(&m_timers)));
}

bool ContainerSides::AddServer(size_t* index) {
    auto server = std::make_unique<CWSessionManager>(&m_serverFactory);
    if (FAILED(server->StartWithParts(c.GetNetwork(), m_alloc, m_timers, true))) return false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint16_t port = zmtest::FreeTcpPort();
        if (port != 0 && server->AddTcpListen2(0x0100007F, port, false) != 0) {
            m_servers.push_back(std::move(server));
            m_ports.push_back(port);
            if (index != nullptr) *index = m_servers.size() - 1;
            return true;
        }
    }
    server->Stop();
    return false;
}

void ContainerSides::StopServer() {
    for (auto& server : m_servers) server->Stop();
}

void ContainerSides::ReleaseServers() {
    m_servers.clear();
    m_ports.clear();
    if (m_timers) m_timers->Release();
    if (m_alloc) m_alloc->Release();
    m_timers = nullptr;
    m_alloc = nullptr;
}

void ContainerSides::Finish() {
    ReleaseServers();
    c.Release();
    if (m_hadDocuments)
        ::setenv("ZM_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    else
        ::unsetenv("ZM_DOCUMENTS_DIR");
}

// ---- the room ----

bool UseFakeRoomComponents(CConfDataContainer& c, bool keepOnlineManager) {
    fakeav::Reset();
    if (fakeav::Register(!keepOnlineManager) != S_OK) return false;
    // Init made the real online manager; unless it is kept, the fake takes its place.
    if (!keepOnlineManager) {
        c.ReleaseOnlineManagerComponent();
        if (c.InitOnlineManagerComponent() != 1) return false;
    }
    fakeav::Locked([](fakeav::Settings& s) {
        s.online.joinState = 0;
        s.files.loginReport = 0;
    });
    return true;
}

void CacheRoomLogin(CConfDataContainer& c, const std::string& frontLink, LoginParam login) {
    login.strLoginAddrLink = frontLink;
    login.strLastUserName = "alice";
    c.SetLoginInfoToCache(login);
    c.SetCurrentRoomID(kRoomID, "");
}

void LeaveRoom(CConfDataContainer& c) {
    c.ExitRoom();
    c.GetStateController()->setCurState(ConfState_None);
    c.SetLocalUserID(0);
    c.SetMultiAVMP(nullptr);
}

void ForgetRoom(CConfDataContainer& c) {
    c.SetLoginInfoToCache(LoginParam());
    c.GetCurrentRoomInfo() = RoomInfo();
    c.ClearRoomList();
}

// ---- the fake servers ----

bool RoomServers::Start(ContainerSides& sides, bool bGroupRoom) {
    size_t roomIndex = 0;
    size_t groupIndex = 0;
    if (sides.ServerCount() == 0 && !sides.AddServer()) return false;
    if (!sides.AddServer(&roomIndex) || (bGroupRoom && !sides.AddServer(&groupIndex))) return false;
    roomLink = sides.Link(roomIndex);
    front = std::make_unique<FakeConfServer>(sides.Server(0), kFrontAppID);
    room = std::make_unique<FakeConfServer>(sides.Server(roomIndex), kRoomAppID);
    if (!front->Start() || !room->Start()) return false;
    front->SetReplies(30004, {RoomLoginReply(RoomServerEntry(roomLink))});
    room->SetReplies(6501, {kRoomLoginReply, kRoomRoles});
    if (!bGroupRoom) return true;
    groupLink = sides.Link(groupIndex);
    group = std::make_unique<FakeConfServer>(sides.Server(groupIndex), kRoomAppID);
    if (!group->Start()) return false;
    group->SetReplies(6501, {kRoomLoginReply});
    return true;
}

void RoomServers::Stop() {
    for (FakeConfServer* s : {front.get(), room.get(), group.get()})
        if (s) s->Stop();
}

void RoomServers::Reset() {
    front.reset();
    room.reset();
    group.reset();
}

void EndRoad(ContainerSides& sides, RoomServers& servers, zmplatform::MainLoop* loop) {
    LeaveRoom(sides.c);
    servers.Stop();
    sides.StopServer();
    if (loop != nullptr) loop->RunUntilIdle();
    servers.Reset();
    ForgetRoom(sides.c);
    sides.Finish();
    fakeav::Reset();
}

}  // namespace zmpeer
