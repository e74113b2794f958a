// A file server for file-transfer tests. It speaks the server's side of the control session
// (logins, per-sub-file requests and replies, Bye) and of the channel sessions (start, seek,
// data, end of data) and keeps what is uploaded in memory, by file GUID and sub-file index; a
// file uploaded once can be downloaded again, as it was stored (packed or not, the announced
// names). Files can also be served from bytes given by the test. A download request for a
// sub-file whose upload has not ended yet is answered "not ready" (0x2007), as the real server
// does, never with the bytes stored so far.
//
// Transport: Handle() takes one session event; replies go out through the send function. The
// server paces its download data: Pump() sends a few blocks of each running download and
// returns whether anything is still to send. A session whose send window is full (the send
// function answers false) gets no more data until its SESSION_EVENT_SENDREADY. LoopbackFileServer
// runs the server on a thread of its own over one side of a zmpeer::LoopbackSessionManager
// pair; SessionFileServer (SessionFileServer.h) runs it on the real session layer.
//
// Faults (seeded; each direction draws from its own generator, so that the first pass over a
// sub-file loses the same blocks every run): FileData blocks lost either way (an upload block
// not stored) or sent twice, a block sent out of place ahead of its turn, SendOK before the
// last block; results for logins and requests; 0x2007 answers for the first requests of a
// download; a sub-file whose data stops part way (Stall). An upload block after a gap gets the
// client a FileSeek back to what is stored (once per gap).
//
// Locks: one mutex guards everything; the send function is called with it held and must not
// call back into the server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <condition_variable>
#include <vector>

#include "framecore/base/WTypes.h"
#include "tests/peers/confserver/LoopbackSessions.h"

namespace zmpeer {

class FakeFileServer {
public:
    struct SubFile {
        std::string name;
        std::string bytes;  // as stored (gzip data when packed)
        bool compressed = false;
        bool mainFile = false;
        uint32_t announcedSize = 0;
        bool complete = false;  // the client's SendOK came with every byte
    };
    struct Faults {
        uint32_t seed = 1;
        double dropData = 0;     // share of FileData blocks not sent, or of uploads, not stored
        double repeatData = 0;   // share sent twice
        double earlyData = 0;    // share followed by a block from further on
        bool earlySendOK = false;  // a SendOK before the last block of a download
    };

    // False when the session took nothing (its send window is full).
    using SendFn = std::function<bool(uint16_t session, const std::string& bytes)>;
    using CloseFn = std::function<void(uint16_t session)>;

    FakeFileServer() = default;
    void SetTransport(SendFn send, CloseFn close);

    // One session event (SESSION_EVENT_* code; data for data events).
    void Handle(uint32_t code, uint16_t session, const std::string& data);
    // Sends up to a few blocks of each running download; true while data is left to send.
    bool Pump();

    // Scripting.
    void ServeFiles(const _GUID& file, std::vector<SubFile> files);
    void SetFaults(const Faults& faults);
    // Bytes of data per FileData block of a download (49152 unless set).
    void SetDownloadBlock(uint32_t bytes);
    void SetLoginResult(uint16_t result);
    void SetRequestResult(uint16_t result);  // SendRep / RecvRep results other than 0
    // The first n RecvReqs of a download are answered 0x2007.
    void SetNotReady(uint32_t n);
    // A name that replaces the sub-file's in every RecvRep of that index.
    void OverrideName(uint32_t index, const std::string& name);
    // Requests (SendReq, RecvReq) after the first n are left unanswered until released; login
    // replies are held while holdLogins is set. Release(): answers what was held, holds nothing.
    void Hold(bool holdLogins, uint32_t answerRequests);
    // Upload logins only are held (their file stays unknown, so a download of it is refused
    // 8193 meanwhile) until Release().
    void HoldUploadLogins();
    void Release();
    // Replaces what is stored of an uploaded sub-file (a part kept from an earlier attempt):
    // the next upload channel of that sub-file seeks to its end.
    void SetStored(const _GUID& file, uint32_t index, const std::string& bytes);
    // Sub-files named name stop at bytes: a download sends nothing from its first block at or
    // past bytes; an upload stores nothing from there and leaves its SendOK unanswered.
    // Unstall() lets them go on (an upload channel is asked to seek back to what is stored).
    // Stalled(): how many channels reached the stall point.
    void Stall(const std::string& name, uint32_t bytes);
    void Unstall();
    uint32_t Stalled();
    // Closes the control sessions / sends Bye on them. A closed control session ends the
    // channels of its file: their data is neither taken nor sent any more.
    void CloseControlSessions();
    void SayBye();
    // Closes every channel session (a cut the channels see).
    void CloseChannelSessions();

