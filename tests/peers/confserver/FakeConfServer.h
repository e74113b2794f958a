// A fake conference server: an application on the server side of a session manager that
// answers conference requests from a script. Each request's command id selects the texts of
// the "cmd" messages sent back on the same session, in order, framed by CXmlMsgCodec.
//
// The default script answers the entrance configuration (1000 → 1100), the front-server
// user login (30000 → 30001) and the room login (6501 → 6601, then a users-entered message
// 6602 and a user-to-user data message 6700/6701). Tests may replace or add replies, or have
// the session closed instead of answered (kCloseSession).
//
// Every request is kept with the session it came on and its text, and every session the
// client closed is noted, so a test can tell what reached the server on which session before
// that session went.
//
// A reply function, when set, answers every request in place of the script: it sees the
// request (session, id, text) and returns the texts to send back, so that an answer can name
// what the request carried.
//
// A test may also push a message, or the close of a session, at any moment (Push), for
// example to keep a client waiting and answer it later.
//
// Events are drained on the server's own thread; the manager must outlive Stop. A session's
// notify is a call into the server, which a manager still running may make for a session that
// closes late: stop the manager, or close the server's sessions, before the server is destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "meetingcore/protocol/XmlMsgCodec.h"

namespace zmpeer {

class FakeConfServer {
public:
    // Application id the conference client connects to by default.
    static constexpr uint16_t kDefaultAppId = 0x0C0F;
    // The ids the default script puts in its replies.
    static constexpr uint32_t kLocalUserID = 1001;
    static constexpr uint32_t kOtherUserID = 2002;

    FakeConfServer(ISessionManager2* manager, uint16_t appId = kDefaultAppId);
    ~FakeConfServer();
    FakeConfServer(const FakeConfServer&) = delete;
    FakeConfServer& operator=(const FakeConfServer&) = delete;

    // Registers the application and starts the server thread. False when the manager
    // refuses the application or the codec cannot start.
    bool Start();
    // Unregisters and joins the server thread. Also done by the destructor.
    void Stop();

    // Replaces the replies to a request (an empty list: the request goes unanswered).
    void SetReplies(uint16_t request, std::vector<std::string> replies);
    // The session a request of this id comes on is closed instead of answered.
    static constexpr const char* kCloseSession = "close";
    // Sends a message of this text on a session now, unasked (kCloseSession closes the
    // session). False when the text is no XML element or the session refuses it.
    bool Push(uint16_t session, const std::string& text);

    struct Request {
        uint16_t session = 0;  // the server side's id of the session it came on
        uint16_t id = 0;       // command id (0: an unreadable frame)
        std::string text;      // the "cmd" element as XML text (empty for an unreadable frame)
    };
    // The requests received so far, in order.
    std::vector<Request> Requests();
    // Answers every request in place of the script (an empty list: unanswered). Runs on the
    // server's thread without the server's lock: it may call the server's getters and Push.
    using ReplyFn = std::function<std::vector<std::string>(const Request& request)>;
    void SetReplyFunction(ReplyFn reply);

    // Command ids of the requests received so far, in order (unreadable frames count as 0).
    std::vector<uint16_t> Received();
    // Sessions accepted so far.
    std::vector<uint16_t> Sessions();
    // Sessions whose close has arrived, in order.
    std::vector<uint16_t> Closed();

    // The notify callback registered with the manager (any thread).
    static int OnNotify(uint32_t nMsgID, uint64_t event, int64_t source, uint32_t reserved, uint64_t userData);

private:
    void ThreadMain();
    void Drain(uint16_t session);
    void Answer(uint16_t session, const unsigned char* data, uint32_t length);

    ISessionManager2* m_pManager;
    uint16_t m_wAppId;
    CXmlMsgCodec m_codec;
    std::map<uint16_t, std::vector<std::string>> m_script;
    ReplyFn m_reply;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<uint16_t> m_pending;  // sessions with queued events
    bool m_bStop = false;
    bool m_bStarted = false;
    std::vector<Request> m_requests;
    std::vector<uint16_t> m_sessions;
    std::vector<uint16_t> m_closed;
    std::thread m_thread;
};

}  // namespace zmpeer
