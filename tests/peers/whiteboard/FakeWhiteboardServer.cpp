#include "tests/peers/whiteboard/FakeWhiteboardServer.h"

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstring>

#include "multiwhiteboard/WBBoardMsg.h"
#include "multiwhiteboard/WBDocData.h"

namespace zmpeer {

using namespace multiwhiteboard;

namespace {

uint16_t U16At(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t U32At(const std::string& b, size_t at) {
    return static_cast<uint32_t>(U16At(b, at)) | (static_cast<uint32_t>(U16At(b, at + 2)) << 16);
}
void PutU16(std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& b, uint32_t v) {
    PutU16(b, static_cast<uint16_t>(v));
    PutU16(b, static_cast<uint16_t>(v >> 16));
}

// The texts of a block from an offset; false when a count or its bytes do not fit.
bool ReadTexts(const std::string& block, size_t at, size_t count, std::vector<std::string>& out,
               std::vector<bool>& present) {
    for (size_t i = 0; i < count; ++i) {
        if (at + 2 > block.size()) return false;
        const size_t n = U16At(block, at);
        at += 2;
        if (at + n > block.size()) return false;
        present.push_back(n > 0);
        out.push_back(n > 0 ? std::string(block.c_str() + at) : std::string());
        at += n;
    }
    return true;
}

}  // namespace

FakeWhiteboardServer::FakeWhiteboardServer(SessionStack& stack)
    : m_endpoint(stack, [this](const SessionEvent& e) { OnEvent(e); }) {
    m_tree.Parse("<WBDoc/>");
}

FakeWhiteboardServer::~FakeWhiteboardServer() { Stop(); }

bool FakeWhiteboardServer::Start() {
    if (!m_endpoint.Start(kAppId, 0)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_codec.Init(&m_endpoint.Manager(), 1);
}

void FakeWhiteboardServer::Stop() {
    m_stopping = true;
    m_endpoint.Stop();
}

void FakeWhiteboardServer::SetLoginResult(uint16_t result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginResult = result;
}

void FakeWhiteboardServer::SetChunkSize(uint32_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_chunk = bytes == 0 ? 1 : bytes;
}

bool FakeWhiteboardServer::SetDocument(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    if (doc.Error() || doc.RootElement() == nullptr) return false;
    m_tree = doc;
    return true;
}

std::string FakeWhiteboardServer::Document() {
    std::lock_guard<std::mutex> lock(m_mutex);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    m_tree.Accept(&printer);
    return printer.CStr();
}

void FakeWhiteboardServer::SetEcho(bool echo) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echo = echo;
}

void FakeWhiteboardServer::HoldDocRequests(bool hold) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdDocRequests = hold;
}

void FakeWhiteboardServer::DelayDocReplies(bool delay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayDocReplies = delay;
}

void FakeWhiteboardServer::SendDelayed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<uint16_t, std::vector<std::string>> delayed;
    delayed.swap(m_delayed);
    for (const auto& [session, blocks] : delayed)
        for (const std::string& block : blocks) SendLocked(session, block);
}

void FakeWhiteboardServer::SendDocLocked(uint16_t session, const std::string& doc) {
    uint16_t continuation = 0;
    // The rest of a document whose chunk did not go out would never complete it: stop there.
    for (size_t at = 0; at < doc.size(); at += m_chunk)
        if (!SendLocked(session, GetDocRepBlock(static_cast<uint32_t>(doc.size()), continuation++, doc.substr(at, m_chunk))))
            return;
}

std::string FakeWhiteboardServer::FixedBlock(uint16_t type) {
    std::string b;
    PutU16(b, type);
    PutU16(b, 0);
    return b;
}

std::string FakeWhiteboardServer::TextField(const char* text) {
    std::string b;
    if (text == nullptr) {
        PutU16(b, 0);
        return b;
    }
    PutU16(b, static_cast<uint16_t>(std::strlen(text) + 1));
    b.append(text, std::strlen(text) + 1);
    return b;
}

