// The envelope of the platform's JSON signalling messages and the helpers every business of the
// signalling connection builds and reads them with.
//
// One message is one JSON object, written compactly (RapidJSON's writer) as the whole payload of
// one session packet: first "business" (a string: "BASE", "GS", "PS", "SS", "SG", "MDS"), then
// "id" (the command number), then the message's own members. Replies carry an integer "result"
// (0 is success; a reply without one counts as 4097) and presence replies echo the request id in
// "seq_id".
#pragma once

#include <cstdint>
#include <deque>

#include <rapidjson/document.h>

#include "framecore/base/WString.h"
#include "framecore/base/WVector.h"

namespace avcore {

// Result of the signalling operations and of the listener callbacks of the signalling port.
enum ZbpPortErrCode : int32_t {
    ZBP_PORT_OK = 0,
    ZBP_PORT_INVALID_ARG = 1,           // empty or too long group id; server result 1000006
    ZBP_PORT_WRONG_MODE = 2,            // group join off a signalling server; group text without a group
    ZBP_PORT_CONNECT_FAIL = 30,         // no access address, session not made or closed, send failed
    ZBP_PORT_REJOIN_FAIL = 31,          // rejoining the group after a reconnection failed
    ZBP_PORT_RESULT_1000000 = 32,       // server result 1000000
    ZBP_PORT_RESULT_1000001 = 33,       // server results 1000001 and 1000002
    ZBP_PORT_RESULT_1000008 = 34,       // server result 1000008
    ZBP_PORT_NOT_LOGGED_IN = 35,        // the operation needs the logged-in state
    ZBP_PORT_LOGIN_CONFLICT = 36,       // another terminal holds the login (1000010); forced logout
    ZBP_PORT_RESULT_1000007 = 70,       // server result 1000007
    ZBP_PORT_RESULT_1000004 = 71,       // server result 1000004
    ZBP_PORT_RESULT_1000005 = 72,       // server result 1000005
    ZBP_PORT_UNKNOWN = 301,             // any other server result, unexpected answers
    ZBP_PORT_REFRESH_FAIL = 302,        // a status refresh was answered with a non-zero "result"
};

// A user's presence on one kind of terminal.
struct ZbpUserTerminalInfo {
    WBASELIB::TStringBase<char> mutex_type;  // the kind of terminal (the login's mutual-exclusion type)
    int32_t status = 0;                      // 1 online, 0 offline
    WBASELIB::TStringBase<char> custom_state;
    WBASELIB::TStringBase<char> extend_info;
};

// One user of a status answer, with one entry per kind of terminal reported.
struct ZbpUserInfo {
    WBASELIB::TStringBase<char> user_id;
    WBASELIB::Vector<ZbpUserTerminalInfo> terminals;
};

}  // namespace avcore

namespace zbp_port {

// Result code read from a message that has no integer "result" (or no unsigned "seq_id").
inline constexpr int kZbpMissingResult = 4097;

// Every reader accepts any JSON value: a value that is not an object has no members.
class ZbpCpProtocol {
public:
    // Makes doc an empty object holding "business" and "id". The business text is referenced,
    // not copied: pass a literal (or a text that outlives doc).
    static void CpCmdInit(rapidjson::Document* doc, const char* business, uint64_t id);

    // The integer "result", or 4097.
    static int CpCmdGetResultCode(const rapidjson::Value& msg);
    // The unsigned "seq_id", or 4097.
    static unsigned int CpCmdGetSeqId(const rapidjson::Value& msg);
    // The member's characters when it is a string (they live as long as the document), else null.
    static const char* CpCmdGetString(const rapidjson::Value& msg, const char* name);
    // The member when it is a 32-bit signed (unsigned) integer, else def.
    static int CpCmdGetInt(const rapidjson::Value& msg, const char* name, int def);
    static unsigned int CpCmdGetUInt(const rapidjson::Value& msg, const char* name, unsigned int def);

    // Append the users of a status answer ("user_info") or of a company answer
    // ("member_state_list") to users; nothing is cleared first.
    static void CpCmdParseUserStatus(const rapidjson::Value& msg, WBASELIB::Vector<avcore::ZbpUserInfo>* users);
    static void CpCmdParseFriendListStatus(const rapidjson::Value& msg,
                                           WBASELIB::Vector<avcore::ZbpUserInfo>* users);

    // The port's code for a server result.
    static avcore::ZbpPortErrCode CpResult2PortErrCode(int result);

    // The member named name of msg, or null when msg is not an object or has no such member.
    static const rapidjson::Value* CpCmdFind(const rapidjson::Value& msg, const char* name);
};

// Request ids of one business: 64 independent channels (0 to 63), each numbering its requests
// from 1 and keeping the ids still outstanding. A channel keeps at most the last
// kMaxOutstanding ids: ids of requests that succeeded are never finished, so older ones are
// dropped instead of growing the list for the life of a login. Not locked: each owner calls it
// from its own calls only.
class RequestIdGens {
public:
    static constexpr int kChannels = 64;
    static constexpr size_t kMaxOutstanding = 1024;

    RequestIdGens() = default;
    virtual ~RequestIdGens() = default;

    // The channel's next id (wrapping after 4294967295), recorded as outstanding; 0 and nothing
    // recorded for a channel outside 0 to 63.
    unsigned int BeginRequest(int channel);
    // Forgets every outstanding occurrence of id; unknown ids and channels change nothing.
    void FinishRequest(int channel, unsigned int id);
    // Whether id is outstanding on the channel.
    bool IsOutstanding(int channel, unsigned int id) const;

private:
    struct Channel {
        uint32_t next = 1;
        std::deque<uint32_t> outstanding;
    };
    Channel m_channels[kChannels];
};

}  // namespace zbp_port
