// The whiteboard session: creates the session to the whiteboard server, drains its events on
// the dispatcher thread (OnSessionMessage, message 6001), hands data packets to the board
// message reader and reports its own session's creation, failure and end to the core; its
// session's send-ready event lets the writer send what it held back for a full send window. The
// writer is reached through the document processor.
//
// Used from the dispatcher thread; CreateSession may run on the core's caller thread while the
// dispatcher runs (the session's events are handled once its id is set, which happens after the
// reader and the writer are set up), Release after the dispatcher stopped. No lock of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "multiwhiteboard/MsgDispatcher.h"
#include "multiwhiteboard/WBBoardMsg.h"
#include "multiwhiteboard/XMLDocMsgHandler.h"
#include "multiwhiteboard/XMLDocMsgProcessor.h"

class ISessionManager2;
struct IMemoryAllocator;
struct SESSION_EVENT2;

namespace multiwhiteboard {

class MultiWBSessionProcessor : public ISessionMsgHandler {
public:
    MultiWBSessionProcessor() = default;
    // Release.
    ~MultiWBSessionProcessor() override;
    MultiWBSessionProcessor(const MultiWBSessionProcessor&) = delete;
    MultiWBSessionProcessor& operator=(const MultiWBSessionProcessor&) = delete;

    // Keeps all four only when none is null. The parser receives the server's messages, the
    // listener the session's own events; neither is owned.
    bool Init(ISessionManager2* sessions, IMemoryAllocator* allocator, IXMLDocMsgParser* parser,
              ISessionEventNotify* notify);
    // Creates the session (events through the dispatcher's 6001 record) and sets up the reader
    // and the writer on it. False without a dispatcher, a session manager or an allocator, or
    // when the session cannot be created.
    bool CreateSession(ISessionMsgDispatcher* dispatcher, uint16_t appId, const char* srvAddr);
    XMLDocMsgProcessor* GetMsgProcessor() { return &m_processor; }
    XMLDocMsgHandler* GetMsgHandler() { return &m_reader; }
    uint16_t GetSessionId() const { return m_sessionId.load(); }

    // Drains the session's events when the id is this processor's session.
    void OnSessionMessage(uint16_t sessionId) override;
    // Closes the session, forgets it, marks the writer not logged in and drops an unfinished
    // document.
    void Release();

private:
    void HandleEvent(const SESSION_EVENT2& event);

    ISessionManager2* m_sessions = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    IXMLDocMsgParser* m_parser = nullptr;
    ISessionEventNotify* m_notify = nullptr;
    // Set by CreateSession on the caller's thread once reader and writer are set up, read by
    // the dispatcher thread.
    std::atomic<uint16_t> m_sessionId{0};
    XMLDocMsgProcessor m_processor;
    XMLDocMsgHandler m_reader;
};

}  // namespace multiwhiteboard