std::string FakeWhiteboardServer::GetDocRepBlock(uint32_t total, uint16_t continuation, const std::string& chunk) {
    std::string b;
    PutU16(b, WB_MSG_GETDOCREP);
    PutU32(b, total);
    PutU16(b, continuation);
    PutU16(b, static_cast<uint16_t>(chunk.size()));
    return b + chunk;
}

void FakeWhiteboardServer::SendBye() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& s : m_loggedIn)
        if (s.second) SendLocked(s.first, FixedBlock(WB_MSG_BYE));
}

void FakeWhiteboardServer::SendClearDoc() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tree.Clear();
    m_tree.Parse("<WBDoc/>");
    for (const auto& s : m_loggedIn)
        if (s.second) SendLocked(s.first, FixedBlock(WB_MSG_CLEARDOC));
}

bool FakeWhiteboardServer::SendBlock(uint16_t session, const std::string& block) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return SendLocked(session, block);
}

bool FakeWhiteboardServer::SendLocked(uint16_t session, const std::string& block) {
    if (auto held = m_delayed.find(session); held != m_delayed.end()) {
        held->second.push_back(block);
        return true;
    }
    unsigned char* frame = nullptr;
    uint32_t frameLen = 0;
    if (!m_codec.PackFrame(block.data(), static_cast<uint32_t>(block.size()), frame, frameLen)) return false;
    const std::string bytes(reinterpret_cast<char*>(frame), frameLen);
    // A full send window takes the block once the session has sent what it holds. A real server
    // queues it until then, so the fake waits as long as it takes: a busy machine can keep a
    // client from draining for many seconds. Only a closed session or a stopping server ends the
    // wait, and a block that did not go out is counted and said on stderr, never lost silently.
    const auto started = std::chrono::steady_clock::now();
    HRESULT hr = m_endpoint.Send(session, bytes);
    while (hr == E_PENDING && !m_stopping.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        hr = m_endpoint.Send(session, bytes);
    }
    if (hr == S_OK) {
        m_sent++;
        return true;
    }
    m_dropped++;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::fprintf(stderr, "FakeWhiteboardServer: a block of %zu bytes for session %u did not go out (0x%08X after %lld ms)\n",
                 block.size(), static_cast<unsigned>(session), static_cast<unsigned>(hr),
                 static_cast<long long>(waited.count()));
    return false;
}

size_t FakeWhiteboardServer::Sent() const { return m_sent.load(); }

size_t FakeWhiteboardServer::Dropped() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dropped;
}

std::vector<FakeWhiteboardServer::Login> FakeWhiteboardServer::Logins() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins;
}

std::vector<FakeWhiteboardServer::Block> FakeWhiteboardServer::Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

std::vector<FakeWhiteboardServer::Block> FakeWhiteboardServer::Received(uint16_t type) {
    std::vector<Block> out;
    for (const Block& b : Received())
        if (b.bytes.size() >= 2 && U16At(b.bytes, 0) == type) out.push_back(b);
    return out;
}

void FakeWhiteboardServer::OnEvent(const SessionEvent& event) {
    if (event.code == SESSION_EVENT_CLOSED) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loggedIn.erase(event.session);
        return;
    }
    if (event.code != SESSION_EVENT_DATA) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    char* text = nullptr;
    uint32_t length = 0;
    if (!m_codec.UnpackFrame(reinterpret_cast<const unsigned char*>(event.data.data()),
                             static_cast<uint32_t>(event.data.size()), text, length))
        return;
    const std::string block(text, length);
    m_received.push_back(Block{event.session, block});
    OnBlock(event.session, block);
}

