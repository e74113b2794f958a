// A fake signalling server on 127.0.0.1: a session server for application 1 that records every
// message its clients send and answers from a script.
//
//   zmpeer::SessionStack stack;
//   zmpeer::FakeSignallingServer server(stack);
//   server.Start();
//   server.SetLoginReply({0, "guid", "state", "info"});   // BASE 10000 -> 10001
//   ... connect a client to server.AddrLink() ...
//   server.WaitForCount("BASE", 10000, 1);
//   server.PushAll(R"({"business":"GS","id":14110,"user_id":"u2"})");
//
// Answers: BASE 10000 with 10001 ("result" and the three "logined_*" texts; a forced login
// past a refusal that LoginReply::forcedTakesOver lets through: result 0), BASE 10002 with
// 10003, GS 14100 with 14101 and GS 14102 with 14103, each from its script entry; an entry set
// to silence answers nothing. Every method may be called from any thread; the answers go out on
// the server's event thread.
//
// Invitations pass between signed-in clients as the signalling service passes them. A session
// is signed in as the "user_id" of its log-in (BASE 10000) once that log-in was answered with
// result 0, until its log-out (BASE 10002) or its close.
//   GS 14000 (invite): each callee_info "user_id" signed in gets 14002 {"seq_id", "user_id" (the
//     inviter), "group_id", "extend_info"} on every session of theirs; a scripted callee answers
//     itself; anybody else hears nothing (the inviter's business times the invitee out).
//   GS 14003 (answer): the inviter's sessions get 14001 {"seq_id", "user_id" (the invitee),
//     "result" ("operate": 0 accepted, 1 refused), "extend_info"}.
//   GS 14006 (cancel): every named callee who has not answered gets 14004 {"seq_id", "user_id"
//     (the inviter)}; the inviter gets 14007.
// The company's presence, once switched on with AnswerCompanyRefresh: PS 12119 (the company
// status refresh, {"seq_id"}) is answered with 12120 {"seq_id", "result" 0, "page_info"
// {"total_pages", "cur_page" from 0}, "member_state_list" [{"uid", "online_info" [{"state" 1,
// "mutex_type", "custom_state"}]}]}: every terminal SetUserPresence has online, in as many pages
// as keep each answer well within a session packet (one page, maybe empty, for a small table).
// An answer for an invitation the server does not hold (unknown inviter or seq_id, or a callee
// who already answered or was not invited) goes nowhere. Anything else is only recorded.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "peers/sessionserver/SessionServer.h"

namespace zmpeer {

class FakeSignallingServer {
public:
    static constexpr uint16_t kAppId = 1;

    // One message a client sent: its session, its text and, when it was a JSON object with a
    // string "business" and an integer "id", those two.
    struct Message {
        uint16_t session = 0;
        std::string text;
        std::string business;
        int64_t id = -1;
    };
    // An answer to an invitation that the server passed on to the inviter: the callee's own
    // (GS 14003) or a scripted callee's; result 0 accepted, 1 refused.
    struct InviteAnswer {
        std::string inviter, callee;
        uint32_t seq = 0;
        int result = 0;
        bool scripted = false;
    };
    // A scripted answer; silent: none is sent.
    struct LoginReply {
        int result = 0;
        std::string clientGuid, customState, extendInfo;  // the "logined_*" texts, left out when empty
        bool silent = false;
        // A refusal (result not 0) that a forced login ("force_login" 1) gets past: such a
        // login takes the account over from the other terminal and is answered as a success.
        bool forcedTakesOver = false;
    };
    struct Reply {
        int result = 0;
        bool silent = false;
    };
    // How a scripted callee answers an invitation: accepts, refuses, refuses as busy (as a
    // client in another call does: a refusal), or lets it ring (no answer).
    enum class CalleeAnswer { Accept, Refuse, Busy, Silent };

    explicit FakeSignallingServer(SessionStack& stack);
    ~FakeSignallingServer();

    bool Start();
    void Stop();
    std::string AddrLink() const { return m_server.AddrLink("TCP"); }

    void SetLoginReply(const LoginReply& reply);
    void SetLogoutReply(const Reply& reply);
    void SetJoinReply(const Reply& reply);
    void SetLeaveReply(const Reply& reply);
    // A user of the company who is signed in without a client of their own and answers every
    // invitation to them at once; Forget: no longer there.
    void SetScriptedCallee(const std::string& userId, CalleeAnswer answer);
    void ForgetScriptedCallee(const std::string& userId);
    // Answers the company status refresh from the terminals set below (off at first: nothing).
    void AnswerCompanyRefresh(bool on);
    // A user's terminal of the kind mutexType ("mobile", "pc", ...) is online with customState,
    // or (online false) is not.
    void SetUserPresence(const std::string& userId, const std::string& mutexType, bool online,
                         const std::string& customState = std::string());
    // The user a session signed in as ("" when none).
    std::string UserOf(uint16_t session) const;

    // Sends the text to one session (0: the session that sent last) or to every open session.
    bool Push(const std::string& text, uint16_t session = 0);
    void PushAll(const std::string& text);
    // Closes one session (0: the last) or every open session.
    void Drop(uint16_t session = 0);
    void DropAll();

    std::vector<Message> Messages() const;
    // Every answer passed on so far, in order.
    std::vector<InviteAnswer> Answers() const;
    std::vector<Message> MessagesOf(const std::string& business, int64_t id) const;
    size_t Count(const std::string& business, int64_t id) const;
    bool WaitForCount(const std::string& business, int64_t id, size_t n,
                      std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) const;
    void ClearMessages();
    // Sessions open now.
    size_t OpenSessions() const;
    bool WaitForOpenSessions(size_t n, std::chrono::milliseconds bound = std::chrono::milliseconds(10000)) const;
    uint16_t LastSession() const;

private:
    void OnEvent(const SessionEvent& e);
    void Answer(uint16_t session, const Message& m, const std::string& text);
    // An outgoing message for a session, sent once the lock is let go.
    struct Outgoing {
        uint16_t session;
        std::string text;
    };
    // The invitation routing; called with m_lock held, appends what is to be sent.
    void RouteInvite(uint16_t session, const std::string& text, std::vector<Outgoing>* out);
    void RouteAnswer(uint16_t session, const std::string& text, std::vector<Outgoing>* out);
    void RouteCancel(uint16_t session, const std::string& text, std::vector<Outgoing>* out);
    std::vector<uint16_t> SessionsOf(const std::string& user) const;
    void SignOut(uint16_t session);

    // An invitation the server holds, by inviter and seq_id.
    struct Invitation {
        std::string groupId;
        std::set<std::string> waiting;  // callees who have not answered
    };

    SessionServer m_server;
    mutable std::mutex m_lock;  // guards everything below; nothing is sent while it is held
    LoginReply m_login;
    Reply m_logout, m_join, m_leave;
    std::vector<Message> m_messages;
    std::vector<InviteAnswer> m_answers;
    std::vector<uint16_t> m_open;
    uint16_t m_last = 0;
    std::map<uint16_t, std::string> m_users;                            // signed-in session → user
    std::map<std::string, CalleeAnswer> m_scripted;                     // scripted callees
    std::map<std::pair<std::string, uint32_t>, Invitation> m_invites;  // (inviter, seq_id) → invitation
    bool m_answerCompany = false;
    std::map<std::pair<std::string, std::string>, std::string> m_presence;  // (user, terminal) → custom state
    // The 12120 pages answering a 12119 request's text; called with m_lock held.
    std::vector<std::string> CompanyPresence(const std::string& text) const;
};

}  // namespace zmpeer
