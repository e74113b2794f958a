// A channel between a client-side file channel and a scripted file server, over the in-process
// session pair. The rig plays the transfer engine: it opens the channel's session, drains the
// session's events on the calling thread (Pump) and hands them to the channel, decoding channel
// messages with the engine's message processor. The server side keeps every payload it receives
// (inbox) and writes its replies with a processor of its own. Single-threaded: every event is
// handled inside Pump, never inside the send that caused it.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filetransfer/FileChannel.h"
#include "filetransfer/FileMsgProcessor.h"
#include "framecore/framework/MemoryAllocator.h"
#include "tests/peers/confserver/LoopbackSessions.h"

namespace fttest {

// n seeded random bytes.
inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

inline uint32_t Le32At(const std::string& m, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(m[at + i]);
    return v;
}
inline uint16_t Le16At(const std::string& m, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(m[at]) | (static_cast<uint8_t>(m[at + 1]) << 8));
}

// An allocator that has no buffers.
struct RefusingAllocator : IMemoryAllocator {
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(uint32_t, IWBuffer** out) override {
        if (out) *out = nullptr;
        return E_OUTOFMEMORY;
    }
};

class FileChannelRig : public filetransfer::CFileDataMsgReader {
public:
    static constexpr uint16_t kApp = 0x41;
    static constexpr uint32_t kReportMsg = 201;

