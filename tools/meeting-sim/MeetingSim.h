// The fake meeting service in one process: every fake server of tests/peers on free ports of
// 127.0.0.1, answering from a scenario, steered by control lines.
//
//   entrance   the entrance configuration (1000) on the front server's port, application 3087:
//              a private server whose configuration centre is the web API; reached at the
//              public address (PublicAddress(), port 1089) the public platform's
//   front      the front server (30000 to 30011), application 20: user log-in, room list, room
//              log-in naming the room server (8457 for a room password missing or wrong, 8473
//              for a room the scenario reports missing or does not hold), room and user log-out
//   update     the client update check, a raw application on the front server's port
//   room       the room server (6501 on), application 11 (its log-in gives the user the right to call
//              telephones out, CallRight 1); a chat message (6512) one session sends
//              goes to every other open session as a delivered chat (6612); its telephone gateway
//              sets up and connects every number of a call invitation (6741) and ends the calls of
//              a hang-up (6743), as tests/peers/confserver/CallGateway.h answers them
//   web        the meeting-management web API (token, user, rooms, schedules, ...), and the
//              configuration centre's address discovery ("/zmapi/servers/addresses" with the API
//              addresses relative, "/conf/v2/servers/addresses" with them whole) and its network
//              features ("/zmapi/features/network": switches "meeting-sim" on, and "zbp.login.enable" after
//              "platform-login on"); an account's user info
//              carries its company; the company's address book: the department tree (the root
//              "ZMeeting Co" with "Sales" and "Research"), its users (the scenario's accounts at
//              the root, four colleagues in the sub-departments) in the asked pages, and the
//              contact groups (the favourites "收藏群组" and "Project X" at first) that the
//              groups key lists, creates ("POST"), deletes ("DELETE <key>/<id>") and whose members
//              it lists and changes ("<key>/<id>/users"); the phone web pages ("MEETING_H5_PAGE": "register",
//              "createMeeting", "meetingDetail", "fileShare" at "/h5/<page>.html", from
//              tools/meeting-sim/pages), whose scripts post "initPage" when they load; the
//              recordings of both lists ("INTERFACE_RECORD_TASK_LIST" and
//              "INTERFACE_RECORD_SHARE_TASK_LIST", pages of 10 by the body's "page"): the
//              scenario's, else 25 of each kind (own ids from 1001, shared from 2001); an instant
//              meeting made ("INTERFACE_INSTANT_MEETING" by POST, as a contact call makes one) is a
//              new open room (from 9100), its number the invite code, the signed-in user its creator
//   signalling the platform signalling connection (presence log-in and log-out, join, leave,
//              the company status refresh from the user-presence lines, contact-call
//              invitations passed between signed-in users, scripted callees)
//   gateway    the media gateway (application 4321) that a room's log-in names as its AV server:
//              the meeting's presence of a user who is not on the platform joins there (8701);
//              the room's log-in also names the file manager server
//   media, fileManager, files, whiteboard: the media, room file, file transfer and whiteboard
//              servers with their own default answers
//   reports    the report FTP server (user "report", password "report-pass"), named in the ready
//              line as the report target in the form of a server address ("reportTarget")
//   alice      the remote participant Alice (user kAliceUserId 1002, "alice", shown as "Alice";
//              Alice.h), a client of the room and whiteboard servers with sessions of her own,
//              and her camera on the media server (AliceMedia.h)
//
// The room server keeps who logged in on which session (6501): a user's meeting start (6517)
// tells Alice "joined" and, when she is in, announces her to it (6602); a log-out (6505) tells
// her "left", hers is announced to the others (6605). User-to-user data (6700) goes to the
// sessions of the users it names (every other session for user 0; a list of users: each of them,
// addressed to that user alone). The room's log-in names the whiteboard server and the room's
// shared document ("WBDoc").
//
// Control lines (one a line, answered by one line: "ok", "ok <json>" or "error: <why>"):
//   room-event <xml>              push a message to every open room-server session
//   room-roles [code ...]         the chair's permission codes in the room log-in's roles answer
//                                 from then on ("Chat" unless set)
//   web-fail <key> [status]       answers of the API key fail (status 500 unless given); the
//                                 web-* lines also take a page name (the page's answers)
//   web-hold <key>                answers of the key wait until web-release
//   web-delay <key> <ms>          answers of the key wait ms (at most 60000) first
//   web-reset <key>               the key answers normally again
//   web-release                   held answers go out
//   room <id> [password]          the room exists (named "Room <id>" when new), open or with the
//                                 password, not missing
//   room-missing <id>             the front server reports the room not found
//   schedules <json array>        the scheduled meetings handed out (in place of the scenario's);
//                                 the schedule page answers the asked page of them
//   gateway silent|answer         the gateway leaves presence joins unanswered (a start-up then
//                                 waits after the room's log-in), or answers them again
//   update <new> <min> [url ...]  the update check's answer (on the update server and the private
//                                 server's web update service); "update none": no answer
//   web-answer <key> <json>       the key answers this JSON body (status 200) from then on, in
//                                 place of its own; web-reset ends it
//   rooms <json array>            the rooms the room-list keys hand out (objects with roomId,
//                                 roomName, curUserCount, maxUserCount, inviteCode, ...), in
//                                 place of the scenario's rooms, whatever size was asked;
//   rooms <n>                     n rooms "r1" ... "rn" (ids 1 to n, room i with i % 97 users of
//                                 100), n at most kMaxGeneratedRooms
//   front-login ok|silent|<code>  the front server's user log-in answers success, nothing, or
//                                 that result code (a private server's sign-in)
//   drop <signalling|front|room>  closes that server's open sessions
//   presence reconnecting|online  reconnecting: the signalling server leaves presence logins
//                                 unanswered and closes its open sessions (a signed-in presence
//                                 client then stays reconnecting); online: logins are answered again
//                                 and, after reconnecting, the open sessions close once more (the
//                                 clients' reconnections start over and get in)
//   callee <user id> accept|refuse|busy|silent|none
//                                 that user of the company (a colleague such as 3001, "Carol
//                                 Chen") answers every contact-call invitation the signalling
//                                 server gets for them at once: accepts, refuses, refuses as a
//                                 busy client does (a refusal too), or lets it ring (no answer;
//                                 the caller's cancel reaches nobody); none: no longer scripted.
//                                 Signed-in app clients call each other without it: the server
//                                 passes invitations, answers and cancels between them
//   received <web|entrance|front|room|signalling|answers|gateway|update|reports>   what the fake
//                                 received, as JSON; answers: the contact-call answers the
//                                 signalling server passed on to inviters ({"inviter", "callee",
//                                 "seq_id", "result" 0 accepted or 1 refused, "scripted"})
//   sms-code <digits>             the code the web API texts from then on for a registration
//                                 ("INTERFACE_QUERY_MOBILECODE", "246810" unless set); a number
//                                 an account already has is refused. "INTERFACE_CREATE_USER_V2"
//                                 with the code last texted to its mobile adds the account (the
//                                 mobile as user name, the code as password), else it is refused;
//                                 a binding ("INTERFACE_CREATE_BINDINFO<userId>") is answered (see
//                                 open-id) and shows in "received web"
//   platform-login on|off         the network features switch the platform login
//                                 ("zbp.login.enable") on or off (off at first): with it on, a
//                                 client signing in logs in to the presence (signalling) server
//                                 and shows the address-book tab
//   company <n>                   the company holds n users (at most 100000): the accounts and
//                                 the four colleagues, then "Member 0001" ... (ids from 10001) in
//                                 teams of 250 ("Team 1" ... below the root, departments from 11);
//                                 a number below those listed adds none
//   user-presence <id> online|meeting|offline
//                                 the user's phone terminal comes online, enters a meeting or goes
//                                 offline (PS 12123), pushed to every open signalling session; the
//                                 signalling server keeps it and answers a client's company status
//                                 refresh (PS 12119, at every presence login) with the users so set
//   presence-kick                 the signalling server logs its open sessions out (BASE 10004):
//                                 another terminal took the login, the client's presence goes
//                                 offline with 50002
//   open-id qq|wx <open id> <user>|none
//                                 the social account's login ("third_party_qq" or "third_party_wx"
//                                 grant, the open id as user name) signs in as that account, or
//                                 is refused (none: not bound, as at first); a binding
//                                 ("INTERFACE_CREATE_BINDINFO<userId>", "bindingValue" the open id,
//                                 "bindingType" 4 qq or 3 wx) binds it to the account of that id
//   presence-conflict on|off      on: presence logins are refused, the login online elsewhere
//                                 (1000010, naming the terminal "other-terminal"; the client's
//                                 presence goes offline with 36) but for a forced login
//                                 ("force_login" 1), which takes the account over; off:
//                                 answered again
//   alice enter [room]            Alice logs into the room (default: the room of the last user
//                                 who logged in, else the scenario's first room); the room
//                                 announces her (6602) with her microphone, open (Audio: ID 0,
//                                 Name "microphone", State 2), and her camera channel, closed
//                                 (Video: ID 0, Name "camera", State 0)
//   alice leave                   Alice logs out and closes her sessions; her camera stops
//   alice chat <text>             Alice writes the rest of the line to everyone
//   alice draw                    Alice logs into the whiteboard server (first time), makes her
//                                 board "Alice's board" (id 16385, one page of 1280 x 720) the
//                                 selected one and draws a stroke on its page (a red pencil
//                                 line of 24 points)
//   alice vote                    Alice, the host, starts a vote ("Lunch": one item, "Noodles"
//                                 or "Pizza"; ids from 1) for the users in the meeting
//   received alice                what reached Alice, as JSON: {"present": bool, "chat": [the
//                                 texts delivered to her], "strokes": [{"points": [[x, y],
//                                 ...]}] (what others drew on pages), "votes": [{"vote", "from",
//                                 "giveup", "answers": [{"item", "selected": [...]}]}],
//                                 "boards": [{"id", "user", "name", "width", "height", "type",
//                                 "file", "fileName", "picture": {"bytes", "complete",
//                                 "compressed", "fnv1a", "jpegWidth", "jpegHeight"}}] (boards others made; the picture as
//                                 the file server holds it, AliceBoards.h),
//                                 "script": {"state": "none|running|done|failed", "file",
//                                 "error"}}; at most 1000 of each kind, the latest
//   alice media on|off            Alice's camera (the tour's test card, H.264 at 15 frames a
//                                 second) publishes on the media server, and the room tells the
//                                 others that her camera is open (6609, Video 0 state 2); on
//                                 needs her in the room (alice enter) and someone else there; off
//                                 closes it (state 0) and stops the camera. On also starts her
//                                 voice (the tour's speech-like signal, Opus at 48 kHz); off ends it.
//                                 While her camera runs, the gateway answers a receive request for
//                                 it (8715) with the media server's UDP address and her stream; a
//                                 request for her microphone is granted at any time; other streams
//                                 are refused (Result 1).
//                                 On also has the gateway order the app (its last session) to
//                                 publish its camera ("app-camera", the camera it announced to the
//                                 room) and its microphone ("app-microphone") on the media server
//                                 (18000), which Alice receives, decoding both
//   received media                what the media side did, as JSON: Alice's camera ("running",
//                                 "publishing", "framesEncoded", "keyFrames", "lastCounter") and
//                                 voice ("publishing", "packets"), what she received of the app
//                                 ("received": per stream "frames", and for the camera "decoded",
//                                 "width", "height", "lastNumber" (the test pattern's), "lastPsnr",
//                                 "minPsnr", for the microphone "samples", "sampleRate", "level",
//                                 "undecodable", "codec"), the
//                                 media server's logins ("stream", "send") and its relay's counts
//                                 ("relayed", "dropped", "lost", "byFec", "byNack"); "bob":
//                                 {"camera": {...}}, his camera's figures as hers
//   alice share on|off            Alice shares her screen (AliceShare.h: the tour's test card at
//                                 640 x 360, its counter stepping 10 times a second) through the
//                                 room's screen-share server (named in the room's log-in,
//                                 "VNCServer"), and the room tells the others (6609, VNCState 2,
//                                 then 0); on needs her in the room (alice enter)
//   received share                the screen sharing, as JSON: Alice's ("sharing", "pictures"
//                                 drawn) and the last device broadcast another user shared,
//                                 as the service's viewer decoded it ("host" user, "frames",
//                                 "decoded", "width", "height", the synthetic screen's numbers
//                                 "first" and "last", "inOrder", "run" (the longest run rising at 30 dB or more), "below", "minPsnr", "lastPsnr" against
//                                 that screen drawn anew, "sizes" announced)
//   bob enter [room]|leave        Bob (user 1003, "bob", shown as "Bob", an attendee;
//                                 Participant.h), a second participant the sim plays, as Alice:
//                                 the room announces him
//                                 (6602) with his camera channel, closed (Video: ID 0, Name
//                                 "camera", State 0), and no microphone; leave logs him out
//                                 (6605 to the others) and stops his camera
//   bob media on|off              Bob's camera, as Alice's: the tour's test card with his face
//                                 (other colour bars: tools/tourmedia's CardFace::Bob) on his
//                                 stream "bob-camera"; on needs him in the room and someone else
//                                 there; the room tells the others (6609, Video 0 state 2 or 0);
//                                 while it runs the gateway grants a receive request for it. No
//                                 voice, and no order to the app
//   received bob                  what reached Bob, as "received alice"
//   quit                          ends the program
//
// Alice's script (meeting-sim --alice FILE, at most 1 MB): one line at a time on a thread of its
// own, from the ready line on. A line is a control line as above (its answer logged to standard
// error as "alice: line N: <line>: <answer>"), "wait <event> [ms]" (the first event of the kind
// not waited for yet; 30000 ms unless given, at most 600000; events: "joined", "chat [text]"
// (a chat that holds the text), "stroke", "board", "vote-answer", "left", "broadcast": 10 pictures in a
// row of another user's device broadcast decoded at 30 dB or more, numbers rising), "sleep <ms>", a comment ("#")
// or blank. A wait not met or a line answered "error: ..." ends the script with "alice: line N:
// ..." on standard error and in "received alice"; the end is "alice: script done". "quit" and
// unknown events or bounds are refused when the script is read (exit code 2).
//
// Threads: the fakes answer on threads of their own; the rooms and the room's users are shared
// with them under m_roomsLock; the web state is shared with the web server's threads under
// m_webLock (neither held while a fake or Alice is called). Control lines come from the main
// thread and from Alice's script thread, one at a time under m_lineLock, which is taken before
// any other lock. Start, RunAliceScript and Stop run on the program's main thread; Stop ends
// Alice's waits and joins her script before anything else stops.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Value.h"
#include "tools/meeting-sim/Scenario.h"

