// CMediaSession: what a media sender and a media receiver share. It carries one stream between
// the client and a media server over one base session: the stream's identity, the login (sent
// at session creation and again every 2 s until accepted), the reading of every message from the
// server in the session's form (TLV with the client-version flag, V0 without), the data sink of
// the stream's raw media, and the logout on Stop.
//
// Threads: session events, messages, the login and Stop called by the session itself run on the
// session's executor. The owner calls SetDataSink, SetStreamServerInfo, Stop and
// OnOneSecondLoginCheck from its own threads, serialised by its own locks. The stream-server
// data (stream id, tokens, server, send flag) is renewed by a later publish order while the
// session runs, so it lies under m_streamInfoLock (a leaf: nothing is called under it) and is
// read as a copy. The logged-in flag is atomic because the encoders' threads read it
// (a sender's data path), the last login time because the owner's check and the session's own
// (at creation) may run at once. OnMediaData runs on whichever thread delivers the media. The writer
// locks its own buffers (MediaProtocolWriter.h).
// m_sinkLock (recursive) guards the data sink and its user value; OnMediaData holds it while it
// calls the sink, so SetDataSink waits for a call under way and the replaced sink is no longer
// called once it returns. It is taken last (inside the owner's manager lock and the receiver's
// QoS lock); OnSetDataSink runs after it is released. The sink may therefore not call the media
// processor, nor wait for a thread that does.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ZODudu/avqostransfer/TlvPacket.h"
#include "ZODudu/wmultiavmp/BaseSession.h"
#include "ZODudu/wmultiavmp/MediaProtocolWriter.h"
#include "framecore/base/WLock.h"

class IMediaDataSink;

namespace wmultiavmp {

// Media types of a stream.
enum : uint8_t {
    MEDIA_TYPE_SCREEN = 0,
    MEDIA_TYPE_AUDIO = 1,
    MEDIA_TYPE_VIDEO = 2,
};

// An unanswered or refused login goes again once this much time passed since the last one.
constexpr uint32_t MEDIASESSION_LOGIN_INTERVAL_MS = 2000;

class CMediaSession : public CBaseSession {
public:
    // usage: SESSION_USAGE_SENDER or SESSION_USAGE_RECEIVER.
    CMediaSession(SessionUsage usage, SESSIONTYPE type);
    ~CMediaSession() override;

    // Stores the sink (not owned, null allowed) with its user value, then OnSetDataSink.
    void SetDataSink(IMediaDataSink* sink, uint64_t userData);
    // The TLV identity of the stream; false, nothing changed, when streamId or streamToken is
    // null. Gives the session a channel id unique among the sessions of the process.
    bool SetStreamServerInfo(const char* streamId, const char* streamToken, const std::string& clientToken,
                             const std::string& streamServer, bool send);

    // Sends the logout when logged in (a sender once, 03; a receiver three times, 04), forgets
    // the login and closes the session.
    void Stop() override;
    // Sends the login when a session is open, it is not logged in and 2000 ms or more passed
    // since the last one. Called once a second by the owner and once at session creation.
    void OnOneSecondLoginCheck();
    // Hands one unit of the stream's media to the data sink, if any.
    void OnMediaData(const uint8_t* data, uint32_t length);

    void OnSessionCreated(uint16_t sessionId) override;
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) override;
    void OnGlobalInterfaceSeted() override;

    // For the sender and the receiver; nothing here.
    virtual void OnSetDataSink() {}
    virtual void OnNetQosData(const uint8_t* /*data*/, uint32_t /*length*/) {}
    virtual void OnNetAVData(const uint8_t* /*data*/, uint32_t /*length*/) {}
    // accepted: true for an accepted login, otherwise whether an earlier one was accepted.
    virtual void OnLoginResult(bool /*accepted*/) {}
    virtual void SendLoginReq() {}

    bool IsLoggedIn() const { return m_loggedIn.load(); }
    bool IsSender() const { return m_isSender.load(); }
    bool AudioHeaderV1() const { return m_audioHeaderV1.load(); }
    bool VideoHeaderV1() const { return m_videoHeaderV1.load(); }
    uint32_t GetChannelId() const { return m_channelId; }
    struct StreamServerInfo {
        std::string streamId, streamToken, clientToken, streamServer;
        bool send = false;
    };
    StreamServerInfo GetStreamServerInfo() const;
    std::string GetStreamId() const;
    CMediaProtocolWriter& Writer() { return m_writer; }

    // The stream identity, filled by the owner before the start.
    std::string m_srcUserId = "0";
    uint8_t m_mediaType = MEDIA_TYPE_AUDIO;
    std::string m_mediaId = "0";
    uint32_t m_localStmId = 0;
    // Written by orders on an executor thread, read on the session's own thread.
    std::atomic<uint32_t> m_channelId{0};
    uint32_t m_channelCheckCode = 0;

protected:
    // Whether a data sink is set (under m_sinkLock).
    bool HasDataSink();

    std::atomic<uint32_t> m_lastLoginTime{0};  // the owner's check and the executor's both send
    // Set on the executor at creation; read by the encoders' threads, which may deliver already
    // (a data sink makes a sender capture before its login).
    std::atomic<bool> m_audioHeaderV1{false};
    std::atomic<bool> m_videoHeaderV1{false};
    std::vector<uint8_t> m_frameBuffer;  // the receiver rebuilds video headers in it
    mutable std::mutex m_streamInfoLock;
    std::string m_streamId;
    std::string m_streamToken;
    std::string m_clientToken;
    std::string m_streamServer;
    bool m_sendFlag = false;
    // Set by the session's thread at a login reply, read by Stop on the owner's thread.
    std::atomic<bool> m_isSender{false};
    bool m_streamReported = false;
    uint16_t m_reportedWidth = 0;
    uint16_t m_reportedHeight = 0;

    // The session is gone: no longer logged in.
    void MarkLoggedOut() { m_loggedIn.store(false); }

private:
    void ProcessTlv(const uint8_t* data, uint32_t length, uint16_t sessionId);
    void ProcessV0(const uint8_t* data, uint32_t length, uint16_t sessionId);
    // A login reply's result: 0 accepted; sets the flags and calls OnLoginResult.
    void OnLoginReply(uint8_t result);

    WBASELIB::WLock m_sinkLock;
    IMediaDataSink* m_dataSink = nullptr;
    uint64_t m_sinkUserData = 0;
    avqos_transfer::CTlvPacket m_parsePacket;
    CMediaProtocolWriter m_writer;
    std::atomic<bool> m_loggedIn{false};
};

}  // namespace wmultiavmp
