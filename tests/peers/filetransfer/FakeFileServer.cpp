#include "tests/peers/filetransfer/FakeFileServer.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "framecore/base/WBaseMsg.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace zmpeer {

namespace {

constexpr int kBlocksPerPump = 4;

uint16_t Le16(const std::string& m, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(m[at]) | (static_cast<uint8_t>(m[at + 1]) << 8));
}
uint32_t Le32(const std::string& m, size_t at) {
    return static_cast<uint32_t>(Le16(m, at)) | (static_cast<uint32_t>(Le16(m, at + 2)) << 16);
}
void Put16(std::string& m, uint32_t v) {
    m += static_cast<char>(v & 0xFF);
    m += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& m, uint32_t v) {
    Put16(m, v & 0xFFFF);
    Put16(m, v >> 16);
}
void PutText(std::string& m, const std::string& text) {
    Put16(m, static_cast<uint32_t>(text.size() + 1));
    m += text;
    m += '\0';
}
_GUID GuidAt(const std::string& m, size_t at) {
    _GUID g{};
    g.Data1 = Le32(m, at);
    g.Data2 = Le16(m, at + 4);
    g.Data3 = Le16(m, at + 6);
    for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(m[at + 8 + i]);
    return g;
}
std::string CString(const std::string& m, size_t at, size_t n) {
    if (n == 0 || at + n > m.size()) return std::string();
    return std::string(m.data() + at, strnlen(m.data() + at, n));
}

}  // namespace

std::string FileGuidText(const _GUID& g) {
    char text[40];
    std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

void FakeFileServer::SetTransport(SendFn send, CloseFn close) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_send = std::move(send);
    m_close = std::move(close);
}

bool FakeFileServer::Send(uint16_t session, const std::string& m) {
    return m_send && m_send(session, m);
}

void FakeFileServer::SeekUpload(uint16_t session, uint32_t channel, uint32_t offset) {
    std::string r;
    Put16(r, 0x1422);
    Put32(r, channel);
    Put32(r, offset);
    m_uploadSeeks.push_back(offset);
    Send(session, r);
}

bool FakeFileServer::StallsAt(uint32_t channel, const SubFile& s, uint32_t offset) {
    if (m_stallName.empty() || s.name != m_stallName || offset < m_stallAt) return false;
    m_stalled.insert(channel);
    return true;
}

FakeFileServer::SubFile* FakeFileServer::FindFile(const std::string& key, uint32_t index) {
    auto f = m_files.find(key);
    if (f == m_files.end()) return nullptr;
    auto s = f->second.files.find(index);
    return s == f->second.files.end() ? nullptr : &s->second;
}

void FakeFileServer::Handle(uint32_t code, uint16_t session, const std::string& data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.insert(session);
    if (code == SESSION_EVENT_DATA) {
        if (data.size() >= 2) OnData(session, data);
        return;
    }
    if (code == SESSION_EVENT_SENDREADY) m_blocked.erase(session);
    if (code == SESSION_EVENT_CLOSED) {
        m_blocked.erase(session);
        m_control.erase(session);
        for (auto& [id, ch] : m_channels)
            if (ch.session == session) {
                ch.session = 0;
                ch.running = false;
            }
    }
}

void FakeFileServer::OnData(uint16_t session, const std::string& m) {
    const uint16_t type = Le16(m, 0);
    if ((type == 0x1400 && m.size() >= 36) || (type == 0x1401 && m.size() >= 28)) ++m_logins;
    if (type == 0x1404 && m.size() >= 12) ++m_sendReqs[Le16(m, 2)];
    if (type == 0x1405 && m.size() >= 4) ++m_recvReqs[Le16(m, 2)];
    if (type == 0x1400 && m_holdUploadLogins) {
        m_held.emplace_back(session, m);
        return;
    }
    if (m_holding) {
        const bool login = type == 0x1400 || type == 0x1401;
        const bool request = type == 0x1404 || type == 0x1405;
        if (login && m_holdLogins) {
            m_held.emplace_back(session, m);
            return;
        }
        if (request) {
            if (m_answerLeft == 0) {
                m_held.emplace_back(session, m);
                return;
            }
            --m_answerLeft;
        }
    }
    Answer(session, m);
}