class CWSessionManager;
class CWSessionFactory;

namespace zmpeer {
class SessionStack;
class FakeConfServer;
class FakeSignallingServer;
class FakeGateway;
class MediaServer;
class FakeFileMgrServer;
class SessionFileServer;
class FakeWhiteboardServer;
class FakeUpdateServer;
}  // namespace zmpeer
namespace zmtest {
class FakeWebApi;
class FakeFtpServer;
struct RecordedRequest;
struct ScriptedReply;
}  // namespace zmtest

namespace meetingsim {

class Alice;
class AliceMedia;
class AliceShare;
struct Participant;

class MeetingSim {
public:
    static constexpr uint16_t kEntranceAppId = 3087;
    static constexpr uint16_t kFrontAppId = 20;
    static constexpr uint16_t kRoomAppId = 11;
    static constexpr uint16_t kGatewayAppId = 4321;
    static constexpr uint16_t kRoomChatId = 6512;
    static constexpr uint16_t kRoomChatDeliveredId = 6612;
    static constexpr uint64_t kMaxGeneratedRooms = 1000000;
    // Alice, the remote participant (tools/meeting-sim/Alice), in the room and at the gateway (a
    // client that joins is 1001; the scenario's accounts are 1001 and 2002 on the web side).
    static constexpr int64_t kAliceUserId = 1002;

