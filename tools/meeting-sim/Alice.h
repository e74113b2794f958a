// Alice, the remote participant the sim plays (and Bob, the same client under his own identity,
// Participant.h): a client of the sim's own servers over the real
// session layer, as another meeting client would be. She has a room session of her own on the
// room server (her log-in, chat, the votes she starts as the host, her log-out) and a whiteboard
// session on the whiteboard server (her own board and the strokes she draws on it). What reaches
// her from the other participants is kept and can be waited for:
//
//   chat       the texts of the chat messages the room delivered to her
//   strokes    the points of every stroke another participant drew (inserted on a page)
//   votes      the answers to her votes (vote id, given up or the options chosen per item)
//   boards     the boards another participant made (AliceBoards.h)
//
// The room server (MeetingSim) tells her of the room's other users: Note("joined") when one
// entered the meeting, Note("left") when one logged out. Events are kept in order and a wait
// takes the first one not taken yet that matches, so an event that came before its wait is not
// missed.
//
// Threads: the operations (Enter, Leave, Chat, Draw, Vote) run on the caller's thread, one at a
// time (the sim calls them under its line lock); her sessions' events come on the endpoints'
// threads; Wait and Sleep on the script's thread. m_lock guards everything below it; it is a leaf:
// nothing is called while it is held but the condition variable. m_boardLock (the board reader's
// binding) is taken before it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framecore/base/WTypes.h"
#include "meetingcore/protocol/XmlMsgCodec.h"
#include "platform/foundation/Value.h"
#include "tools/meeting-sim/AliceBoards.h"
#include "tools/meeting-sim/Participant.h"

namespace zmpeer {
class SessionStack;
class SessionEndpoint;
struct SessionEvent;
}  // namespace zmpeer
namespace multiwhiteboard {
class XMLDocMsgWriter;
class XMLDocMsgHandler;
}  // namespace multiwhiteboard

namespace meetingsim {

class Alice {
public:
    static constexpr uint32_t kUserId = 1002;  // MeetingSim::kAliceUserId
    static constexpr const char* kUserName = "alice";
    static constexpr const char* kDisplayName = "Alice";
    // The board she creates, and its page size.
    static constexpr uint32_t kBoardId = 0x4001;
    static constexpr int32_t kBoardWidth = 1280;
    static constexpr int32_t kBoardHeight = 720;
    // How long an operation waits for a server's answer.
    static constexpr std::chrono::milliseconds kAnswerBound{5000};
    // The most texts, strokes and answers kept of each kind (the oldest go first).
    static constexpr size_t kMaxKept = 1000;

    // The stack must outlive her. Alice by default, else the participant given (the constants
    // above are Alice's).
    explicit Alice(zmpeer::SessionStack& stack);
    Alice(zmpeer::SessionStack& stack, Participant who);
    ~Alice();
    Alice(const Alice&) = delete;
    Alice& operator=(const Alice&) = delete;

    // Wakes every wait and answer wait (which then fail) and fails every later one; her sessions
    // end with her (the destructor), once no operation runs any more.
    void Stop();

    // Each operation answers "" when done, else why not.
    // Logs into the room on the room server at link (her 6501, answered by 6601 with result 0).
    std::string Enter(const std::string& roomLink, uint32_t roomId);
    // Logs out (6505) and closes her sessions.
    std::string Leave();
    // A chat message to everyone.
    std::string Chat(const std::string& text);
    // Her board on the whiteboard server at link (logged in with the document and check code
    // the room names), made the selected one, and one stroke on its first page.
    std::string Draw(const std::string& whiteboardLink, const _GUID& doc, uint32_t checkCode);
    // Starts a vote (one single-choice item) addressed to the users.
    std::string Vote(const std::vector<uint32_t>& voters);
    bool Present();
    const Participant& Who() const { return m_who; }