    FileChannelRig() {
        zmpeer::LoopbackSessionManager::Join(client, server);
        WBASE_NOTIFY app{};
        app.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        app.pCallback = &OnServerNotice;
        app.dwUserData = reinterpret_cast<uintptr_t>(this);
        server.RegisterApplication(kApp, &app, 0);
        clientProc.Init(client.Older(), nullptr, this);
        serverProc.Init(server.Older(), nullptr, nullptr);
        m_pool = new CMemoryAllocator;
        m_pool->NonDelegatingAddRef();
        m_pool->Init2(128, 0x20000, 2);
        m_pool->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_alloc));
    }
    ~FileChannelRig() override {
        m_alloc->Release();
        m_pool->NonDelegatingRelease();
    }
    FileChannelRig(const FileChannelRig&) = delete;
    FileChannelRig& operator=(const FileChannelRig&) = delete;

    IMemoryAllocator* Alloc() const { return m_alloc; }

    // Opens the client's session to the server; its created event waits for the next Pump.
    uint16_t Connect() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &Ignore;
        clientSession = client.Older()->CreateSession("127.0.0.1:1", SESSIONTYPE{}, kApp, &n);
        return clientSession;
    }

    // The record a channel reports through: events land in reports.
    WBASE_NOTIFY ReportRecord() {
        WBASE_NOTIFY n{};
        n.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        n.pCallback = &OnReport;
        n.nMsgID = kReportMsg;
        n.dwUserData = reinterpret_cast<uintptr_t>(this);
        return n;
    }

    // Binds and opens channel on the client session.
    bool OpenChannel(filetransfer::CFileChannel& ch, uint32_t channelId, uint32_t size, const char* path, bool read,
                     bool keepAlive = true) {
        channel = &ch;
        m_channelId = channelId;
        return ch.Init(m_alloc, client.Older(), &clientProc) &&
               ch.Open(channelId, 9, size, path, read, false, keepAlive, clientSession, ReportRecord());
    }

    // Hands one pending client event to the channel; false when none was pending.
    bool PumpClientOnce() {
        SESSION_EVENT2* e = clientSession ? client.GetEvent(clientSession) : nullptr;
        if (!e) return false;
        Dispatch(e->nEvent, e->wSessionID, e->pData, e->dwDataLen, e->dwUserData1, e->dwUserData2);
        client.FreeEvent(e->wSessionID, e);
        return true;
    }

    // Delivers every pending event of both sides until none is left.
    void Pump() {
        for (bool any = true; any;) {
            any = false;
            while (PumpClientOnce()) any = true;
            while (SESSION_EVENT2* e = serverSession ? server.GetEvent(serverSession) : nullptr) {
                if (e->nEvent == SESSION_EVENT_DATA)
                    inbox.emplace_back(reinterpret_cast<const char*>(e->pData), e->dwDataLen);
                server.FreeEvent(e->wSessionID, e);
                any = true;
            }
        }
    }

    // What the engine does with one event of the channel's session.
    void Dispatch(uint32_t event, uint16_t session, uint8_t* data = nullptr, uint32_t length = 0, uint64_t u1 = 0,
                  uint64_t u2 = 0) {
        if (!channel) return;
        switch (event) {
            case SESSION_EVENT_CREATED: channel->OnSessionCreated(session); break;
            case SESSION_EVENT_CREATEFAIL: channel->OnSessionCreateFailed(session); break;
            case SESSION_EVENT_CLOSED: channel->OnSessionClosed(session); break;
            case SESSION_EVENT_RECONNECTING: channel->OnSessionReconnecting(session); break;
            case SESSION_EVENT_RECONNECTED: channel->OnSessionReconnected(session); break;
            case SESSION_EVENT_SENDREADY: channel->OnSend(session); break;
            case SESSION_EVENT_DATA:
                clientProc.ProcessMsg(static_cast<uint32_t>(u1), static_cast<uint32_t>(u2), data, length, session);
                break;
            default: break;
        }
    }

    // The server's replies on the channel session.
    void Seek(uint32_t offset) { serverProc.WriteFileSeek(ChannelId(), offset, serverSession); }
    void SendOK() { serverProc.WriteSendOK(ChannelId(), serverSession); }
    void RecvOK() { serverProc.WriteRecvOK(ChannelId(), serverSession); }
    void Data(uint32_t offset, const std::string& bytes) {
        serverProc.WriteFileData(ChannelId(), offset, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()), serverSession);
    }

    // The inbox in words: "SendStart 7/9 keep=1", "FileSeek 7@0", "FileData 7@0+49152", "SendOK 7",
    // "RecvOK 7", "RecvStart ...".
    std::vector<std::string> Summary() const {
        std::vector<std::string> out;
        for (const std::string& m : inbox) out.push_back(Describe(m));
        return out;
    }
    static std::string Describe(const std::string& m) {
        if (m.size() < 2) return "short";
        const uint16_t type = Le16At(m, 0);
        auto n = [](uint32_t v) { return std::to_string(v); };
        if ((type == 0x1420 || type == 0x1421) && m.size() == 12)
            return std::string(type == 0x1420 ? "SendStart " : "RecvStart ") + n(Le32At(m, 4)) + "/" +
                   n(Le32At(m, 8)) + " keep=" + n(static_cast<uint8_t>(m[2]));
        if (type == 0x1422 && m.size() == 10) return "FileSeek " + n(Le32At(m, 2)) + "@" + n(Le32At(m, 6));
        if (type == 0x1423 && m.size() == 6) return "SendOK " + n(Le32At(m, 2));
        if (type == 0x1424 && m.size() == 6) return "RecvOK " + n(Le32At(m, 2));
        if (type == 0x1425 && m.size() >= 14)
            return "FileData " + n(Le32At(m, 2)) + "@" + n(Le32At(m, 6)) + "+" + n(Le32At(m, 10));
        return "type " + n(type) + " of " + n(static_cast<uint32_t>(m.size()));
    }

    zmpeer::LoopbackSessionManager client;
    zmpeer::LoopbackSessionManager server;
    filetransfer::CFileMsgProcessor clientProc;
    filetransfer::CFileMsgProcessor serverProc;
    filetransfer::CFileChannel* channel = nullptr;
    uint16_t clientSession = 0;
    uint16_t serverSession = 0;
    std::vector<std::string> inbox;
    std::vector<int> reports;  // channel events, in order

    // CFileDataMsgReader: the engine's routing of channel messages by channel id.
    void OnSendOK(uint32_t id, uint16_t s) override {
        if (Routes(id)) channel->OnSendOK(s);
    }
    void OnRecvOK(uint32_t id, uint16_t s) override {
        if (Routes(id)) channel->OnRecvOK(s);
    }
    void OnSeek(uint32_t id, uint32_t offset, uint16_t s) override {
        if (Routes(id)) channel->OnSeek(offset, s);
    }
    void OnFileData(uint32_t id, uint32_t offset, uint8_t* data, uint32_t length, uint16_t s) override {
        if (Routes(id)) channel->OnFileData(offset, data, length, s);
    }

private:
    bool Routes(uint32_t id) const { return channel && id == channel->GetChannelID(); }
    uint32_t ChannelId() const { return m_channelId; }

    static int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }
    static int OnServerNotice(uint32_t, uint64_t event, int64_t source, uint32_t, uint64_t user) {
        auto* rig = reinterpret_cast<FileChannelRig*>(static_cast<uintptr_t>(user));
        if (event == SESSION_EVENT_ACCEPTED) rig->serverSession = static_cast<uint16_t>(source);
        return 1;
    }
    static int OnReport(uint32_t, uint64_t event, int64_t, uint32_t, uint64_t user) {
        reinterpret_cast<FileChannelRig*>(static_cast<uintptr_t>(user))->reports.push_back(static_cast<int>(event));
        return 1;
    }

    uint32_t m_channelId = 0;  // the id the server writes with
    CMemoryAllocator* m_pool = nullptr;
    IMemoryAllocator* m_alloc = nullptr;
};

}  // namespace fttest
