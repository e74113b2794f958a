#include "tests/peers/updateserver/FakeUpdateServer.h"

#include <tinyxml.h>

#include <chrono>
#include <cstring>

#include "framecore/base/WXmlParser.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "meetingcore/protocol/XmlMsgCodec.h"

namespace zmpeer {

FakeUpdateServer::FakeUpdateServer(ISessionManager2* manager, IWNetwork* network)
    : m_pManager(manager), m_pNetwork(network) {}

FakeUpdateServer::~FakeUpdateServer() { Stop(); }

bool FakeUpdateServer::Start() {
    SESSIONRAWAPP app{};
    std::memcpy(app.pattern, "UPDT", 4);
    app.dwPatternLen = 4;
    app.bExact = 1;
    app.bTcp = 1;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pCallback = &FakeUpdateServer::OnNotify;
    notify.dwUserData = reinterpret_cast<uintptr_t>(this);
    m_rawId = m_pManager->RegisterRawApplication(&app, &notify);
    if (m_rawId == 0) return false;
    m_thread = std::thread([this] { ThreadMain(); });
    return true;
}

void FakeUpdateServer::Stop() {
    if (m_rawId == 0) return;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    m_pManager->UnRegisterRawApplication(m_rawId);
    m_rawId = 0;
}

void FakeUpdateServer::SetScript(Script script) {
    std::lock_guard<std::mutex> l(m_mutex);
    m_script = std::move(script);
}

std::string FakeUpdateServer::Reply(const std::string& newVersion, const std::string& minVersion,
                                    const std::list<std::string>& urls) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, 10010);
    WXmlParser_SetVersion(&cmd, "1");
    if (!newVersion.empty()) WXmlParser_AddFieldValue(&cmd, "NewVersion", newVersion.c_str());
    if (!minVersion.empty()) WXmlParser_AddFieldValue(&cmd, "MinVersion", minVersion.c_str());
    for (const std::string& url : urls) WXmlParser_AddFieldValue(&cmd, "DownloadURL", url.c_str());
    std::string text;
    CXmlMsgCodec::Serialize(cmd, text);
    return text;
}

std::string FakeUpdateServer::Frame(const std::string& text, long long declaredLength) {
    const uint32_t length = declaredLength < 0 ? static_cast<uint32_t>(text.size() + 8) : uint32_t(declaredLength);
    std::string frame = "UPDT";
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((length >> shift) & 0xFF);
    return frame + text;
}

std::vector<std::string> FakeUpdateServer::Requests() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_requests;
}

int FakeUpdateServer::Connections() {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_connections;
}

int FakeUpdateServer::OnNotify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t userData) {
    auto* self = reinterpret_cast<FakeUpdateServer*>(static_cast<uintptr_t>(userData));
    {
        std::lock_guard<std::mutex> l(self->m_mutex);
        self->m_pending = true;
    }
    self->m_wake.notify_all();
    return 1;
}

void FakeUpdateServer::ThreadMain() {
    for (;;) {
        {
            std::unique_lock<std::mutex> l(m_mutex);
            m_wake.wait_for(l, std::chrono::milliseconds(50), [this] { return m_pending || m_stop; });
            if (m_stop) return;
            m_pending = false;
        }
        while (WNET_EVENT* e = m_pManager->GetRawEvent(m_rawId)) {
            if (e->nEventType == WNET_EVENT_TCP_RECV_COMPLETE && e->pData != nullptr)
                OnBytes(e->nSockID, std::string(reinterpret_cast<char*>(e->pData), e->nDataLen));
            m_pManager->FreeRawEvent(m_rawId, e);
        }
    }
}

void FakeUpdateServer::OnBytes(uint32_t sock, const std::string& bytes) {
    if (m_done[sock]) return;
    std::string& got = m_partial[sock];
    if (got.empty()) {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_connections;
    }
    got += bytes;
    if (got.size() < 8) return;
    const auto* b = reinterpret_cast<const unsigned char*>(got.data());
    const uint32_t length = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    if (got.size() < length) return;
    m_done[sock] = true;
    Script script;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_requests.push_back(got);
        script = m_script;
    }
    if (script.closeAtOnce) {
        m_pNetwork->TCP_Close(sock);
        return;
    }
    for (size_t i = 0; i < script.pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::string piece = script.pieces[i];
        m_pNetwork->TCP_Send(sock, piece.data(), static_cast<int32_t>(piece.size()));
    }
    if (script.close) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        m_pNetwork->TCP_Close(sock);
    }
}

}  // namespace zmpeer