    explicit MeetingSim(Scenario scenario);
    ~MeetingSim();
    MeetingSim(const MeetingSim&) = delete;
    MeetingSim& operator=(const MeetingSim&) = delete;

    // The port the front server (also the entrance and update check) tries first, before Start;
    // one it cannot bind gives way to a free one, and PortNotice() says so.
    void SetPreferredFrontPort(uint16_t port) { m_preferredFrontPort = port; }
    const std::string& PortNotice() const { return m_portNotice; }
    // The public server's address: the client reaches its default servers at the default port
    // (kPublicServerPort) whatever port it was told, so the front server also listens there, on
    // an address of 127.0.0.0/8 of its own (one no other program holds), which the bundle's
    // default server list names. Empty when no such address could be bound (the list then names
    // 127.0.0.1, and PortNotice() says so).
    static constexpr uint16_t kPublicServerPort = 1089;
    const std::string& PublicAddress() const { return m_publicAddress; }
    // Starts every fake; false with *error when one could not.
    bool Start(std::string* error);
    // Copies the bundle at source into out (made when missing) with its config.xml and
    // "meetingMgrCfg.xml" pointing at the fakes; false with *error when it could not.
    bool WriteBundle(const std::string& source, const std::string& out, std::string* error);
    // {"ports": {...}, "bundle": "<folder>", "publicServer": "<address>"}.
    std::string ReadyJson(const std::string& bundle) const;
    // One control line; the answer line. *quit is set by "quit". Lines are taken one at a
    // time (m_lineLock): the program's input and Alice's script may both send them.
    std::string Handle(const std::string& line, bool* quit);
    // Runs Alice's script (the text of the file named) on a thread of its own; false with
    // *error when the text is no script. Once only, after Start.
    bool RunAliceScript(const std::string& name, const std::string& text, std::string* error);
    // Stops every fake (also done by the destructor).
    void Stop();