void FakeFileServer::Answer(uint16_t session, const std::string& m) {
    const uint16_t type = Le16(m, 0);
    switch (type) {
        case 0x1400: {  // SendLoginReq
            if (m.size() < 36) return;
            const std::string key = FileGuidText(GuidAt(m, 12));
            m_mainName = CString(m, 36, Le16(m, 34));
            m_control[session] = key;
            m_files[key].count = Le16(m, 32);
            m_files[key].mainName = m_mainName;
            std::string r;
            Put16(r, 0x1410);
            Put16(r, m_loginResult);
            PutText(r, "http://files.test/" + key);
            Send(session, r);
            return;
        }
        case 0x1401: {  // RecvLoginReq
            if (m.size() < 28) return;
            const std::string key = FileGuidText(GuidAt(m, 12));
            m_control[session] = key;
            uint32_t total = 0, count = 0;
            auto f = m_files.find(key);
            if (f != m_files.end()) {
                count = f->second.count;
                for (auto& [i, s] : f->second.files) total += static_cast<uint32_t>(s.bytes.size());
            }
            std::string r;
            Put16(r, 0x1411);
            if (f == m_files.end() && m_loginResult == 0) ++m_unknownFileLogins;
            Put16(r, f == m_files.end() && m_loginResult == 0 ? 8193 : m_loginResult);
            Put32(r, total);
            Put16(r, count);
            PutText(r, "http://files.test/" + key);
            Send(session, r);
            return;
        }
        case 0x1402: ++m_byes; return;
        case 0x1404: {  // SendReq
            if (m.size() < 12 || !m_control.count(session)) return;
            const uint32_t index = Le16(m, 2);
            SubFile& s = m_files[m_control[session]].files[index];
            s.announcedSize = Le32(m, 4);
            s.compressed = m[8] != 0;
            s.mainFile = m[9] != 0;
            s.name = CString(m, 12, Le16(m, 10));
            if (s.bytes.size() > s.announcedSize) s.bytes.clear();
            const uint32_t id = m_nextChannel++;
            Channel& ch = m_channels[id];
            ch.upload = true;
            ch.key = m_control[session];
            ch.index = index;
            std::string r;
            Put16(r, 0x1414);
            Put16(r, m_requestResult);
            Put16(r, index);
            Put32(r, id);
            Put32(r, id * 3);
            Send(session, r);
            return;
        }
        case 0x1405: {  // RecvReq
            if (m.size() < 4 || !m_control.count(session)) return;
            const uint32_t index = Le16(m, 2);
            const std::string key = m_control[session];
            SubFile* s = FindFile(key, index);
            std::string r;
            Put16(r, 0x1415);
            uint16_t result = m_requestResult;
            if (result == 0 && m_notReady > 0) {
                --m_notReady;
                result = 0x2007;
            }
            if (s == nullptr && result == 0) result = 4100;
            // A sub-file still being uploaded is not ready: its size is not known yet.
            if (s != nullptr && !s->complete && result == 0) result = 0x2007;
            Put16(r, result);
            Put16(r, index);
            uint32_t id = 0;
            if (result == 0) {
                id = m_nextChannel++;
                Channel& ch = m_channels[id];
                ch.key = key;
                ch.index = index;
            }
            Put32(r, id);
            Put32(r, id * 3);
            Put32(r, s ? static_cast<uint32_t>(s->bytes.size()) : 0);
            r += static_cast<char>(s && s->compressed ? 1 : 0);
            r += static_cast<char>(s && s->mainFile ? 1 : 0);
            auto over = m_nameOverride.find(index);
            PutText(r, over != m_nameOverride.end() ? over->second : (s ? s->name : std::string()));
            Send(session, r);
            return;
        }
        case 0x1420:    // SendStart
        case 0x1421: {  // RecvStart
            if (m.size() != 12) return;
            auto it = m_channels.find(Le32(m, 4));
            if (it == m_channels.end() || Le32(m, 8) != it->first * 3) return;
            if (it->second.ended) return;
            it->second.session = session;
            if (type == 0x1420) {
                SubFile* s = FindFile(it->second.key, it->second.index);
                SeekUpload(session, it->first, s ? static_cast<uint32_t>(s->bytes.size()) : 0);
            }
            return;
        }
        case 0x1422: {  // FileSeek (download)
            if (m.size() != 10) return;
            auto it = m_channels.find(Le32(m, 2));
            if (it == m_channels.end() || it->second.upload || it->second.session != session) return;
            it->second.cursor = Le32(m, 6);
            it->second.running = true;
            m_pumping.insert(it->first);
            it->second.sentOK = false;
            return;
        }
        case 0x1423: {  // SendOK (upload end)
            if (m.size() != 6) return;
            auto it = m_channels.find(Le32(m, 2));
            if (it == m_channels.end() || it->second.session != session) return;
            SubFile* s = FindFile(it->second.key, it->second.index);
            if (s == nullptr || StallsAt(it->first, *s, static_cast<uint32_t>(s->bytes.size()))) return;
            if (s->bytes.size() != s->announcedSize) {
                SeekUpload(session, it->first, static_cast<uint32_t>(s->bytes.size()));
                return;
            }
            s->complete = true;
            std::string r;
            Put16(r, 0x1424);
            Put32(r, it->first);
            Send(session, r);
            return;
        }
        case 0x1424: {  // RecvOK (download end)
            if (m.size() != 6) return;
            auto it = m_channels.find(Le32(m, 2));
            if (it != m_channels.end()) it->second.running = false;
            return;
        }
        case 0x1425: {  // FileData (upload)
            if (m.size() < 14 || Le32(m, 10) != m.size() - 14) return;
            auto it = m_channels.find(Le32(m, 2));
            if (it == m_channels.end() || !it->second.upload || it->second.session != session) return;
            SubFile* s = FindFile(it->second.key, it->second.index);
            const uint32_t offset = Le32(m, 6);
            if (s == nullptr || StallsAt(it->first, *s, offset)) return;
            std::uniform_real_distribution<double> chance(0.0, 1.0);
            if (m_faults.dropData > 0 && chance(m_upRng) < m_faults.dropData) {
                ++m_dropped[1];
                return;
            }
            m_bytesIn += m.size() - 14;
            if (offset + (m.size() - 14) > s->announcedSize) return;
            if (offset > s->bytes.size()) {
                // A gap: the client is asked once to go back to what is stored.
                if (it->second.seekSent != s->bytes.size()) {
                    it->second.seekSent = static_cast<uint32_t>(s->bytes.size());
                    SeekUpload(session, it->first, it->second.seekSent);
                }
                return;
            }
            // Written in place: a block that comes again (a session resends what its peer had
            // not confirmed when it reconnects) must not cut off what came after it. Room for
            // the whole sub-file is made once (growing block by block copied it each time).
            if (s->bytes.capacity() < s->announcedSize) s->bytes.reserve(s->announcedSize);
            s->bytes.replace(offset, m.size() - 14, m, 14, std::string::npos);
            return;
        }
        default: return;
    }
}

