#include "extension/VncServerSocketManager.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "Classes/MeetingInside/VNC/BroadcastShared/AppExtentionTool.h"
#include "extension/ExtensionLog.h"
#include "extension/ServerEncoderH264.h"
#include "framecore/base/WTime.h"

namespace zmext {

namespace {

constexpr const char* kLinkHost = "127.0.0.1";

void PutLe64(uint8_t* out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string Hex(const std::vector<uint8_t>& data) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < data.size() && i < 64; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    if (data.size() > 64) out += "...";
    return "<" + out + ">";
}

}  // namespace

std::shared_ptr<VncServerSocketManager> VncServerSocketManager::create(std::shared_ptr<ServerEncoderH264> encoder) {
    if (!encoder) encoder = ServerEncoderH264::instance();
    return std::shared_ptr<VncServerSocketManager>(new VncServerSocketManager(std::move(encoder)));
}

VncServerSocketManager::VncServerSocketManager(std::shared_ptr<ServerEncoderH264> encoder)
    : m_encoder(std::move(encoder)), m_serialQueue(std::make_shared<zmplatform::SerialQueue>("server buffer queue")) {}

VncServerSocketManager::~VncServerSocketManager() {
    std::shared_ptr<zmplatform::AsyncSocket> socket;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        socket = std::move(m_socket);
    }
    if (socket) {
        socket->setDelegate({});
        socket->disconnect();
    }
}

int64_t VncServerSocketManager::currentDateInterval() {
    // The wall clock read once, then moved on by the process's one drivable clock.
    static const int64_t wallAtStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
    static const uint64_t tickAtStart = WBASELIB::GetTickCount64();
    return wallAtStart + static_cast<int64_t>(WBASELIB::GetTickCount64() - tickAtStart);
}

void VncServerSocketManager::initSocket() {
    extensionLog("服务端重新初始化");
    std::shared_ptr<zmplatform::AsyncSocket> old;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        old = std::move(m_socket);
        m_socketQueue = std::make_shared<zmplatform::SerialQueue>("server socket queue");
        m_socket = zmplatform::AsyncSocket::create(weak_from_this(), m_socketQueue->queue());
        m_retryMs = 0;
        m_connected = false;
        m_closing = m_closed = m_closeTimedOut = false;
        connectLocked(m_socket);
    }
    if (old) {
        old->setDelegate({});
        old->disconnect();
    }
    encodeCallBack();
}

void VncServerSocketManager::connectLocked(const std::shared_ptr<zmplatform::AsyncSocket>& sock) {
    ++m_connectAttempts;
    std::string error;
    const bool asked = sock->connectToHost(kLinkHost, zmvnc::AppExtentionTool::linkPort(), &error);
    sock->readDataWithTimeout(-1, 0);
    extensionLog("send socket error : %s", error.empty() ? "(null)" : error.c_str());
    // A request refused at once (the loopback may refuse before any event) is retried as a
    // failed attempt would be.
    if (!asked) retryLocked();
}

void VncServerSocketManager::retryLocked() {
    if (!m_socket || !m_socketQueue) return;
    const uint32_t delay = m_retryMs;
    m_retryMs = delay == 0 ? kFirstRetryMs : std::min(delay * 2, kMaxRetryMs);
    std::weak_ptr<VncServerSocketManager> weak = weak_from_this();
    std::weak_ptr<zmplatform::AsyncSocket> weakSocket = m_socket;
    auto attempt = [weak, weakSocket] {
        auto self = weak.lock();
        auto socket = weakSocket.lock();
        if (!self || !socket) return;
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_armedRetryMs = 0;
        if (socket == self->m_socket && !self->m_closing) self->connectLocked(socket);
    };
    // Even an attempt made at once goes through the queue, so a refusal never recurses.
    if (delay == 0)
        m_socketQueue->async(attempt);
    else {
        m_armedRetryMs = delay;
        m_socketQueue->after(delay, attempt);
    }
}

void VncServerSocketManager::setDestoryCallBack(DestoryCallBack callBack) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_destoryCallBack = std::move(callBack);
}

bool VncServerSocketManager::sendVideoSamleBufferToHost(const std::shared_ptr<zmmedia::SampleBuffer>& sampleBuffer) {
    m_currentTime = currentDateInterval();
    if (m_lastTime != 0 && m_currentTime - m_lastTime < m_frameInterval) return false;
    m_lastTime = m_currentTime;
    std::shared_ptr<zmplatform::SerialQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        queue = m_serialQueue;
    }
    if (queue) {
        std::shared_ptr<ServerEncoderH264> encoder = m_encoder;
        queue->async([encoder, sampleBuffer] { encoder->encode(sampleBuffer); });
    }
    return true;
}

