#include "Classes/MeetingInside/VNC/VncClientSocketManager.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "Classes/MeetingInside/VNC/BroadcastShared/InterprocessCommunication.h"

namespace zmvnc {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr uint8_t kStateStarted = 0, kFrame = 1, kStateFinished = 2;

std::mutex g_instanceMutex;
std::shared_ptr<VncClientSocketManager> g_instance;

uint64_t ReadLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void WriteLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void DebugPrint(const char* text) { std::fprintf(stderr, "%s\n", text); }

}  // namespace

std::shared_ptr<VncClientSocketManager> VncClientSocketManager::instance() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (!g_instance) g_instance.reset(new VncClientSocketManager);
    return g_instance;
}

VncClientSocketManager::VncClientSocketManager() = default;

VncClientSocketManager::~VncClientSocketManager() {
    for (auto& s : m_sockets) s->setDelegate({});
    if (m_socket) m_socket->setDelegate({});
    DebugPrint("VncClientSocketManager dealloc");
}

void VncClientSocketManager::onQueue(const std::function<void()>& work) {
    // Keeps the manager alive while the work runs, also when it lets the singleton go.
    std::shared_ptr<VncClientSocketManager> self = shared_from_this();
    m_queue.sync([&] { work(); });
}

void VncClientSocketManager::initSocket() {
    onQueue([this] {
        if (m_socket) return;
        DebugPrint("客户端重新初始化");
        m_sockets.clear();
        m_buffers.clear();
        m_socket = zmplatform::AsyncSocket::create(weak_from_this(), m_queue.queue());
        m_socket->setIPv6Enabled(false);
        std::string error;
        // Loopback only: any other host could otherwise inject frames into the share.
        if (!m_socket->acceptOnInterface("127.0.0.1", AppExtentionTool::linkPort(), &error))
            std::fprintf(stderr, "socket read data error : %s\n", error.c_str());
    });
}

void VncClientSocketManager::setCallBack(FrameCallBack callBack) {
    onQueue([&] { m_callBack = std::move(callBack); });
}

void VncClientSocketManager::setShareScreenCallBack(StateCallBack callBack) {
    onQueue([&] { m_shareScreenCallBack = std::move(callBack); });
}

void VncClientSocketManager::forceInsertKeyframe() { sendData2Server(kCommandKeyframe); }

void VncClientSocketManager::sendData2Server(long code) {
    std::vector<uint8_t> bytes(kHeaderSize, 0);
    bytes[0] = 1;
    bytes[1] = 1;
    bytes[2] = static_cast<uint8_t>(code);
    writeToLast(std::move(bytes));
}

void VncClientSocketManager::updateFrameRate(uint64_t frameRate, int64_t qp) {
    std::vector<uint8_t> bytes(16, 0);
    WriteLe64(bytes.data(), frameRate);
    WriteLe64(bytes.data() + 8, static_cast<uint64_t>(qp));
    writeToLast(std::move(bytes));
}

void VncClientSocketManager::writeToLast(std::vector<uint8_t> bytes) {
    onQueue([&] {
        if (m_sockets.empty()) return;
        m_sockets.back()->writeData(std::move(bytes), -1, 0);
    });
}

void VncClientSocketManager::disconnectOnQueue() {
    if (!m_socket) return;
    DebugPrint("客户的断开socket连接");
    m_socket->setDelegate({});
    m_socket->disconnect();
    m_socket.reset();
    for (auto& s : m_sockets) {
        s->setDelegate({});
        s->disconnect();
    }
    m_sockets.clear();
    m_buffers.clear();
}

void VncClientSocketManager::disconnectSocket() {
    onQueue([this] { disconnectOnQueue(); });
}

void VncClientSocketManager::destoryInstance() {
    onQueue([this] {
        m_buffers.clear();
        m_callBack = nullptr;
        m_shareScreenCallBack = nullptr;
    });
    std::shared_ptr<VncClientSocketManager> released;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        if (g_instance.get() == this) released = std::move(g_instance);
    }
    // released goes here, outside the slot's lock.
}

void VncClientSocketManager::destory() {
    std::shared_ptr<VncClientSocketManager> self = shared_from_this();
    disconnectSocket();
    destoryInstance();
    DebugPrint("Client Socket Manager destory");
}