    // An event seen by the sim ("joined", "left"), or by her ("chat", "stroke", "board",
    // "vote-answer").
    void Note(const std::string& kind, const std::string& text = std::string());
    enum class WaitResult { Seen, TimedOut, Stopped };
    // Takes the first event of the kind not taken yet; for "chat" with a text, only a chat that
    // holds the text.
    WaitResult Wait(const std::string& kind, const std::string& text, std::chrono::milliseconds bound);
    // False when stopped meanwhile.
    bool Sleep(std::chrono::milliseconds span);

    // The script's state as "received alice" reports it.
    void ScriptStarted(const std::string& file);
    void ScriptEnded(const std::string& error);

    // {"present", "chat", "strokes", "votes", "script"} (see MeetingSim.h).
    zmplatform::Value Received();

    // The points of the stroke she draws.
    static std::vector<std::pair<int32_t, int32_t>> StrokePoints();

private:
    struct Event {
        std::string kind;
        std::string text;
        bool taken = false;
    };
    struct VoteAnswer {
        uint32_t voteId = 0;
        uint32_t from = 0;
        bool giveup = false;
        std::vector<std::pair<int, std::vector<int>>> selections;  // item, options chosen
    };
    class BoardReader;

    void OnRoomEvent(const zmpeer::SessionEvent& event);
    void OnBoardEvent(const zmpeer::SessionEvent& event);
    // Sends a command given as XML text on her room session.
    bool SendRoom(const std::string& xml);
    // Waits (bounded) until the predicate holds under m_lock; false when stopped or timed out.
    template <typename Pred>
    bool WaitFor(Pred pred, std::chrono::milliseconds bound);
    void CloseBoard();

    zmpeer::SessionStack& m_stack;
    const Participant m_who;
    std::unique_ptr<zmpeer::SessionEndpoint> m_room;
    std::unique_ptr<zmpeer::SessionEndpoint> m_board;
    CXmlMsgCodec m_roomCodec;   // sends on her room session (the caller's thread)
    CXmlMsgCodec m_roomReader;  // decodes what comes on it (the room endpoint's thread)
    // The board's writer (the caller's thread) and reader (the board endpoint's thread).
    std::unique_ptr<multiwhiteboard::XMLDocMsgWriter> m_boardWriter;
    std::unique_ptr<multiwhiteboard::XMLDocMsgHandler> m_boardHandler;
    std::unique_ptr<BoardReader> m_boardReader;
    // Guards the reader's use and m_boardCurrent: the reader is bound to each new board session
    // on the caller's thread while the endpoint's thread may still bring the last one's events.
    // Taken before m_lock.
    std::mutex m_boardLock;
    uint16_t m_boardCurrent = 0;
    // Guards m_roomCurrent, her room session as the room endpoint's thread sees it (a leaf).
    std::mutex m_roomLock;
    uint16_t m_roomCurrent = 0;
    uint16_t m_roomSession = 0;   // caller's thread only
    uint16_t m_boardSession = 0;  // caller's thread only
    uint32_t m_roomId = 0;        // caller's thread only
    uint32_t m_nextVote = 1;      // caller's thread only
    bool m_boardMade = false;     // caller's thread only

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Her room session: up, the log-in's result (-1: none yet), closed by the server.
    bool m_roomUp = false;
    int m_loginResult = -1;
    bool m_present = false;
    // Her board session: up, the log-in's result (-1: none yet), the document read.
    bool m_boardUp = false;
    int m_boardLoginResult = -1;
    bool m_docRead = false;
    bool m_docHasSelection = false;
    std::deque<Event> m_events;
    std::deque<std::string> m_chat;
    std::deque<std::vector<std::pair<int32_t, int32_t>>> m_strokes;
    std::deque<VoteAnswer> m_votes;
    std::deque<SeenBoard> m_boards;
    std::string m_scriptState = "none";  // none, running, done, failed
    std::string m_scriptFile;
    std::string m_scriptError;
};

}  // namespace meetingsim