bool FakeFileServer::Pump() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    bool more = false;
    for (auto next = m_pumping.begin(); next != m_pumping.end();) {
        const uint32_t id = *next;
        auto found = m_channels.find(id);
        if (found == m_channels.end() || !found->second.running) {
            next = m_pumping.erase(next);
            continue;
        }
        ++next;
        Channel& ch = found->second;
        if (ch.session == 0 || m_blocked.count(ch.session)) continue;
        SubFile* s = FindFile(ch.key, ch.index);
        if (s == nullptr) continue;
        const uint32_t size = static_cast<uint32_t>(s->bytes.size());
        // False (and the session waits for send-ready) when the session took nothing.
        auto block = [&](uint32_t at) {
            std::string r;
            Put16(r, 0x1425);
            Put32(r, id);
            Put32(r, at);
            const uint32_t n = std::min(m_block, size - at);
            Put32(r, n);
            r.append(s->bytes, at, n);
            if (!Send(ch.session, r)) {
                m_blocked.insert(ch.session);
                return false;
            }
            m_bytesOut += n;
            return true;
        };
        bool stalled = false;
        for (int i = 0; i < kBlocksPerPump && ch.cursor < size && !m_blocked.count(ch.session); ++i) {
            const uint32_t at = ch.cursor;
            if (StallsAt(id, *s, at)) {
                stalled = true;
                break;
            }
            if (m_faults.dropData > 0 && chance(m_rng) < m_faults.dropData) {
                ch.cursor += std::min(m_block, size - at);
                ++m_dropped[0];
                continue;
            }
            if (!block(at)) break;
            ch.cursor += std::min(m_block, size - at);
            if (m_faults.repeatData > 0 && chance(m_rng) < m_faults.repeatData) block(at);
            if (m_faults.earlyData > 0 && chance(m_rng) < m_faults.earlyData && ch.cursor + m_block < size)
                block(ch.cursor + m_block);
            if (m_faults.earlySendOK && at >= size / 2 && !ch.sentOK && ch.cursor < size) {
                std::string r;
                Put16(r, 0x1423);
                Put32(r, id);
                if (Send(ch.session, r)) ch.sentOK = true;
            }
        }
        if (stalled || m_blocked.count(ch.session)) continue;
        if (ch.cursor >= size) {
            // The client asks again from its own offset if a block went missing.
            std::string r;
            Put16(r, 0x1423);
            Put32(r, id);
            if (Send(ch.session, r))
                ch.running = false;
            else
                m_blocked.insert(ch.session);
        } else {
            more = true;
        }
    }
    return more;
}