void FakeWhiteboardServer::OnBlock(uint16_t session, const std::string& block) {
    if (block.size() < 4) return;
    const uint16_t type = U16At(block, 0);
    if (type == WB_MSG_LOGINREQ && block.size() == WB_LOGINREQ_LEN) {
        Login login;
        login.session = session;
        login.userId = U32At(block, 4);
        login.checkCode = U32At(block, 8);
        login.doc.Data1 = U32At(block, 12);
        login.doc.Data2 = U16At(block, 16);
        login.doc.Data3 = U16At(block, 18);
        std::memcpy(login.doc.Data4, block.data() + 20, 8);
        m_logins.push_back(login);
        m_loggedIn[session] = m_loginResult == 0;
        std::string rep;
        PutU16(rep, WB_MSG_LOGINREP);
        PutU16(rep, m_loginResult);
        PutU16(rep, 0);
        SendLocked(session, rep);
        return;
    }
    if (!m_loggedIn[session]) return;
    switch (type) {
        case WB_MSG_GETDOCREQ: {
            TiXmlPrinter printer;
            printer.SetStreamPrinting();
            m_tree.RootElement()->Accept(&printer);
            if (m_holdDocRequests) return;
            if (m_delayDocReplies) m_delayed[session];
            SendDocLocked(session, printer.CStr());
            return;
        }
        case WB_MSG_INSERTDOCNODE: {
            std::vector<std::string> t;
            std::vector<bool> present;
            if (!ReadTexts(block, 4, 3, t, present) || !present[2]) return;
            if (Insert(present[0] ? t[0].c_str() : nullptr, t[2].c_str())) Relay(session, block);
            return;
        }
        case WB_MSG_MODIFYDOCNODE: {
            std::vector<std::string> t;
            std::vector<bool> present;
            if (!ReadTexts(block, 2, 2, t, present) || !present[0] || !present[1]) return;
            if (Modify(t[0].c_str(), t[1].c_str())) Relay(session, block);
            return;
        }
        case WB_MSG_DELDOCNODE: {
            std::vector<std::string> t;
            std::vector<bool> present;
            if (!ReadTexts(block, 2, 1, t, present) || !present[0]) return;
            if (Delete(t[0].c_str())) Relay(session, block);
            return;
        }
        case WB_MSG_BYE:
            m_loggedIn[session] = false;
            return;
        default:
            return;
    }
}

TiXmlElement* FakeWhiteboardServer::Resolve(const char* path) {
    TiXmlElement* at = m_tree.RootElement();
    if (path == nullptr || at == nullptr) return at;
    std::vector<char> copy(path, path + std::strlen(path) + 1);
    char* rest = copy.data();
    while (rest != nullptr && *rest != 0 && at != nullptr) {
        char* name = nullptr;
        char* attribute = nullptr;
        char* value = nullptr;
        rest = XMLDocMsgParser::ParsePath(rest, &name, &attribute, &value);
        if (name == nullptr) return nullptr;
        TiXmlElement* child = at->FirstChildElement(name);
        while (child != nullptr && attribute != nullptr) {
            const char* v = child->Attribute(attribute);
            if (v != nullptr && value != nullptr && std::strcmp(v, value) == 0) break;
            child = child->NextSiblingElement(name);
        }
        at = child;
    }
    return at;
}

bool FakeWhiteboardServer::Insert(const char* parent, const char* node) {
    TiXmlElement* at = Resolve(parent);
    TiXmlDocument doc;
    doc.Parse(node);
    if (at == nullptr || doc.Error() || doc.RootElement() == nullptr) return false;
    at->InsertEndChild(*doc.RootElement());
    return true;
}

bool FakeWhiteboardServer::Modify(const char* path, const char* node) {
    TiXmlElement* at = Resolve(path);
    TiXmlDocument doc;
    doc.Parse(node);
    if (at == nullptr || at == m_tree.RootElement() || doc.Error() || doc.RootElement() == nullptr) return false;
    at->Parent()->ReplaceChild(at, *doc.RootElement());
    return true;
}

bool FakeWhiteboardServer::Delete(const char* path) {
    TiXmlElement* at = Resolve(path);
    if (at == nullptr || at == m_tree.RootElement()) return false;
    at->Parent()->RemoveChild(at);
    return true;
}

void FakeWhiteboardServer::Relay(uint16_t from, const std::string& block) {
    for (const auto& s : m_loggedIn)
        if (s.second && (s.first != from || m_echo)) SendLocked(s.first, block);
}

}  // namespace zmpeer