    // The media relay's link, both ways (every message the media server sends on to a session):
    // "loss=5%,delay=30ms,jitter=10ms,rate=1.5mbit", any of the four in any order (loss in
    // percent up to 100, delay and jitter in ms up to 10000, rate in kbit or mbit a second);
    // false with *why for anything else. SetLink applies it (after Start).
    static bool ParseLink(const std::string& spec, double* loss, uint32_t* delayMs, uint32_t* jitterMs,
                          uint64_t* rateBitsPerSecond, std::string* why);
    void SetLink(double loss, uint32_t delayMs, uint32_t jitterMs, uint64_t rateBitsPerSecond);

    // The API keys the web fake answers, and the path of each ("/api/<key>").
    static const std::vector<std::string>& ApiKeys();
    static std::string ApiPath(const std::string& key);
    // The web pages it serves (tools/meeting-sim/pages), and the path of each ("/h5/<page>.html").
    static const std::vector<std::string>& PageNames();
    static std::string PagePath(const std::string& page);

private:
    struct WebRule {
        int failStatus = 0;  // 0: answers normally
        bool hold = false;
        uint32_t delayMs = 0;
    };

    bool AddPublicListen();
    bool AddSide(std::unique_ptr<CWSessionManager>* side, uint16_t* port, uint16_t preferred = 0);
    std::vector<std::string> FrontAnswer(uint16_t id, const std::string& text);
    std::vector<std::string> RoomAnswer(uint16_t session, uint16_t id, const std::string& text);
    zmtest::ScriptedReply WebAnswer(const zmtest::RecordedRequest& request);
    zmtest::ScriptedReply WebBody(const std::string& key, const zmtest::RecordedRequest& request);
    // The company's users, departments and contact groups (takes m_webLock).
    zmtest::ScriptedReply CompanyBody(const std::string& key, const zmtest::RecordedRequest& request);
    static zmtest::ScriptedReply PageReply(const std::string& page);
    std::string Received(const std::string& which);
    // The rooms as they are now (the control lines change them while the fakes answer).
    std::vector<Room> Rooms();
    std::optional<Room> RoomNumbered(uint32_t roomId);
    std::string DropSessions(const std::string& which);
    // An instant meeting made over the web API (POST of "INTERFACE_INSTANT_MEETING"): a new open
    // room from kFirstInstantRoom on, its number the invite code, the signed-in user its creator.
    static constexpr uint32_t kFirstInstantRoom = 9100;
    zmtest::ScriptedReply InstantMeetingBody(const std::string& user, const zmtest::RecordedRequest& request);
    // "alice share on|off", and the room's answer to a request for an operating right (6530:
    // a screen share's and the layout's, granted to whoever asks, 6630) (SimShare.cpp).
    std::string AliceShareLine(const std::vector<std::string>& words);
    static constexpr uint16_t kRoomOperateRights = 6530;
    std::vector<std::string> RightsAnswer(uint16_t session, const std::string& text);
    // "alice media on|off" and "received media".
    std::string AliceMediaLine(const std::vector<std::string>& words);
    // "<participant> media on|off" for Alice or Bob (who with his or her media).
    std::string MediaLine(Alice& who, AliceMedia& media, const std::vector<std::string>& words);
    // "<participant> enter [room]" for Alice or Bob.
    std::string EnterLine(Alice& who, const std::vector<std::string>& words);
    // "bob enter|leave|media on|off" (under m_lineLock).
    std::string BobLine(const std::vector<std::string>& words);
    // The participant the sim plays who logs in so (Alice or Bob), else none.
    Alice* Played(uint32_t userId, const std::string& userName);
    Alice* PlayedById(uint32_t userId);
    // The room's announcement of a participant the sim plays (6602), and of his or her leaving (6605).
    std::string Entrance(const Participant& who) const;
    std::string ReceivedMedia();
    // The gateway's answer to a receive request (8715) for a stream.
    std::vector<std::string> GatewayAnswer(const std::map<std::string, std::string>& fields, int id);
    // The app's camera id as it told the room ("0" when it did not).
    std::string AppCameraId();
    static constexpr const char* kAppCameraStream = "app-camera";
    static constexpr const char* kAppMicrophoneStream = "app-microphone";
    // "callee <user id> accept|refuse|busy|silent|none".
    std::string CalleeLine(const std::vector<std::string>& words);