void FakeFileServer::ServeFiles(const _GUID& file, std::vector<SubFile> files) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Upload& u = m_files[FileGuidText(file)];
    u.files.clear();
    u.count = static_cast<uint32_t>(files.size());
    for (uint32_t i = 0; i < files.size(); ++i) {
        files[i].announcedSize = static_cast<uint32_t>(files[i].bytes.size());
        files[i].complete = true;
        u.files[i] = files[i];
    }
}

void FakeFileServer::Hold(bool holdLogins, uint32_t answerRequests) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holding = true;
    m_holdLogins = holdLogins;
    m_answerLeft = answerRequests;
}

void FakeFileServer::HoldUploadLogins() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdUploadLogins = true;
}

void FakeFileServer::Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holding = false;
    m_holdUploadLogins = false;
    std::vector<std::pair<uint16_t, std::string>> held;
    held.swap(m_held);
    for (auto& [session, m] : held)
        Answer(session, m);
}

void FakeFileServer::SetFaults(const Faults& faults) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults = faults;
    m_rng.seed(faults.seed);
    m_upRng.seed(faults.seed + 1);
}
void FakeFileServer::SetDownloadBlock(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_block = bytes;
}
void FakeFileServer::SetLoginResult(uint16_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginResult = result;
}
void FakeFileServer::SetRequestResult(uint16_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requestResult = result;
}
void FakeFileServer::SetNotReady(uint32_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notReady = n;
}
void FakeFileServer::OverrideName(uint32_t index, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nameOverride[index] = name;
}
void FakeFileServer::SetStored(const _GUID& file, uint32_t index, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files[FileGuidText(file)].files[index].bytes = bytes;
}
void FakeFileServer::Stall(const std::string& name, uint32_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stallName = name;
    m_stallAt = bytes;
    m_stalled.clear();
}
void FakeFileServer::Unstall() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stallName.clear();
    for (uint32_t id : m_stalled) {
        auto it = m_channels.find(id);
        if (it == m_channels.end() || !it->second.upload || it->second.session == 0) continue;
        if (SubFile* s = FindFile(it->second.key, it->second.index))
            SeekUpload(it->second.session, id, static_cast<uint32_t>(s->bytes.size()));
    }
}
uint32_t FakeFileServer::Stalled() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_stalled.size());
}
void FakeFileServer::CloseControlSessions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [session, key] : m_control) {
        if (m_close) m_close(session);
        for (auto& [id, ch] : m_channels)
            if (ch.key == key) {
                ch.ended = true;
                ch.running = false;
                ch.session = 0;
            }
    }
    m_control.clear();
}
void FakeFileServer::SayBye() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [session, key] : m_control) {
        std::string r;
        Put16(r, 0x1402);
        Put16(r, 0);
        Send(session, r);
    }
}
void FakeFileServer::CloseChannelSessions() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::set<uint16_t> closing;
    for (auto& [id, ch] : m_channels)
        if (ch.session) closing.insert(ch.session);
    for (uint16_t s : closing)
        if (m_close) m_close(s);
}

