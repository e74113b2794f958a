// A fake whiteboard server on the real session layer: a zmpeer::SessionServer listening on
// 127.0.0.1 that speaks the board messages (framed by the conference codec).
//
// A login request is answered with a login reply whose result the test sets (0 by default);
// a session whose result was 0 is logged in. A get-document request is answered with the shared
// tree's text in get-document replies of a chunk size the test sets. Insert, modify and delete
// requests of a logged-in session change the shared tree (kept in TinyXML, nodes found by their
// path) and are relayed to the other logged-in sessions, and to the sender too when echoing is
// on. Bye and ClearDoc go out on demand; every block received is kept. A block for a session
// whose send window is full waits until the window takes it, however long that is; only a
// closed session or Stop() ends the wait, and such a block is counted (Dropped()) and said on
// stderr.
//
//   zmpeer::SessionStack stack;
//   zmpeer::FakeWhiteboardServer server(stack);
//   server.Start();
//   ... the whiteboard session connects to server.AddrLink() with application id kAppId.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "meetingcore/protocol/XmlMsgCodec.h"
#include "tests/peers/sessionserver/SessionServer.h"

namespace zmpeer {

class FakeWhiteboardServer {
public:
    static constexpr uint16_t kAppId = 0x55;

    struct Login {
        uint16_t session = 0;
        uint32_t userId = 0;
        uint32_t checkCode = 0;
        _GUID doc{};
    };
    struct Block {
        uint16_t session = 0;
        std::string bytes;  // the unframed block
    };

    // The stack must outlive the server.
    explicit FakeWhiteboardServer(SessionStack& stack);
    ~FakeWhiteboardServer();
    FakeWhiteboardServer(const FakeWhiteboardServer&) = delete;
    FakeWhiteboardServer& operator=(const FakeWhiteboardServer&) = delete;

    bool Start();
    void Stop();
    std::string AddrLink() const { return m_endpoint.AddrLink("TCP"); }

    void SetLoginResult(uint16_t result);
    // Bytes of document text per get-document reply (at least 1).
    void SetChunkSize(uint32_t bytes);
    // Replaces the shared tree; false when the text is no XML element.
    bool SetDocument(const std::string& text);
    // The shared tree's text.
    std::string Document();
    void SetEcho(bool echo);
    // While set, get-document requests are recorded but not answered (a server that is slow
    // or never answers).
    void HoldDocRequests(bool hold);
    // While set, a session that asks for the document hears nothing more, its reply included,
    // until SendDelayed: then all of it comes at once, in order (a server slow to answer that
    // still takes its messages in order: the reply holds the document as it was when asked).
    void DelayDocReplies(bool delay);
    void SendDelayed();

    // Sends Bye or ClearDoc (4 bytes each) to every logged-in session.
    void SendBye();
    void SendClearDoc();
    // Frames and sends any block on a session.
    bool SendBlock(uint16_t session, const std::string& block);
    // Closes a session from the server's side.
    void CloseSession(uint16_t session) { m_endpoint.Close(session); }

    std::vector<Login> Logins();
    std::vector<Block> Received();
    // The blocks of one type received so far.
    std::vector<Block> Received(uint16_t type);
    // Blocks that went out so far, on every session (without the lock: a test can watch a long
    // transfer move while the server sends it).
    size_t Sent() const;
    // Blocks that did not go out (their session closed, or the server stopped, first).
    size_t Dropped();

    // Builders of the blocks, for tests that send their own.
    static std::string FixedBlock(uint16_t type);
    static std::string TextField(const char* text);
    static std::string GetDocRepBlock(uint32_t total, uint16_t continuation, const std::string& chunk);

private:
    void OnEvent(const SessionEvent& event);
    void OnBlock(uint16_t session, const std::string& block);
    // Applies a node change to the tree; false when the path names no node or the text is no
    // element.
    bool Insert(const char* parent, const char* node);
    bool Modify(const char* path, const char* node);
    bool Delete(const char* path);
    TiXmlElement* Resolve(const char* path);
    void Relay(uint16_t from, const std::string& block);
    bool SendLocked(uint16_t session, const std::string& block);
    // Sends a document as get-document reply blocks.
    void SendDocLocked(uint16_t session, const std::string& doc);

    SessionServer m_endpoint;
    std::atomic<bool> m_stopping{false};  // set by Stop(): ends a wait for a full send window
    std::atomic<size_t> m_sent{0};        // blocks that went out
    std::mutex m_mutex;  // everything below
    CXmlMsgCodec m_codec;
    TiXmlDocument m_tree;
    uint16_t m_loginResult = 0;
    uint32_t m_chunk = 1024;
    bool m_echo = false;
    bool m_holdDocRequests = false;
    bool m_delayDocReplies = false;
    std::map<uint16_t, std::vector<std::string>> m_delayed;  // blocks held back, by session
    std::map<uint16_t, bool> m_loggedIn;
    std::vector<Login> m_logins;
    std::vector<Block> m_received;
    size_t m_dropped = 0;
};

}  // namespace zmpeer