void VncServerSocketManager::disconnectSocket() {
    std::shared_ptr<zmplatform::AsyncSocket> socket;
    std::shared_ptr<zmplatform::SerialQueue> socketQueue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        socket = std::move(m_socket);
        socketQueue = std::move(m_socketQueue);
        m_connected = false;
        m_armedRetryMs = 0;
        if (m_closing && !m_closed) {
            // A close after sending cut short from here: its wait ends now.
            m_closed = m_closeTimedOut = true;
            m_closedChanged.notify_all();
        }
    }
    if (!socket) return;
    extensionLog("服务端断开socket连接");
    socket->setDelegate({});
    socket->disconnect();
}

bool VncServerSocketManager::disconnectSocketAfterSending() {
    std::shared_ptr<zmplatform::SerialQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        queue = m_serialQueue;
    }
    {
        zmplatform::BlockingRegion blocking;
        // The samples let through, their conversion and their encoding, in that order: each
        // stage hands its work to the next before it completes.
        if (queue) queue->sync([] {});
        m_encoder->completeFrames();
    }
    std::shared_ptr<zmplatform::AsyncSocket> socket;
    std::shared_ptr<zmplatform::SerialQueue> socketQueue;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_socket && m_connected && !m_closing && m_socketQueue && !m_socketQueue->queue().isCurrent()) {
            socket = m_socket;
            socketQueue = m_socketQueue;
            m_closing = true;
            m_closed = m_closeTimedOut = false;
        }
    }
    bool sent = false;
    if (socket) {
        extensionLog("服务端发送完毕后断开socket连接");
        std::weak_ptr<VncServerSocketManager> weak = weak_from_this();
        std::weak_ptr<zmplatform::AsyncSocket> weakSocket = socket;
        // An app that takes nothing (or never closes) does not hold the extension.
        const zmplatform::TimerToken bound = socketQueue->after(kFinishWriteMs, [weak, weakSocket] {
            auto self = weak.lock();
            auto sock = weakSocket.lock();
            if (!self || !sock) return;
            {
                std::lock_guard<std::mutex> lock(self->m_lock);
                if (self->m_closed || sock != self->m_socket) return;
                self->m_closeTimedOut = true;
            }
            sock->disconnect();
        });
        socket->disconnectAfterWriting();
        {
            zmplatform::BlockingRegion blocking;
            std::unique_lock<std::mutex> lock(m_lock);
            m_closedChanged.wait(lock, [&] { return m_closed; });
            sent = !m_closeTimedOut;
        }
        bound.cancel();
        if (!sent) extensionLog("app took not every frame within %u ms; link closed", unsigned(kFinishWriteMs));
    }
    disconnectSocket();
    return sent;
}

void VncServerSocketManager::destoryInstance() {
    std::shared_ptr<zmplatform::SerialQueue> queue;
    DestoryCallBack callBack;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        queue = std::move(m_serialQueue);
        callBack = std::move(m_destoryCallBack);
    }
}

void VncServerSocketManager::encodeCallBack() {
    std::weak_ptr<VncServerSocketManager> weak = weak_from_this();
    m_encoder->setEncodeCallBack([weak](const std::vector<uint8_t>& nalData, int32_t, int32_t, int32_t rotate,
                                        bool keyFrame, const std::vector<uint8_t>& parameterSets) {
        if (auto self = weak.lock()) self->writeFrame(nalData, rotate, keyFrame, parameterSets);
    });
}

std::vector<uint8_t> VncServerSocketManager::frameHeader(uint64_t length) {
    std::vector<uint8_t> header(kHeaderSize, 0);
    header[0] = 1;
    header[1] = 1;
    header[2] = 1;
    PutLe64(header.data() + 8, length);
    return header;
}

std::vector<uint8_t> VncServerSocketManager::framePayload(const std::vector<uint8_t>& nalData, int32_t rotate,
                                                          bool keyFrame, const std::vector<uint8_t>& parameterSets) {
    std::vector<uint8_t> payload;
    payload.reserve(4 + (keyFrame ? parameterSets.size() : 0) + nalData.size());
    const uint32_t r = static_cast<uint32_t>(rotate);
    for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(r >> (8 * i)));
    if (keyFrame) payload.insert(payload.end(), parameterSets.begin(), parameterSets.end());
    payload.insert(payload.end(), nalData.begin(), nalData.end());
    return payload;
}

