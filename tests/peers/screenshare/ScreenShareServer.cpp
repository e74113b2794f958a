#include "tests/peers/screenshare/ScreenShareServer.h"

#include <cstring>

#include "ZODudu/ROdaVU/VncMPMsgProcessor.h"
#include "ZODudu/rfb/Exception.h"

namespace sspeer {

namespace {

uint16_t le16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t le32(const std::string& s, size_t at) { return uint32_t(le16(s, at)) | uint32_t(le16(s, at + 2)) << 16; }
void put16(std::string& s, uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xFFFF));
    put16(s, uint16_t(v >> 16));
}
_GUID guidAt(const std::string& s, size_t at) {
    _GUID g{};
    g.Data1 = le32(s, at);
    g.Data2 = le16(s, at + 4);
    g.Data3 = le16(s, at + 6);
    std::memcpy(g.Data4, s.data() + at + 8, 8);
    return g;
}
void putGuid(std::string& s, const _GUID& g) {
    put32(s, g.Data1);
    put16(s, g.Data2);
    put16(s, g.Data3);
    s.append(reinterpret_cast<const char*>(g.Data4), 8);
}

}  // namespace

ScreenShareServer::ScreenShareServer(zmpeer::SessionStack& stack, const rfb::PixelFormat& pf,
                                     std::vector<rdr::S32> encodings)
    : m_endpoint(stack, [this](const zmpeer::SessionEvent& e) { OnEvent(e); }),
      m_pf(pf),
      m_encodings(std::move(encodings)) {
    ResetViewer();
}

ScreenShareServer::~ScreenShareServer() { Stop(); }

bool ScreenShareServer::Start() { return m_endpoint.Start(kAppId, 0); }

void ScreenShareServer::Stop() { m_endpoint.Stop(); }

std::string ScreenShareServer::AddrLink() const { return m_endpoint.AddrLink("TCP"); }

void ScreenShareServer::SetReply(uint16_t result, uint8_t version, bool answer) {
    std::lock_guard<std::mutex> g(m_lock);
    m_result = result;
    m_version = version;
    m_answer = answer;
}

std::vector<ScreenShareServer::HostRequest> ScreenShareServer::Requests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_requests;
}

std::vector<std::string> ScreenShareServer::Goodbyes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_goodbyes;
}

uint16_t ScreenShareServer::HostSession() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_hostSession;
}

bool ScreenShareServer::SendFeedback(uint16_t viewers, uint16_t weak, uint16_t delay, uint16_t flowCommand) {
    std::string m;
    put16(m, vncmp::VNCMP_FEEDBACK);
    put16(m, 0);
    put16(m, viewers);
    put16(m, weak);
    put16(m, delay);
    put16(m, flowCommand);
    const uint16_t session = HostSession();
    return session != 0 && m_endpoint.Send(session, m) == S_OK;
}

bool ScreenShareServer::SendGoodbye() {
    std::string m;
    uint16_t session = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        session = m_hostSession;
        put16(m, vncmp::VNCMP_HOST_BYE);
        put16(m, 0);
        putGuid(m, m_room);
        put32(m, m_hostUser);
    }
    return session != 0 && m_endpoint.Send(session, m) == S_OK;
}

std::unique_ptr<FramedViewer> ScreenShareServer::MakeViewer() {
    auto viewer = std::make_unique<FramedViewer>(std::make_unique<vncpeer::ViewerConnection>(m_pf, m_encodings));
    // Called under m_lock, from the endpoint's thread, inside the viewer's processor.
    viewer->onBlock = [this](const std::string& block, bool handshake) { OnHostBlock(block, handshake); };
    return viewer;
}

void ScreenShareServer::ResetViewer() {
    auto viewer = MakeViewer();
    std::lock_guard<std::mutex> g(m_lock);
    m_viewer = std::move(viewer);
    m_handshake.clear();
}

void ScreenShareServer::SetViewerPerHost(bool on) {
    std::lock_guard<std::mutex> g(m_lock);
    m_viewerPerHost = on;
}

std::vector<std::string> ScreenShareServer::TakeViewerBlocks(uint32_t* hostUser) {
    std::lock_guard<std::mutex> g(m_lock);
    *hostUser = m_hostUser;
    // What was taken is not kept: a long share does not grow the record.
    std::vector<std::string> out;
    out.swap(m_viewer->blocks);
    return out;
}

void ScreenShareServer::SetViewReply(uint16_t result) {
    std::lock_guard<std::mutex> g(m_lock);
    m_viewResult = result;
}

size_t ScreenShareServer::Viewers() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_viewers.size();
}

std::vector<std::string> ScreenShareServer::ViewRequests() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_viewRequests;
}

std::vector<std::string> ScreenShareServer::ViewGoodbyes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_viewGoodbyes;
}

uint64_t ScreenShareServer::BlocksToViewers() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_blocksToViewers;
}

