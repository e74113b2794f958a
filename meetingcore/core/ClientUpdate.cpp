#include "meetingcore/core/ClientUpdate.h"

#include <tinyxml.h>

#include <climits>
#include <cstring>

#include "framecore/base/WTime.h"
#include "framecore/base/WXmlParser.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerAddr.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "meetingcore/core/ConfDataContainer.h"
#include "meetingcore/protocol/CommonMsgHandler.h"
#include "meetingcore/protocol/XmlMsgCodec.h"
#include "meetingcore/records/DesktopLog.h"

namespace {

constexpr char kMagic[4] = {'U', 'P', 'D', 'T'};
constexpr uint32_t kHeaderLen = 8;

uint32_t ReadLe32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// One version part as atoi reads it (white space, a sign, digits), saturated to int.
int ReadPart(const std::string& part) {
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || (part[i] >= '\t' && part[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
    long long v = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i) {
        v = v * 10 + (part[i] - '0');
        if (v > INT_MAX) {
            v = static_cast<long long>(INT_MAX) + 1;
            if (!negative) return INT_MAX;
        }
    }
    if (negative) return v > INT_MAX ? INT_MIN : static_cast<int>(-v);
    return static_cast<int>(v);
}

// The first four parts; empty parts (runs of dots, dots at either end) do not count.
void SplitVersion(const char* text, int out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = 0;
    if (text == nullptr) return;
    int n = 0;
    std::string part;
    for (const char* p = text;; ++p) {
        if (*p == '.' || *p == 0) {
            if (!part.empty()) {
                out[n++] = ReadPart(part);
                part.clear();
                if (n == 4) return;
            }
            if (*p == 0) return;
        } else {
            part += *p;
        }
    }
}

}  // namespace

ClientUpdate::ClientUpdate() : m_pool(100), m_queue(1000) { m_queue.SetAllocator(&m_pool); }

ClientUpdate::~ClientUpdate() { EndWorker(); }

void ClientUpdate::EndWorker() {
    m_stopCheck.store(true);
    PostMessage(kStopMsg, 0, 0);
    StopThread();
    DrainQueue();
    // A result of the ended worker may still wait in the main loop's queue: nothing is left
    // for it to report.
    m_result.store(-1);
}

void ClientUpdate::DrainQueue() {
    while (HandlerMsg* m = m_queue.PopMsg(0)) m_pool.Free(m);
}

void ClientUpdate::StartUpdate(const LoginParam& login, const NetworkParam& network, IClientUpdateNotify* listener) {
    // An earlier worker reports through the handler and the notify record replaced below:
    // it is ended first, and its result dropped.
    DesktopLogPrint(2, "ClientUpdate::StartUpdate Stop First.\n");
    EndWorker();

    m_pMsgHandler = std::make_unique<CommonMsgHandler>(this);
    m_login = login;
    m_network = network;
    m_pListener = listener;
    m_pMsgHandler->GetUpdateNotify(m_updateNotify);

    CConfDataContainer& container = CConfDataContainer::getInstance();
    ClientConfig client;
    if (CConfConfig* config = container.GetConfConfig()) config->ReadClientConfig(client);
    m_productId = client.strProductID;
    m_clientVersion = client.strClientVersion;
    m_defaultServers = client.lsDefServer;
    m_pNetwork = container.GetNetwork();
    m_pSessions = container.GetSessionManager();
    m_newest = strLastVersion;
    m_minimum = strMinVersion;
    m_urls = lsDownloadUrl;

    m_stopCheck.store(false);
    DesktopLogPrint(2, "ClientUpdate::StartUpdate.\n");
    StartThread(true, nullptr);
}

void ClientUpdate::Stop() {
    EndWorker();
    m_pListener = nullptr;
}

int ClientUpdate::PostMessage(uint32_t id, uint64_t wParam, int64_t lParam) {
    HandlerMsg* m = m_pool.Alloc();
    if (m == nullptr) return 0;
    m->nMsgID = id;
    m->wParam = wParam;
    m->lParam = lParam;
    if (!m_queue.PushMsg(m)) {
        m_pool.Free(m);
        return 0;
    }
    return 1;
}

int ClientUpdate::OnMsgCallback(uint32_t msg, uint64_t wParam, int64_t lParam, uint32_t, uint64_t context) {
    if (auto* self = reinterpret_cast<ClientUpdate*>(static_cast<uintptr_t>(context)))
        self->PostMessage(msg, wParam, lParam);
    return 1;
}

uint32_t ClientUpdate::ThreadProcEx() {
    DesktopLogPrint(2, "ClientUpdate::ThreadProcEx.\n");
    const int result = RunCheck();
    if (!m_stopCheck.load()) {
        m_result.store(result);
        Notify(result);
    }
    DesktopLogPrint(2, "ClientUpdate::ThreadProcEx over.\n");
    return 0;
}

int ClientUpdate::RunCheck() {
    if (m_login.strLoginAddrLink.empty() &&
        !CConfDataContainer::MakeLoginDomainFrom(&m_login, m_network, m_defaultServers)) {
        DesktopLogPrint(2, "ClientUpdate::ThreadProcEx break.\n");
        return 1;
    }
    m_addrLink = m_login.strLoginAddrLink;
    SESSIONSRVADDRITEM* items = nullptr;
    const uint32_t count =
        m_pSessions != nullptr ? m_pSessions->ParseAndSortAddrLink(m_addrLink.c_str(), 1, 1, nullptr, &items) : 0;
    if (count == 0 || items == nullptr || m_pNetwork == nullptr) {
        DesktopLogPrint(4, "ParseAndSortAddrLink failed,AddrLink = %s.\n", m_addrLink.c_str());
        if (items != nullptr) m_pSessions->FreeSrvAddrItem(items);
        return 2;
    }
    WBASE_NOTIFY sockNotify{};
    sockNotify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    sockNotify.pCallback = &ClientUpdate::OnMsgCallback;
    sockNotify.nMsgID = kSocketMsg;
    sockNotify.dwUserData = reinterpret_cast<uintptr_t>(this);
    DesktopLogPrint(2, "First Server IP = %u,Port = %d.\n", items[0].dwIP, items[0].wPort);
    int result = 2;
    for (uint32_t i = 0; i < count && !m_stopCheck.load(); ++i) {
        // The connection is awaited here rather than inside the socket layer, so that Stop
        // wakes a worker whose server does not answer instead of waiting out the time-out.
        const uint32_t sock = m_pNetwork->TCP_Connect(items[i].dwIP, items[i].wPort, 0, &sockNotify, 0);
        if (sock == 0 || !AwaitConnect(sock)) {
            if (sock != 0) m_pNetwork->TCP_Close(sock);
            DesktopLogPrint(4, "Client Update,Connect Server Failed,Server IP = %u,Port = %d.\n", items[i].dwIP,
                            items[i].wPort);
            continue;
        }
        const int r = GetVersion(sock);
        m_pNetwork->TCP_Close(sock);
        DesktopLogPrint(2, "Client Update Result = %d,Server IP = %u,Port = %d.\n", r, items[i].dwIP, items[i].wPort);
        if (r != 2) {
            result = r;
            break;
        }
    }
    m_pSessions->FreeSrvAddrItem(items);
    return result;
}

std::string ClientUpdate::MakeVersionReq(const std::string& productId, const std::string& version) {
    TiXmlElement cmd("cmd");
    WXmlParser_SetCommand(&cmd, kRequestCommand);
    WXmlParser_SetVersion(&cmd, "0");
    WXmlParser_AddFieldValue(&cmd, "ProductID", productId.c_str());
    WXmlParser_AddFieldValue(&cmd, "Version", version.c_str());
    std::string text;
    CXmlMsgCodec::Serialize(cmd, text);
    const uint32_t total = static_cast<uint32_t>(text.size()) + kHeaderLen;
    std::string frame(kMagic, 4);
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>((total >> shift) & 0xFF);
    return frame + text;
}

bool ClientUpdate::AwaitConnect(uint32_t sock) {
    const uint32_t start = WBASELIB::GetTickCount();
    while (!m_stopCheck.load()) {
        if (HandlerMsg* m = m_queue.PopMsg(kQueueWaitMs)) {
            const bool socket = m->nMsgID == kSocketMsg;
            m_pool.Free(m);
            // Events after the connection stay queued for GetVersion.
            while (WNET_EVENT* e = socket ? m_pNetwork->TCP_PopupMsg(sock, 0) : nullptr) {
                const uint32_t type = e->nEventType;
                m_pNetwork->TCP_FreeMsg(sock, e);
                if (type == WNET_EVENT_TCP_CONNECTED) return true;
                if (type == WNET_EVENT_TCP_CONNECT_FAILED || type == WNET_EVENT_TCP_CLOSED) return false;
            }
        }
        if (WBASELIB::GetTickCount() - start > kConnectTimeoutMs - 1) {
            DesktopLogPrint(4, "Client Update,Connect timeout,sock = %d.\n", static_cast<int>(sock));
            return false;
        }
    }
    return false;
}

int ClientUpdate::GetVersion(uint32_t sock) {
    int result = 0;
    m_recv.clear();
    // The reply's time limit counts from just before the request goes out.
    const uint32_t start = WBASELIB::GetTickCount();
    std::string frame = MakeVersionReq(m_productId, m_clientVersion);
    m_pNetwork->TCP_Send(sock, frame.data(), static_cast<int32_t>(frame.size()));
    bool over = false;
    while (!m_stopCheck.load()) {
        if (HandlerMsg* m = m_queue.PopMsg(kQueueWaitMs)) {
            if (m->nMsgID == kSocketMsg) {
                while (WNET_EVENT* e = m_pNetwork->TCP_PopupMsg(sock, 0)) {
                    if (!over) {
                        if (e->nEventType == WNET_EVENT_TCP_RECV_COMPLETE) {
                            over = OnRecvComplete(e->pData, e->nDataLen, result);
                        } else if (e->nEventType == WNET_EVENT_TCP_CLOSED) {
                            DesktopLogPrint(4, "Client Update,Tcp Sock Closed,sock = %d.\n", static_cast<int>(sock));
                            result = 2;
                            over = true;
                        }
                    }
                    m_pNetwork->TCP_FreeMsg(sock, e);
                }
            }
            m_pool.Free(m);
        }
        if (WBASELIB::GetTickCount() - start > kReplyTimeoutMs - 1) {
            DesktopLogPrint(4, "Client Update,Recv timeout,sock = %d.\n", static_cast<int>(sock));
            return 2;
        }
        if (over) break;
    }
    return result;
}

bool ClientUpdate::OnRecvComplete(const unsigned char* data, uint32_t len, int& result) {
    if (m_recv.size() + len > kMaxReply) {
        result = 2;
        return true;
    }
    if (len != 0 && data != nullptr) m_recv.append(reinterpret_cast<const char*>(data), len);
    if (m_recv.size() < kHeaderLen || m_recv.size() < ReadLe32(m_recv.data() + 4)) return false;

    TiXmlElement cmd("");
    if (WXmlParser_LoadCommand(cmd, m_recv.data() + kHeaderLen, static_cast<int>(m_recv.size() - kHeaderLen)) ==
        nullptr) {
        DesktopLogPrint(4, "Client Update,WXmlParser_LoadCommand Failed.\n");
        result = 2;
        return true;
    }
    uint16_t id = 0;
    if (WXmlParser_GetCommand(&cmd, id) == nullptr) {
        DesktopLogPrint(4, "Client Update,WXmlParser_GetCommand Failed.\n");
        result = 2;
        return true;
    }
    if (id != kReplyCommand) {
        DesktopLogPrint(4, "Client Update,Invalid Command,Command = %d.\n", id);
        result = 2;
        return true;
    }
    if (const char* v = WXmlParser_GetFieldValue(&cmd, "NewVersion")) m_newest = v;
    if (const char* v = WXmlParser_GetFieldValue(&cmd, "MinVersion")) m_minimum = v;
    m_urls.clear();
    for (const TiXmlElement* e = cmd.FirstChildElement("DownloadURL"); e != nullptr;
         e = e->NextSiblingElement("DownloadURL")) {
        if (const char* url = e->Attribute("val")) m_urls.push_back(url);
    }
    DesktopLogPrint(2, "Client Update Version,MinVersion = %s,LastVersion = %s.\n", m_minimum.c_str(),
                    m_newest.c_str());
    if (ContrastVersion(m_minimum.c_str(), m_clientVersion.c_str()))
        result = 4;
    else if (ContrastVersion(m_newest.c_str(), m_clientVersion.c_str()))
        result = 3;
    else
        result = 0;
    return true;
}

bool ClientUpdate::ContrastVersion(const char* a, const char* b) {
    int va[4], vb[4];
    SplitVersion(a, va);
    SplitVersion(b, vb);
    for (int i = 0; i < 4; ++i)
        if (va[i] != vb[i]) return va[i] > vb[i];
    return false;
}

void ClientUpdate::Notify(int result) {
    DesktopLogPrint(2, "ClientUpdate::Notify \xEF\xBC\x9A %d.\n", result);
    if (m_updateNotify.nNotifyMode == WBASE_NOTIFYMODE_CALLBACK && m_updateNotify.pCallback != nullptr)
        m_updateNotify.pCallback(m_updateNotify.nMsgID, static_cast<uint64_t>(result), 0, 0, m_updateNotify.dwUserData);
}

void ClientUpdate::OnUpdateResult(int posted) {
    DesktopLogPrint(2, "ClientUpdate::OnUpdateResult : %d.\n", posted);
    // The message carries no check of its own: the result comes from the check that is still
    // current, taken once, so a message of an ended check reports nothing and reads nothing
    // a newer worker may be writing.
    const int result = m_result.exchange(-1);
    if (result < 0) return;
    strLastVersion = m_newest;
    strMinVersion = m_minimum;
    lsDownloadUrl = m_urls;
    if (m_pListener == nullptr) return;
    switch (result) {
    case 0:
        m_pListener->OnNotNeedUpdate();
        break;
    case 1:
    case 2:
        m_pListener->OnCheckUpdateFail(result);
        break;
    case 3:
    case 4:
        m_pListener->OnNeedUpdate(result == 4 ? 1 : 0, strLastVersion, lsDownloadUrl);
        break;
    default:
        break;
    }
}