    Scenario m_scenario;
    std::unique_ptr<zmpeer::SessionStack> m_stack;
    std::unique_ptr<CWSessionFactory> m_factory;
    std::unique_ptr<CWSessionManager> m_frontSide;
    std::unique_ptr<CWSessionManager> m_roomSide;
    uint16_t m_frontPort = 0;
    uint16_t m_preferredFrontPort = 0;
    std::string m_portNotice;
    std::string m_publicAddress;
    uint32_t m_publicIp = 0;  // m_publicAddress, network order
    uint16_t m_roomPort = 0;
    std::unique_ptr<zmpeer::FakeConfServer> m_entrance;
    std::unique_ptr<zmpeer::FakeConfServer> m_front;
    std::unique_ptr<zmpeer::FakeConfServer> m_room;
    std::unique_ptr<zmpeer::FakeUpdateServer> m_update;
    std::unique_ptr<zmtest::FakeWebApi> m_web;
    std::unique_ptr<zmpeer::FakeSignallingServer> m_signalling;
    std::unique_ptr<zmpeer::FakeGateway> m_gateway;
    std::unique_ptr<zmpeer::MediaServer> m_media;
    std::unique_ptr<zmpeer::FakeFileMgrServer> m_fileManager;
    std::unique_ptr<zmpeer::SessionFileServer> m_files;
    std::unique_ptr<zmpeer::FakeWhiteboardServer> m_whiteboard;
    std::unique_ptr<zmtest::FakeFtpServer> m_reports;
    std::unique_ptr<Alice> m_alice;
    std::unique_ptr<AliceMedia> m_aliceMedia;  // made by Start; its Running() is read by the gateway's thread
    // The screen-share server, her share and the sim's viewer of the app's (AliceShare.h); made
    // by Start, read by the room server's thread.
    std::unique_ptr<AliceShare> m_share;
    // Bob, as Alice (made with her by Start, gone with her by Stop); his media on her media client.
    std::unique_ptr<Alice> m_bob;
    std::unique_ptr<AliceMedia> m_bobMedia;
    bool m_stopped = false;

