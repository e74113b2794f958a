// A fake screen-share server on the real session layer (zmpeer::SessionServer on 127.0.0.1) with
// one test viewer behind it, and viewers of their own that log in with a view request. A host that logs in on its own session gets the reply the test set
// (result and version) to its host request; the host's data packets go to the viewer (our
// client, vncpeer::ViewerConnection, on a framing processor of its own, sspeer::FramedViewer) and
// the viewer's packets back to the host's session. The test makes the server send feedback or a
// goodbye to the host.
//
// Viewers (0x1302, answered with 0x1312 and the result the test set): a viewer that is let in gets
// the host's RFB handshake as the server keeps it (the test viewer's, so a late viewer gets it
// too; what the viewer sends is swallowed), then every later block of the host, re-framed for it
// by a framing processor of its own. The host is told the number of viewers in a feedback
// message whenever it changes. View goodbyes (0x1303) are recorded.
//
//   zmpeer::SessionStack stack;
//   sspeer::ScreenShareServer server(stack, pf, {rfb::encodingVideo});
//   server.Start();
//   host->StartHost(room, user, value, sspeer::ScreenShareServer::kAppId, server.AddrLink().c_str(), &config);
//
// Everything the server does runs on the endpoint's thread; m_lock (a leaf, never held while
// the session layer is called) guards the records and the viewer, which the test reads through
// the accessors or WithViewer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/rfb/PixelFormat.h"
#include "tests/peers/screenshare/FramedLink.h"
#include "tests/peers/sessionserver/SessionServer.h"

namespace sspeer {

class ScreenShareServer {
public:
    static constexpr uint16_t kAppId = 0x33;

    struct HostRequest {
        uint16_t session;
        _GUID room;
        uint32_t userId;
        uint32_t roomValue;
    };

    // The viewer asks for pf and encodings once a host's data reaches it. The stack must outlive
    // the server.
    ScreenShareServer(zmpeer::SessionStack& stack, const rfb::PixelFormat& pf, std::vector<rdr::S32> encodings);
    ~ScreenShareServer();
    ScreenShareServer(const ScreenShareServer&) = delete;
    ScreenShareServer& operator=(const ScreenShareServer&) = delete;

    bool Start();
    void Stop();
    // "TCP:127.0.0.1:<port>".
    std::string AddrLink() const;

    // The reply to every later host request (result 0 and version 1 at first); with answer false
    // requests go unanswered.
    void SetReply(uint16_t result, uint8_t version, bool answer = true);
    std::vector<HostRequest> Requests();
    // Every host goodbye (0x1301) received, as its bytes.
    std::vector<std::string> Goodbyes();
    // The session of the last host request, 0 once it closed.
    uint16_t HostSession();

    // Messages to the host's session; false without one or when the session refused.
    bool SendFeedback(uint16_t viewers, uint16_t weak, uint16_t delay, uint16_t flowCommand);
    bool SendGoodbye();

    // A fresh viewer for the next RFB session (a host builds a new connection after a goodbye).
    void ResetViewer();
    // With on, every host request gets a fresh viewer of its own (a server that serves one host
    // after another, as the meeting-sim's does); off at first.
    void SetViewerPerHost(bool on);
    // The viewer's blocks after its handshake, moved out (ViewerBlocks no longer holds them), and
    // the user of the host they came from (0 without a host request yet).
    std::vector<std::string> TakeViewerBlocks(uint32_t* hostUser);
    bool ViewerInSession();
    // The viewer's blocks after its handshake.
    std::vector<std::string> ViewerBlocks();
    // Runs f with the viewer under the server's lock.
    void WithViewer(const std::function<void(FramedViewer&)>& f);
    // The viewer's packets not yet sent to the host, sent now (after the test made the viewer write).
    void FlushViewer();

    // The result of the reply to every later view request (0 at first).
    void SetViewReply(uint16_t result);
    // Viewers let in and not gone.
    size_t Viewers();
    // Every view request and goodbye received, as their bytes, in order.
    std::vector<std::string> ViewRequests();
    std::vector<std::string> ViewGoodbyes();
    // Blocks re-framed for viewers so far (all viewers).
    uint64_t BlocksToViewers();

private:
    void OnEvent(const zmpeer::SessionEvent& e);
    // Sends what the viewer's processor queued (taken under the lock, sent without it).
    void SendViewerPackets();
    // A host block (handshake or not) to every viewer's processor; under m_lock.
    void OnHostBlock(const std::string& block, bool handshake);
    // Sends what the viewers' processors queued and, when the count changed, the feedback.
    void SendToViewers();
    std::unique_ptr<FramedViewer> MakeViewer();

    struct ViewerLink : IgnoredReader {
        UnusedAllocator allocator;
        Outbox outbox;
        vncmp::CVncMPMsgProcessor processor;
    };

    zmpeer::SessionServer m_endpoint;
    rfb::PixelFormat m_pf;
    std::vector<rdr::S32> m_encodings;
    std::mutex m_lock;
    std::unique_ptr<FramedViewer> m_viewer;
    bool m_viewerPerHost = false;
    uint16_t m_result = 0;
    uint8_t m_version = 1;
    bool m_answer = true;
    uint16_t m_hostSession = 0;
    _GUID m_room{};
    uint32_t m_hostUser = 0;
    std::vector<HostRequest> m_requests;
    std::vector<std::string> m_goodbyes;
    uint16_t m_viewResult = 0;
    std::vector<std::string> m_handshake;  // the host's handshake blocks, for late viewers
    std::map<uint16_t, std::unique_ptr<ViewerLink>> m_viewers;
    std::vector<std::string> m_viewRequests;
    std::vector<std::string> m_viewGoodbyes;
    uint64_t m_blocksToViewers = 0;
    size_t m_viewersTold = 0;
};

}  // namespace sspeer