void VncServerSocketManager::writeFrame(const std::vector<uint8_t>& nalData, int32_t rotate, bool keyFrame,
                                        const std::vector<uint8_t>& parameterSets) {
    std::vector<uint8_t> payload = framePayload(nalData, rotate, keyFrame, parameterSets);
    std::vector<uint8_t> header = frameHeader(payload.size());
    std::lock_guard<std::mutex> lock(m_lock);
    // Once the close after sending is decided the stream has ended: a frame then (of a sample
    // come in during the finish) is dropped whole rather than its header let through alone.
    if (!m_socket || !m_connected || m_closing) return;
    // A connection's stream starts with a key frame: frames encoded before the key request of
    // the connection took effect would not decode.
    if (m_awaitingKeyFrame && !keyFrame) return;
    m_awaitingKeyFrame = false;
    m_socket->writeData(std::move(header), -1, 0);
    m_socket->writeData(std::move(payload), -1, 0);
}

void VncServerSocketManager::receiveData(const std::vector<uint8_t>& data) {
    extensionLog("%s", __func__);
    m_pending.insert(m_pending.end(), data.begin(), data.end());
    size_t at = 0;
    for (; m_pending.size() - at >= kHeaderSize; at += kHeaderSize) {
        const uint8_t* unit = m_pending.data() + at;
        const bool command = unit[0] == 1 && unit[1] == 1 && std::all_of(unit + 8, unit + 16, [](uint8_t b) { return b == 0; });
        if (command) handleCommand(unit[2]);
        // Otherwise the app's rate message, which the extension does not apply.
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void VncServerSocketManager::handleCommand(uint8_t code) {
    if (code == 4) {
        m_encoder->setIsNeedForceInsertKeyframe(true);
        return;
    }
    if (code != 2 && code != 3) {
        extensionLog("unknown command %u from the app ignored", unsigned(code));
        return;
    }
    DestoryCallBack callBack;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        callBack = m_destoryCallBack;
    }
    if (callBack) callBack(code);
}

uint64_t VncServerSocketManager::connectAttempts() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connectAttempts;
}

uint32_t VncServerSocketManager::armedRetryMs() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_armedRetryMs;
}

bool VncServerSocketManager::isConnected() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connected;
}

void VncServerSocketManager::socketDidConnectToHost(zmplatform::AsyncSocket& sock, const std::string&, uint16_t) {
    extensionLog("server socket连接成功");
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (&sock != m_socket.get()) return;
    }
    // Whoever listens now starts decoding afresh: the next frame is a key frame (asked before
    // the link counts as up, so no frame of the new connection comes before it).
    m_encoder->setIsNeedForceInsertKeyframe(true);
    std::lock_guard<std::mutex> lock(m_lock);
    if (&sock != m_socket.get()) return;
    m_connected = true;
    m_awaitingKeyFrame = true;
    m_connectedAt = WBASELIB::GetTickCount64();
    m_pending.clear();
    sock.readDataWithTimeout(-1, 0);
}

void VncServerSocketManager::socketDidReadData(zmplatform::AsyncSocket& sock, const std::vector<uint8_t>& data, long tag) {
    extensionLog("%s 接收到客户端数据", Hex(data).c_str());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (&sock != m_socket.get()) return;
    }
    receiveData(data);
    std::lock_guard<std::mutex> lock(m_lock);
    if (&sock == m_socket.get()) sock.readDataWithTimeout(-1, tag);
}

void VncServerSocketManager::socketDidDisconnect(zmplatform::AsyncSocket& sock, int error) {
    extensionLog("server socket连接失败 重连中 (%d)", error);
    std::lock_guard<std::mutex> lock(m_lock);
    if (&sock != m_socket.get() || !m_socketQueue) return;
    const bool wasUp = m_connected;
    m_connected = false;
    m_pending.clear();
    if (m_closing) {
        // The close after the last frames: done, and no reconnection.
        m_closed = true;
        m_closedChanged.notify_all();
        return;
    }
    // A connection that lasted starts the retries over; a failed attempt or one the app ended
    // at once goes on backing off.
    if (wasUp && WBASELIB::GetTickCount64() - m_connectedAt >= kShortLivedMs) m_retryMs = 0;
    retryLocked();
}

}  // namespace zmext