    // The "alice ..." lines (under m_lineLock).
    std::string AliceLine(const std::vector<std::string>& words, const std::string& line);
    // Alice's script: its lines run one at a time through Handle.
    void RunScript(std::vector<std::string> lines);
    std::mutex m_lineLock;  // one control line at a time; taken before every other lock
    std::thread m_script;  // started and joined on the main thread
    bool m_presenceHeld = false;  // "presence reconnecting" is in force (main thread only)
    bool m_presenceConflict = false;  // "presence-conflict on" is in force (main thread only)
    // Sets the presence login answer the two lines above call for together.
    void ApplyPresenceLoginReply();

    std::mutex m_roomsLock;  // guards m_scenario.rooms and m_chairPermissions; never held while a fake is called
    std::vector<std::string> m_chairPermissions{"Chat"};
    int m_frontLoginResult = 0;      // guarded by m_roomsLock: the user log-in's result code
    bool m_frontLoginSilent = false;  // guarded by m_roomsLock: the user log-in goes unanswered
    // Passes a chat message of one room session on to the others.
    void RelayChat(uint16_t from, const std::string& text);
    // Passes user-to-user data (6700) on to the sessions of the users it is addressed to (all
    // others for user 0); a message to a list of users goes to each of them addressed to that
    // user alone, as the room does.
    void RelayUserData(uint16_t from, const std::string& text);
    // The users logged in to the room server, by the server side's session id (m_roomsLock).
    struct RoomUser {
        uint32_t userId = 0;
        bool alice = false;      // a participant the sim plays (Alice or Bob)
        bool inMeeting = false;  // its meeting start (6517) came
    };
    std::map<uint16_t, RoomUser> m_roomUsers;
    uint32_t m_lastRoomId = 0;  // the room of the last log-in that was not Alice's (m_roomsLock)
    // The servers the room's log-in names, set once they are up (m_roomsLock).
    std::string m_gatewayLink, m_fileManagerLink, m_whiteboardLink;
    // Pushes a message to every open room session but the one given (0: none left out).
    void PushRoom(const std::string& xml, uint16_t except);
    // The open room sessions of users who are not Alice, with their users (takes m_roomsLock).
    std::vector<std::pair<uint16_t, uint32_t>> OtherRoomUsers();
    // The chair's permissions as elements of the roles answer.
    std::string ChairPermissions();