void ScreenShareServer::OnHostBlock(const std::string& block, bool handshake) {
    // The handshake, and any server pixel format message, are what a late viewer needs first.
    if (handshake || (block.size() == 20 && block[0] == 10)) m_handshake.push_back(block);
    for (auto& [session, link] : m_viewers) {
        link->processor.WriteData(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
        m_blocksToViewers++;
    }
}

void ScreenShareServer::SendToViewers() {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> out;
    size_t count = 0;
    bool tell = false;
    uint16_t host = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto& [session, link] : m_viewers) {
            for (auto& p : link->outbox.packets) out.emplace_back(session, std::move(p));
            link->outbox.packets.clear();
        }
        count = m_viewers.size();
        host = m_hostSession;
        tell = host != 0 && count != m_viewersTold;
        if (tell) m_viewersTold = count;
    }
    for (const auto& [session, p] : out) m_endpoint.Send(session, std::string(p.begin(), p.end()));
    if (tell) SendFeedback(uint16_t(count), 0, 0, 0);
}


bool ScreenShareServer::ViewerInSession() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_viewer->inSession();
}

std::vector<std::string> ScreenShareServer::ViewerBlocks() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_viewer->blocks;
}

void ScreenShareServer::WithViewer(const std::function<void(FramedViewer&)>& f) {
    std::lock_guard<std::mutex> g(m_lock);
    f(*m_viewer);
}

void ScreenShareServer::FlushViewer() { SendViewerPackets(); }

void ScreenShareServer::SendViewerPackets() {
    std::deque<std::vector<uint8_t>> packets;
    uint16_t session = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        packets.swap(m_viewer->outbox.packets);
        session = m_hostSession;
    }
    if (session == 0) return;
    for (const auto& p : packets) m_endpoint.Send(session, std::string(p.begin(), p.end()));
}

void ScreenShareServer::OnEvent(const zmpeer::SessionEvent& e) {
    if (e.code == SESSION_EVENT_CLOSED) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (e.session == m_hostSession) {
                m_hostSession = 0;
                m_viewersTold = 0;
            }
            m_viewers.erase(e.session);
        }
        m_endpoint.Close(e.session);
        SendToViewers();
        return;
    }
    if (e.code != SESSION_EVENT_DATA || e.data.size() < 2) return;
    const std::string& d = e.data;
    const uint16_t id = le16(d, 0);
    if (id == vncmp::VNCMP_VIEW_REQ && d.size() == 32) {
        std::string reply;
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_viewRequests.push_back(d);
            put16(reply, vncmp::VNCMP_VIEW_REP);
            put16(reply, 0);
            put16(reply, m_viewResult);
            reply.append(d, 4, 16 + 4 + 4);  // room, viewer id, host id
            if (m_viewResult == 0 && m_viewers.count(e.session) == 0) {
                auto link = std::make_unique<ViewerLink>();
                if (link->processor.Init(&link->allocator, link.get(), &link->outbox, 2048, false)) {
                    for (const std::string& b : m_handshake)
                        link->processor.WriteData(reinterpret_cast<const uint8_t*>(b.data()), uint32_t(b.size()));
                    m_viewers[e.session] = std::move(link);
                }
            }
        }
        m_endpoint.Send(e.session, reply);
        SendToViewers();
        return;
    }
    if (id == vncmp::VNCMP_VIEW_BYE) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_viewGoodbyes.push_back(d);
            m_viewers.erase(e.session);
        }
        SendToViewers();
        return;
    }
    {
        // A viewer's own RFB messages (its handshake, its input) are swallowed.
        std::lock_guard<std::mutex> g(m_lock);
        if (m_viewers.count(e.session) != 0) return;
    }
    if (id == vncmp::VNCMP_HOST_REQ && d.size() == 28) {
        std::string reply;
        std::unique_ptr<FramedViewer> fresh = MakeViewer();
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_viewerPerHost) {
                // The last host's viewer goes after the lock (its blocks with it).
                fresh.swap(m_viewer);
                m_handshake.clear();
            }
            HostRequest r{e.session, guidAt(d, 4), le32(d, 20), le32(d, 24)};
            m_requests.push_back(r);
            m_hostSession = e.session;
            m_room = r.room;
            m_hostUser = r.userId;
            if (m_answer) {
                put16(reply, vncmp::VNCMP_HOST_REP);
                reply += char(m_version);
                reply += char(0);
                put16(reply, m_result);
                putGuid(reply, r.room);
                put32(reply, r.userId);
            }
        }
        if (!reply.empty()) m_endpoint.Send(e.session, reply);
    } else if (id == vncmp::VNCMP_HOST_BYE) {
        std::lock_guard<std::mutex> g(m_lock);
        m_goodbyes.push_back(d);
    } else if (id == vncmp::VNCMP_DATA) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            // A host another host's request replaced no longer reaches the viewer.
            if (m_viewerPerHost && e.session != m_hostSession) return;
            try {
                m_viewer->processor.ProcessMsg(reinterpret_cast<const uint8_t*>(d.data()), uint32_t(d.size()));
            } catch (rdr::Exception& ex) {
                if (m_viewer->error.empty()) m_viewer->error = ex.str();
            }
        }
        SendViewerPackets();
        SendToViewers();
    }
}

}  // namespace sspeer