    // What was seen.
    std::vector<SubFile> Stored(const _GUID& file);
    uint32_t Logins();
    uint32_t UnknownFileLogins();  // download logins refused 8193: their file was not uploaded
    uint64_t DataBytesReceived();    // FileData payload bytes from clients
    uint64_t DataBytesSent();
    // FileData blocks lost on purpose: of uploads (received, not stored) or of downloads.
    uint32_t DroppedBlocks(bool upload);
    uint32_t SendReqs(uint32_t index);  // SendReqs for a sub-file, all uploads
    uint32_t RecvReqs(uint32_t index);
    std::vector<uint32_t> UploadSeeks();  // offsets of the FileSeeks sent, in order
    uint32_t Byes();
    std::set<uint16_t> SessionsSeen();
    std::string MainNameAnnounced();  // by the last upload login
    std::string MainNameAnnounced(const _GUID& file);

private:
    struct Upload {
        std::map<uint32_t, SubFile> files;
        uint32_t count = 0;
        std::string mainName;
    };
    struct Channel {
        bool upload = false;
        std::string key;  // GUID text
        uint32_t index = 0;
        uint16_t session = 0;
        uint32_t cursor = 0;
        bool running = false;
        bool sentOK = false;
        bool ended = false;          // its control session was closed
        uint32_t seekSent = UINT32_MAX;  // upload: stored size when a FileSeek last asked for a gap
    };
    void OnData(uint16_t session, const std::string& m);
    bool StallsAt(uint32_t channel, const SubFile& s, uint32_t offset);
    void Answer(uint16_t session, const std::string& m);
    bool Send(uint16_t session, const std::string& m);
    // FileSeek of an upload channel to offset (recorded in m_uploadSeeks).
    void SeekUpload(uint16_t session, uint32_t channel, uint32_t offset);
    SubFile* FindFile(const std::string& key, uint32_t index);

    std::mutex m_mutex;
    SendFn m_send;
    CloseFn m_close;
    std::map<std::string, Upload> m_files;          // by GUID text
    std::map<uint16_t, std::string> m_control;      // control session -> GUID text
    std::map<uint32_t, Channel> m_channels;         // by channel id
    std::set<uint32_t> m_pumping;                   // downloads that may be running
    uint32_t m_nextChannel = 100;
    uint32_t m_block = 49152;
    Faults m_faults;
    std::mt19937 m_rng{1};     // downloads
    std::mt19937 m_upRng{2};   // uploads
    uint32_t m_dropped[2] = {0, 0};  // downloads, uploads
    uint16_t m_loginResult = 0;
    uint16_t m_requestResult = 0;
    uint32_t m_notReady = 0;
    std::map<uint32_t, std::string> m_nameOverride;
    uint32_t m_logins = 0;
    uint32_t m_unknownFileLogins = 0;
    uint64_t m_bytesIn = 0;
    uint64_t m_bytesOut = 0;
    std::map<uint32_t, uint32_t> m_sendReqs;
    std::map<uint32_t, uint32_t> m_recvReqs;
    std::vector<uint32_t> m_uploadSeeks;
    uint32_t m_byes = 0;
    bool m_holding = false;
    bool m_holdLogins = false;
    bool m_holdUploadLogins = false;
    uint32_t m_answerLeft = 0;
    std::vector<std::pair<uint16_t, std::string>> m_held;
    std::set<uint16_t> m_sessions;
    std::set<uint16_t> m_blocked;  // sessions waiting for send-ready
    std::string m_mainName;
    std::string m_stallName;
    uint32_t m_stallAt = 0;
    std::set<uint32_t> m_stalled;  // channel ids
};

// The server on one side of an in-process session pair, on a thread of its own.
class LoopbackFileServer {
public:
    static constexpr uint16_t kAppId = 0x51;
    // Joins client and the server's side; client is the side the transfers use.
    explicit LoopbackFileServer(LoopbackSessionManager& client);
    ~LoopbackFileServer();
    LoopbackFileServer(const LoopbackFileServer&) = delete;
    LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

    FakeFileServer& Server() { return m_server; }
    LoopbackSessionManager& Side() { return m_side; }

private:
    static int OnNotice(uint32_t, uint64_t event, int64_t source, uint32_t, uint64_t user);
    void Run();

    LoopbackSessionManager m_side;
    FakeFileServer m_server;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::set<uint16_t> m_ready;
    std::set<uint16_t> m_known;
    bool m_stop = false;
    std::thread m_thread;
};

// Text of a GUID as the client writes it into folder names and URLs.
std::string FileGuidText(const _GUID& g);

}  // namespace zmpeer