    std::mutex m_webLock;  // guards the members below and m_scenario.schedules
    std::condition_variable m_webWake;  // held answers wait on it
    bool m_webStopping = false;
    uint64_t m_webReleases = 0;
    std::map<std::string, WebRule> m_webRules;
    std::map<std::string, std::string> m_tokens;  // access and refresh tokens to their user
    std::map<std::string, zmplatform::Value> m_webAnswers;  // the web-answer bodies by key
    std::optional<zmplatform::Value> m_webRooms;  // the rooms line's list
    // The private server's update answer over the web (the update line sets it).
    zmplatform::Value m_updateAnswer = zmplatform::Value(zmplatform::Value::Dict{{"hasNewVersion", zmplatform::Value(0)}});
    uint64_t m_tokenSerial = 0;
    std::string m_smsCode = "246810";                // the code texted from now on
    std::map<std::string, std::string> m_textedCodes;  // mobile -> the code last texted to it
    int64_t m_nextUserId = 900001;                   // the ids of registered accounts
    // The answers of the registration keys (under m_webLock).
    zmtest::ScriptedReply RegistrationBody(const std::string& key, const zmtest::RecordedRequest& request);
    struct ContactGroup {
        int64_t id = 0;
        std::string name, type;
        std::vector<int64_t> members;
    };
    static constexpr uint64_t kMaxCompanySize = 100000;
    int64_t m_companySize = 0;  // the company line's number of users (0: as listed)
    // The users the company adds beyond the accounts and the colleagues (under m_webLock).
    int64_t CompanyMembers() const;
    // The network features' answer; "zbp.login.enable" while the platform-login line has it on.
    zmplatform::Value NetFeatures();
    std::atomic<bool> m_platformLogin{false};
    std::string PlatformLoginLine(const std::vector<std::string>& words);
    // The control lines "company", "user-presence" and "presence-kick".
    std::string CompanyLine(const std::vector<std::string>& words);
    std::string UserPresenceLine(const std::vector<std::string>& words);
    std::string PresenceKickLine(const std::vector<std::string>& words);
    // Social accounts: "qq:<open id>" or "wx:<open id>" to the user name it is bound to (under
    // m_webLock); the open-id line and the bindings fill it.
    std::map<std::string, std::string> m_openIds;
    const std::string* OpenIdAccount(const std::string& provider, const std::string& openId);
    zmtest::ScriptedReply BindingBody(const zmtest::RecordedRequest& request);
    std::string OpenIdLine(const std::vector<std::string>& words);
    std::string PresenceConflictLine(const std::vector<std::string>& words);
    std::vector<ContactGroup> m_contactGroups{{100, "收藏群组", "Collection", {2002}},
                                              {101, "Project X", "Group", {2002, 3001, 3003}}};
    int64_t m_nextContactGroup = 102;
};

}  // namespace meetingsim