std::vector<FakeFileServer::SubFile> FakeFileServer::Stored(const _GUID& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SubFile> out;
    auto f = m_files.find(FileGuidText(file));
    if (f != m_files.end())
        for (auto& [i, s] : f->second.files) out.push_back(s);
    return out;
}
uint32_t FakeFileServer::Logins() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins;
}
uint32_t FakeFileServer::UnknownFileLogins() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unknownFileLogins;
}
uint64_t FakeFileServer::DataBytesReceived() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesIn;
}
uint64_t FakeFileServer::DataBytesSent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytesOut;
}
uint32_t FakeFileServer::DroppedBlocks(bool upload) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped[upload ? 1 : 0];
}
uint32_t FakeFileServer::SendReqs(uint32_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sendReqs[index];
}
uint32_t FakeFileServer::RecvReqs(uint32_t index) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_recvReqs[index];
}
std::vector<uint32_t> FakeFileServer::UploadSeeks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploadSeeks;
}
uint32_t FakeFileServer::Byes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_byes;
}
std::set<uint16_t> FakeFileServer::SessionsSeen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions;
}
std::string FakeFileServer::MainNameAnnounced() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mainName;
}
std::string FakeFileServer::MainNameAnnounced(const _GUID& file) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto f = m_files.find(FileGuidText(file));
    return f == m_files.end() ? std::string() : f->second.mainName;
}

// ---------------------------------------------------------------------------------------------

LoopbackFileServer::LoopbackFileServer(LoopbackSessionManager& client) {
    LoopbackSessionManager::Join(client, m_side);
    WBASE_NOTIFY app{};
    app.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    app.pCallback = &LoopbackFileServer::OnNotice;
    app.dwUserData = reinterpret_cast<uintptr_t>(this);
    m_side.RegisterApplication(kAppId, &app, 0);
    m_server.SetTransport(
        [this](uint16_t s, const std::string& bytes) {
            return m_side.Send(s, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                               static_cast<uint32_t>(bytes.size())) != E_PENDING;
        },
        [this](uint16_t s) { m_side.CloseSession(s); });
    m_thread = std::thread([this] { Run(); });
}

LoopbackFileServer::~LoopbackFileServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cond.notify_all();
    m_thread.join();
    m_side.UnRegisterApplication(kAppId);
}

int LoopbackFileServer::OnNotice(uint32_t, uint64_t, int64_t source, uint32_t, uint64_t user) {
    auto* self = reinterpret_cast<LoopbackFileServer*>(static_cast<uintptr_t>(user));
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_ready.insert(static_cast<uint16_t>(source));
    }
    self->m_cond.notify_all();
    return 1;
}

void LoopbackFileServer::Run() {
    bool more = false;
    for (;;) {
        std::set<uint16_t> ready;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The bound covers changes the test makes (Unstall) with no event to announce them.
            if (!more) m_cond.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop || !m_ready.empty(); });
            if (m_stop) return;
            ready.swap(m_ready);
        }
        for (uint16_t s : ready) {
            while (SESSION_EVENT2* e = m_side.GetEvent(s)) {
                const std::string data = e->pData ? std::string(reinterpret_cast<char*>(e->pData), e->dwDataLen)
                                                  : std::string();
                const uint32_t code = e->nEvent;
                m_side.FreeEvent(s, e);
                m_server.Handle(code, s, data);
                if (code == SESSION_EVENT_CLOSED) m_side.CloseSession(s);
            }
        }
        more = m_server.Pump();
    }
}

}  // namespace zmpeer