void VncClientSocketManager::stopShareScreen() {
    std::shared_ptr<VncClientSocketManager> self = shared_from_this();
    AppExtentionTool::sendNotificationForMessageWithIdentifier(kStopBroadcastNotification);
    disconnectSocket();
    destoryInstance();
}

void VncClientSocketManager::adoptConnection(std::shared_ptr<zmplatform::AsyncSocket> s) {
    onQueue([&] {
        m_sockets.push_back(s);
        m_buffers[s.get()];
    });
}

uint16_t VncClientSocketManager::listeningPort() {
    uint16_t port = 0;
    onQueue([&] { port = m_socket ? m_socket->localPort() : 0; });
    return port;
}

size_t VncClientSocketManager::connectionCount() {
    size_t count = 0;
    onQueue([&] { count = m_sockets.size(); });
    return count;
}

void VncClientSocketManager::socketDidAcceptNewSocket(zmplatform::AsyncSocket& listener,
                                                      std::shared_ptr<zmplatform::AsyncSocket> s) {
    if (&listener != m_socket.get()) return;
    DebugPrint("有连接");
    m_sockets.push_back(s);
    m_buffers[s.get()];
    s->readDataWithTimeout(-1, 0);
}

void VncClientSocketManager::socketDidReadData(zmplatform::AsyncSocket& sock, const std::vector<uint8_t>& data,
                                               long tag) {
    auto it = m_buffers.find(&sock);
    if (it == m_buffers.end()) return;  // a connection already let go
    it->second.insert(it->second.end(), data.begin(), data.end());
    std::shared_ptr<VncClientSocketManager> self = shared_from_this();
    if (handleReceiveBuffer(sock)) sock.readDataWithTimeout(-1, tag);
}

void VncClientSocketManager::socketDidDisconnect(zmplatform::AsyncSocket& sock, int) {
    // The partial frame of that connection goes with it; the extension reconnects by itself.
    dropConnection(sock);
}

void VncClientSocketManager::dropConnection(zmplatform::AsyncSocket& sock) {
    m_buffers.erase(&sock);
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (it->get() == &sock) {
            std::shared_ptr<zmplatform::AsyncSocket> held = *it;
            m_sockets.erase(it);
            held->setDelegate({});
            held->disconnect();
            break;
        }
    }
}

bool VncClientSocketManager::handleReceiveBuffer(zmplatform::AsyncSocket& sock) {
    size_t offset = 0;
    for (;;) {
        auto it = m_buffers.find(&sock);
        if (it == m_buffers.end()) return false;
        std::vector<uint8_t>& buffer = it->second;
        if (buffer.size() - offset < kHeaderSize) break;
        const uint8_t* header = buffer.data() + offset;
        uint8_t kind = header[2];
        uint64_t length = ReadLe64(header + 8);
        bool bad = header[0] != 1 || kind > kStateFinished || (kind != kFrame && length != 0) ||
                   length > kMaxPayload;
        if (bad) {
            std::fprintf(stderr, "VncClientSocketManager: bad link header (byte 0 %u, kind %u, length %llu); closing\n",
                         header[0], kind, static_cast<unsigned long long>(length));
            dropConnection(sock);
            return false;
        }
        if (kind != kFrame) {
            offset += kHeaderSize;
            if (m_shareScreenCallBack) {
                StateCallBack callBack = m_shareScreenCallBack;
                buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
                offset = 0;
                callBack(kind);
                if (kind == kStateFinished) {
                    destory();
                    return false;
                }
            }
            continue;
        }
        if (buffer.size() - offset - kHeaderSize < length) break;
        std::vector<uint8_t> payload(header + kHeaderSize, header + kHeaderSize + length);
        offset += kHeaderSize + length;
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
        offset = 0;
        frameDataHandle(payload.data(), payload.size());
    }
    auto it = m_buffers.find(&sock);
    if (it == m_buffers.end()) return false;
    it->second.erase(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

void VncClientSocketManager::frameDataHandle(const uint8_t* payload, size_t length) {
    if (length < 4) return;
    uint32_t angle = static_cast<uint32_t>(payload[0]) | static_cast<uint32_t>(payload[1]) << 8 |
                     static_cast<uint32_t>(payload[2]) << 16 | static_cast<uint32_t>(payload[3]) << 24;
    if (!m_callBack) return;
    FrameCallBack callBack = m_callBack;
    callBack(angle, std::vector<uint8_t>(payload + 4, payload + length));
}

}  // namespace zmvnc
